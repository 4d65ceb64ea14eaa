// The listening port function through the host: each status text, which port is
// bound, failures to start, and how the listener lives across a shutdown.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "FMWrapper/FMSim.h"
#include "support/FaultSweep.h"
#include "support/Loopback.h"
#include "support/VelcastTest.h"

namespace {
std::atomic<bool> failListen{false};
}

// This program's listen stands in front of the system's, which it calls, so that a test can
// make the bundle's listen fail.
extern "C" int listen(int fd, int backlog) noexcept {
    if (failListen) {
        errno = EADDRINUSE;
        return -1;
    }
    using Listen = int (*)(int, int);
    static const Listen real = reinterpret_cast<Listen>(dlsym(RTLD_NEXT, "listen"));
    return real(fd, backlog);
}

namespace {

using velcast_test::Client;
using velcast_test::FreePort;
using velcast_test::HoldPort;

const char kBindFailed[] =
    "StartSocketListener(): unable to start listening for Velcast URLs.\nThe listening port cannot be initialised.";
const char kSocketFailed[] = "StartSocketListener(): socket could not be initialized.";

class ListeningPortTest : public velcast_test::InitialisedTest {
protected:
    void SetUp() override {
        InitialisedTest::SetUp();
        if (HasFatalFailure()) return;
        port_ = FreePort();
        ASSERT_NE(port_, 0);
    }

    // Calls the function with `argument` as written in a calculation; answers its text and
    // expects return code 0.
    std::string Set(const std::string& argument) {
        auto r = host_.Eval("twk_vc_SetListeningPort ( " + argument + " )");
        EXPECT_EQ(r.code, 0) << argument;
        EXPECT_EQ(r.value.type, fmx::textType) << argument;
        return fmsim::ToUtf8(r.value.text);
    }
    std::string Set(long long port) { return Set(std::to_string(port)); }

    static bool Accepts(int port) { return Client(port).Connected(); }

    // Serves one request so that the listener has closed a connection on its port.
    void ServeOne() {
        Client c(port_);
        ASSERT_TRUE(c.Connected());
        ASSERT_TRUE(c.Send("GET /run?script=Report HTTP/1.0\r\n"));
        ASSERT_TRUE(c.WaitDelivered());
        ASSERT_TRUE(host_.Idle(0));
        bool closed = false;
        EXPECT_EQ(c.ReadAll(&closed), "<html><body><!--0--></body></html>");
        EXPECT_TRUE(closed);
    }

