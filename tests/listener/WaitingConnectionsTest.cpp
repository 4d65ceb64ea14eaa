// Connections that the listener accepts before their request line has arrived: they
// wait, open, until the line comes (and are served before any new connection), their
// peer leaves, their time is up or the set is full; closing the listener closes them.
// Most of these run the listener as on a platform where the kernel hands a connection
// over at once, before its first data; the last waits out the kernel's own hold.
#include <dlfcn.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ListenerFixture.h"

namespace {
std::atomic<bool> noDeferredAccept{false};
}

// This program's setsockopt stands in front of the system's, which it calls, so that a test
// can open the listener without the kernel's deferred accept.
extern "C" int setsockopt(int fd, int level, int name, const void* value, socklen_t length) noexcept {
    if (noDeferredAccept && level == IPPROTO_TCP && name == TCP_DEFER_ACCEPT) return 0;
    using SetSockOpt = int (*)(int, int, int, const void*, socklen_t);
    static const SetSockOpt real = reinterpret_cast<SetSockOpt>(dlsym(RTLD_NEXT, "setsockopt"));
    return real(fd, level, name, value, length);
}

namespace {

using velcast_test::Client;
using velcast_test::ListenerTest;
using velcast_test::OpenDescriptors;
using velcast_test::Reply;
using namespace std::chrono_literals;

std::string Request(const std::string& script) { return "GET /run?file=Sales&script=" + script + " HTTP/1.0\r\n"; }

class WaitingConnectionsTest : public ListenerTest {
protected:
    void SetUp() override {
        noDeferredAccept = true;
        ListenerTest::SetUp();
        baseline_ = OpenDescriptors();
    }
    void TearDown() override {
        noDeferredAccept = false;
        ListenerTest::TearDown();
    }

    // A client that has connected and said nothing, which one idle call has accepted and kept.
    Client Waiting() {
        const int before = OpenDescriptors();
        Client c(port_);
        EXPECT_TRUE(c.Connected());
        EXPECT_TRUE(host_.Idle(0)) << host_.LastError();
        EXPECT_EQ(OpenDescriptors(), before + 2) << "the listener did not keep the connection";
        EXPECT_FALSE(c.Readable());
        return c;
    }

    static void SendLine(Client& c, const std::string& script) {
        EXPECT_TRUE(c.Send(Request(script)));
        EXPECT_TRUE(c.WaitDelivered());
    }

    static void ExpectAnswered(Client& c) {
        bool closed = false;
        EXPECT_EQ(c.ReadAll(&closed), Reply("0"));
        EXPECT_TRUE(closed);
    }

    static void ExpectClosedUnanswered(Client& c) {
        bool closed = false;
        EXPECT_EQ(c.ReadAll(&closed, 1000ms), "");
        EXPECT_TRUE(closed);
    }

    std::vector<std::string> Scripts() const {
        std::vector<std::string> names;
        for (const host::ScriptStart& s : host_.Starts()) names.push_back(fmsim::ToUtf8(s.script));
        return names;
    }

