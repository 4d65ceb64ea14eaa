// The listener under crowding, end to end: fmhost with the Velcast bundle opens a port
// chosen at run time, and loopback clients send their request lines while silent ones
// hold connections open, or many connect at once. Every request is answered and starts
// its script, and fmhost holds no descriptor more afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/FmhostProcess.h"
#include "support/Loopback.h"
#include "support/VelcastTest.h"

namespace {

using velcast_test::Client;
using velcast_test::FmhostProcess;
using velcast_test::OpenDescriptors;
using namespace std::chrono_literals;

const std::string kReply = "<html><body><!--0--></body></html>";

std::string Request(int i) { return "GET /run?file=Sales&script=R" + std::to_string(i) + " HTTP/1.0\r\n\r\n"; }
std::string ScriptLine(int i) {
    return "{\"event\":\"script\",\"file\":\"Sales\",\"script\":\"R" + std::to_string(i) +
           "\",\"control\":3,\"parameter\":null}";
}

class ListenerFmhostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(data_.path().empty());
        setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
        port_ = velcast_test::FreePort();
        ASSERT_NE(port_, 0);
    }

    // Starts fmhost with `options`, listening on the port; its descriptors are counted then.
    void Start(const std::vector<std::string>& options) {
        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), options.begin(), options.end());
        for (const std::string& c : {std::string("init"), "eval twk_vc_SetListeningPort ( " + std::to_string(port_) + " )",
                                     std::string("run forever")}) {
            args.push_back("-c");
            args.push_back(c);
        }
        fmhost_ = std::make_unique<FmhostProcess>(args);
        ASSERT_TRUE(fmhost_->Started());
        std::string line;
        ASSERT_TRUE(fmhost_->ReadLine(line));
        ASSERT_EQ(line, "{\"event\":\"init\",\"answer\":53}");
        ASSERT_TRUE(fmhost_->ReadLine(line));
        ASSERT_EQ(line, "{\"event\":\"result\",\"text\":\"OK\",\"code\":0}");
        descriptors_ = OpenDescriptors(fmhost_->pid());
        ASSERT_GT(descriptors_, 0);
    }

    // Every client gone: fmhost comes back to the descriptors it had (the trigger database may
    // hold a journal open for a moment now and then), and shuts down cleanly.
    void ExpectNothingLeftAndStop() {
        const auto end = std::chrono::steady_clock::now() + 10s;
        int open = OpenDescriptors(fmhost_->pid());
        while (open != descriptors_ && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(10ms);
            open = OpenDescriptors(fmhost_->pid());
        }
        EXPECT_EQ(open, descriptors_);
        fmhost_->Signal(SIGTERM);
        EXPECT_TRUE(fmhost_->ReadRest().ends_with("{\"event\":\"shutdown\"}\n"));
        EXPECT_EQ(fmhost_->Wait(), 0);
    }

    velcast_test::TempDir data_;
    int port_ = 0;
    std::unique_ptr<FmhostProcess> fmhost_;
    int descriptors_ = 0;
};

// Eight clients that connect and say nothing, renewed every two seconds as idle browser tabs
// or a port scanner would, while requests come one after another to fmhost idling flat out.
TEST_F(ListenerFmhostTest, SilentClientsHoldUpNoRequest) {
    Start({"--idle-hz", "0"});
    std::vector<Client> silent(8);
    auto renewed = std::chrono::steady_clock::now() - 1h;
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        if (std::chrono::steady_clock::now() - renewed >= 2s) {
            for (Client& s : silent) ASSERT_TRUE(s.Connect(port_));
            renewed = std::chrono::steady_clock::now();
        }
        Client c(port_);
        ASSERT_TRUE(c.Connected());
        ASSERT_TRUE(c.Send(Request(i)));
        bool closed = false;
        ASSERT_EQ(c.ReadAll(&closed), kReply);
        EXPECT_TRUE(closed);
        std::string line;
        ASSERT_TRUE(fmhost_->ReadLine(line));
        ASSERT_EQ(line, ScriptLine(i));
    }
    for (Client& s : silent) s.Close();
    ExpectNothingLeftAndStop();
}

// Two hundred clients connect at once, each sending its line as soon as it is connected, to
// fmhost at its default pace of 100 idle calls a second: every one is answered in turn.
TEST_F(ListenerFmhostTest, BurstOfClientsIsAllAnswered) {
    Start({});
    constexpr int kClients = 200;
    std::vector<Client> clients(kClients);
    for (Client& c : clients) ASSERT_TRUE(c.Connect(port_, false));
    for (int i = 0; i < kClients; ++i) {
        ASSERT_TRUE(clients[i].WaitConnected()) << i;
        ASSERT_TRUE(clients[i].Send(Request(i))) << i;
    }
    // At 100 a second they are all served in about two seconds; the bound is generous.
    const auto end = std::chrono::steady_clock::now() + 30s;
    int answered = 0;
    for (Client& c : clients) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        bool closed = false;
        if (c.ReadAll(&closed, std::max(left, 1ms)) == kReply && closed) ++answered;
        c.Close();
    }
    EXPECT_EQ(answered, kClients);
    std::set<std::string> started;
    std::string line;
    for (int i = 0; i < kClients && fmhost_->ReadLine(line, 5); ++i) started.insert(line);
    int missing = 0;
    for (int i = 0; i < kClients; ++i) missing += started.count(ScriptLine(i)) == 0 ? 1 : 0;
    EXPECT_EQ(missing, 0) << "requests whose script did not start";
    ExpectNothingLeftAndStop();
}

}  // namespace