    int port_ = 0;
};

TEST_F(ListeningPortTest, OpensMovesAndCloses) {
    EXPECT_FALSE(Accepts(port_));
    EXPECT_EQ(Set(port_), "OK");
    EXPECT_TRUE(Accepts(port_));
    EXPECT_EQ(Set(port_), "OK - port not changed");
    EXPECT_TRUE(Accepts(port_));

    const int other = FreePort();
    ASSERT_NE(other, 0);
    EXPECT_EQ(Set(other), "OK");
    EXPECT_FALSE(Accepts(port_));
    EXPECT_TRUE(Accepts(other));

    EXPECT_EQ(Set(0), "OK - port closed");
    EXPECT_FALSE(Accepts(other));
    EXPECT_EQ(Set(0), "OK - port closed");
    // Nothing listens, so polls do nothing.
    EXPECT_TRUE(host_.Idle(0));
    EXPECT_TRUE(host_.Starts().empty());
}

// Only the low 16 bits are bound, but the whole value is the port that was set.
TEST_F(ListeningPortTest, BindsTheLow16BitsOfThePort) {
    EXPECT_EQ(Set(65536 + port_), "OK");
    EXPECT_TRUE(Accepts(port_));
    EXPECT_EQ(Set(port_), "OK");
    EXPECT_TRUE(Accepts(port_));
    EXPECT_EQ(Set(65536), "OK");  // port 0: the system picks one
    EXPECT_FALSE(Accepts(port_));
    // A negative port is handed on as it is: its low 16 bits are bound.
    EXPECT_EQ(Set(port_ - 65536), "OK");
    EXPECT_TRUE(Accepts(port_));
}

TEST_F(ListeningPortTest, ParameterIsReadAsAWholeNumber) {
    EXPECT_EQ(Set(std::to_string(port_) + ".7"), "OK");
    EXPECT_TRUE(Accepts(port_));
    EXPECT_EQ(Set(std::to_string(port_) + ".2"), "OK - port not changed");
    for (const char* zero : {"\"\"", "\"abc\"", "0.9"}) {
        SCOPED_TRACE(zero);
        EXPECT_EQ(Set(zero), "OK - port closed");
        EXPECT_FALSE(Accepts(port_));
        EXPECT_EQ(Set(port_), "OK");
    }
}

TEST_F(ListeningPortTest, PortHeldByAnotherProgramGivesTheBindFailure) {
    int held = HoldPort(port_);
    ASSERT_GE(held, 0);
    EXPECT_EQ(Set(port_), kBindFailed);
    // Nothing listens after the failure, so the same port is tried again.
    EXPECT_EQ(Set(port_), kBindFailed);
    close(held);
    EXPECT_EQ(Set(port_), "OK");
    EXPECT_TRUE(Accepts(port_));
}

TEST_F(ListeningPortTest, FailedListenIsAFailedStart) {
    failListen = true;
    const std::string text = Set(port_);
    failListen = false;
    EXPECT_EQ(text, kBindFailed);
    EXPECT_FALSE(Accepts(port_));
    // The socket was closed, so the same port starts now.
    EXPECT_EQ(Set(port_), "OK");
    EXPECT_TRUE(Accepts(port_));
}

// Connections the listener closed leave the port in TIME_WAIT; moving away and back works.
TEST_F(ListeningPortTest, PortCanBeTakenAgainAfterServing) {
    ASSERT_EQ(Set(port_), "OK");
    ServeOne();
    ServeOne();
    EXPECT_EQ(Set(0), "OK - port closed");
    EXPECT_EQ(Set(port_), "OK");
    ServeOne();
}

TEST_F(ListeningPortTest, ShutdownClosesAndANewInitialiseCanListenAgain) {
    ASSERT_EQ(Set(port_), "OK");
    ServeOne();
    ASSERT_TRUE(host_.Shutdown()) << host_.LastError();
    EXPECT_FALSE(Accepts(port_));
    InitOk();
    EXPECT_EQ(Set(port_), "OK");
    ServeOne();
}

TEST_F(ListeningPortTest, SocketThatCannotBeMadeGivesItsText) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The lowest free descriptor becomes the limit, so no new one can be made.
    int probe = open("/dev/null", O_RDONLY);
    ASSERT_GE(probe, 0);
    close(probe);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(probe);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::string text = Set(port_);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(text, kSocketFailed);
    EXPECT_FALSE(Accepts(port_));
    EXPECT_EQ(Set(port_), "OK");
}

// A host failure at any call of a port change leaves no socket behind that the listener
// has lost track of: closing and opening the port again works every time.
TEST_F(ListeningPortTest, HostFailureDuringAPortChangeLosesNoSocket) {
    const std::string call = "twk_vc_SetListeningPort ( " + std::to_string(port_) + " )";
    velcast_test::RunSweep({
        .name = "port change",
        .operation =
            [&] {
                const std::string text = fmsim::ToUtf8(host_.Eval(call).value.text);
                return velcast_test::Outcome{.raised = text == "?", .value = text};
            },
        .allowed = [](const velcast_test::Outcome& r) { return r.value == "OK"; },
        .invariant =
            [&] {
                EXPECT_EQ(Set(0), "OK - port closed");
                EXPECT_FALSE(Accepts(port_));
                EXPECT_EQ(Set(port_), "OK");
                EXPECT_EQ(Set(0), "OK - port closed");
            },
        .codes = velcast_test::Codes::Allocation,
    });
}

// The function works while the plug-in is switched off and leaves the last error alone.
TEST_F(ListeningPortTest, IgnoresTheSwitchAndTheLastError) {
    host_.Eval("twk_vc_ToggleEnable ( \"1\" )");
    const std::u16string before = host_.Eval("twk_vc_LastErrNum & \"|\" & twk_vc_LastErrText").value.text;
    EXPECT_EQ(Set(port_), "OK");
    EXPECT_EQ(Set(0), "OK - port closed");
    EXPECT_EQ(host_.Eval("twk_vc_LastErrNum & \"|\" & twk_vc_LastErrText").value.text, before);
}

}  // namespace