    int baseline_ = 0;  // descriptors open with the listener listening and nothing accepted
};

TEST_F(WaitingConnectionsTest, LineSentAfterTheAcceptIsAnswered) {
    {
        Client c = Waiting();
        // Further polls of both kinds keep it waiting without a word.
        for (uint8_t level : {0, 1, 0}) ASSERT_TRUE(host_.Idle(level)) << host_.LastError();
        EXPECT_FALSE(c.Readable());
        EXPECT_TRUE(host_.Starts().empty());
        SendLine(c, "Late");
        ASSERT_TRUE(host_.Idle(1)) << host_.LastError();
        ExpectAnswered(c);
        EXPECT_EQ(Scripts(), std::vector<std::string>{"Late"});
    }
    EXPECT_EQ(OpenDescriptors(), baseline_);
}

// Lines that arrive while others wait in the listen queue: each poll serves one request,
// the waiting connections first and the oldest of them first.
TEST_F(WaitingConnectionsTest, WaitingConnectionsGoBeforeNewOnesOnePerPoll) {
    {
        Client first = Waiting();
        Client second = Waiting();
        Client fresh = Pending(Request("Fresh"));
        SendLine(second, "Second");
        SendLine(first, "First");
        ASSERT_TRUE(host_.Idle(0)) << host_.LastError();
        EXPECT_EQ(Scripts(), std::vector<std::string>{"First"});
        ExpectAnswered(first);
        EXPECT_FALSE(second.Readable(50ms));
        EXPECT_FALSE(fresh.Readable());
        ASSERT_TRUE(host_.Idle(0)) << host_.LastError();
        ExpectAnswered(second);
        EXPECT_FALSE(fresh.Readable(50ms));
        ASSERT_TRUE(host_.Idle(0)) << host_.LastError();
        ExpectAnswered(fresh);
        EXPECT_EQ(Scripts(), (std::vector<std::string>{"First", "Second", "Fresh"}));
    }
    EXPECT_EQ(OpenDescriptors(), baseline_);
}

// A peer that closes or resets while waiting is closed on the next polls; one that says
// nothing is closed unanswered after its three seconds; neither holds up a request.
TEST_F(WaitingConnectionsTest, QuietConnectionsAreClosedWithoutReply) {
    Client silent = Waiting();
    const auto since = std::chrono::steady_clock::now();
    Client closing = Waiting();
    Client resetting = Waiting();
    shutdown(closing.fd(), SHUT_WR);
    resetting.Reset();
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(host_.Idle(0)) << host_.LastError();
    ExpectClosedUnanswered(closing);
    closing.Close();
    // Only the silent client and its accepted end are left.
    EXPECT_EQ(OpenDescriptors(), baseline_ + 2);

    EXPECT_EQ(Serve(Request("Meanwhile")), Reply("0"));
    const auto end = since + 10s;
    while (!silent.Readable() && std::chrono::steady_clock::now() < end) {
        ASSERT_TRUE(host_.Idle(0)) << host_.LastError();
        std::this_thread::sleep_for(5ms);
    }
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    EXPECT_GE(waited, 2.8);
    EXPECT_LE(waited, 5.0);
    ExpectClosedUnanswered(silent);
    silent.Close();
    EXPECT_EQ(Scripts(), std::vector<std::string>{"Meanwhile"});
    EXPECT_EQ(OpenDescriptors(), baseline_);
}

TEST_F(WaitingConnectionsTest, FullSetClosesItsOldest) {
    {
        std::vector<Client> clients;
        for (int i = 0; i < 8; ++i) clients.push_back(Waiting());
        EXPECT_EQ(OpenDescriptors(), baseline_ + 16);
        Client ninth(port_);
        ASSERT_TRUE(ninth.Connected());
        ASSERT_TRUE(host_.Idle(0)) << host_.LastError();
        ExpectClosedUnanswered(clients[0]);
        EXPECT_EQ(OpenDescriptors(), baseline_ + 17);
        clients.erase(clients.begin());
        clients.push_back(std::move(ninth));
        for (Client& c : clients) EXPECT_FALSE(c.Readable());
        // Every one still kept is served once its line comes, one a poll, oldest first.
        for (size_t i = 0; i < clients.size(); ++i) SendLine(clients[i], "W" + std::to_string(i));
        std::vector<std::string> expected;
        for (size_t i = 0; i < clients.size(); ++i) {
            ASSERT_TRUE(host_.Idle(0)) << host_.LastError();
            expected.push_back("W" + std::to_string(i));
            EXPECT_EQ(Scripts(), expected);
        }
        for (Client& c : clients) ExpectAnswered(c);
    }
    EXPECT_EQ(OpenDescriptors(), baseline_);
}

// A port change, port 0 and the host's shutdown close the waiting connections with the
// listening socket; listening again afterwards, nothing is left over.
TEST_F(WaitingConnectionsTest, ClosingTheListenerClosesTheWaitingConnections) {
    const int other = velcast_test::FreePort();
    ASSERT_NE(other, 0);
    struct {
        const char* name;
        int port;  // the port set, or -1 for the host's shutdown and a new initialise
        const char* status;
    } const cases[] = {{"another port", other, "OK"}, {"port 0", 0, "OK - port closed"}, {"shutdown", -1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client a = Waiting();
        Client b = Waiting();
        if (c.port < 0) {
            ASSERT_TRUE(host_.Shutdown()) << host_.LastError();
            InitOk();
        } else {
            EXPECT_EQ(SetPort(c.port), c.status);
        }
        ExpectClosedUnanswered(a);
        ExpectClosedUnanswered(b);
        a.Close();
        b.Close();
        if (c.port > 0) {
            EXPECT_EQ(SetPort(0), "OK - port closed");
        }
        ASSERT_EQ(SetPort(port_), "OK");
        EXPECT_EQ(OpenDescriptors(), baseline_);
        EXPECT_EQ(Serve(Request("After")), Reply("0"));
    }
}

TEST_F(WaitingConnectionsTest, NestedIdleServesNoWaitingConnection) {
    Client waiting = Waiting();
    Client first = Pending(Request("First"));
    int nested = 0;
    host_.OnStart([&](const host::ScriptStart&) {
        if (nested++ > 0) return;
        SendLine(waiting, "Waiting");
        EXPECT_TRUE(host_.Idle(0));
        EXPECT_TRUE(host_.Idle(1));
    });
    ASSERT_TRUE(host_.Idle(0)) << host_.LastError();
    EXPECT_EQ(nested, 1) << "a nested idle call served the waiting connection";
    ExpectAnswered(first);
    EXPECT_FALSE(waiting.Readable(50ms));
    ASSERT_TRUE(host_.Idle(0)) << host_.LastError();
    ExpectAnswered(waiting);
    EXPECT_EQ(Scripts(), (std::vector<std::string>{"First", "Waiting"}));
}

// Here the kernel holds a silent connection back for its own defer time and then hands it over
// without data: it has waited its time, and is closed without a reply when it is accepted,
// about three seconds after it connected, not three seconds later again.
TEST_F(ListenerTest, ConnectionTheKernelHeldForItsDeferTimeIsClosedWhenHandedOver) {
    const int before = OpenDescriptors();
    {
        Client c(port_);
        ASSERT_TRUE(c.Connected());
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + 15s;
        while (!c.Readable() && std::chrono::steady_clock::now() < end) {
            ASSERT_TRUE(host_.Idle(0)) << host_.LastError();
            std::this_thread::sleep_for(5ms);
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        bool closed = false;
        EXPECT_EQ(c.ReadAll(&closed, 1000ms), "");
        EXPECT_TRUE(closed);
        EXPECT_GE(waited, 2s);
        EXPECT_LT(waited, 5s);
        EXPECT_TRUE(host_.Starts().empty());
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
