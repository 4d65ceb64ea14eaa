// The fixture of the listener's in-process tests: the bundle loaded and initialised, a
// port chosen at run time opened through the calculation function, and loopback clients
// served by the stand-in host's idle messages.
#pragma once

#include <string>

#include "FMWrapper/FMSim.h"
#include "FMWrapper/FMWrapper.h"
#include "support/ListenerReply.h"
#include "support/Loopback.h"
#include "support/VelcastTest.h"

namespace velcast_test {

class ListenerTest : public InitialisedTest {
protected:
    void SetUp() override {
        InitialisedTest::SetUp();
        if (HasFatalFailure()) return;
        host_.SetFileName(u"Invoices");
        port_ = FreePort();
        ASSERT_NE(port_, 0);
        ASSERT_EQ(SetPort(port_), "OK");
    }

    std::string SetPort(long long port) {
        auto r = host_.Eval("twk_vc_SetListeningPort ( " + std::to_string(port) + " )");
        return fmsim::ToUtf8(r.value.text);
    }

    // A new connection that has sent `request`, held by the listener once this returns.
    Client Pending(const std::string& request) {
        Client c(port_);
        EXPECT_TRUE(c.Connected());
        EXPECT_TRUE(c.Send(request));
        EXPECT_TRUE(c.WaitDelivered());
        return c;
    }

    // Sends `request`, serves it with one safe idle call, and answers what came back before the close.
    std::string Serve(const std::string& request) {
        Client c = Pending(request);
        EXPECT_TRUE(host_.Idle(0)) << host_.LastError();
        bool closed = false;
        std::string got = c.ReadAll(&closed);
        EXPECT_TRUE(closed) << "the listener kept the connection open";
        return got;
    }

    int port_ = 0;
};

}  // namespace velcast_test
