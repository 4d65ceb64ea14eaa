// The listener's reply as a client reads it, and one request served while the sweep may fail
// a host call: the step that the listener's and the fault sweeps' tests share.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "FMWrapper/FMSim.h"
#include "host/Host.h"
#include "support/FaultSweep.h"
#include "support/Loopback.h"

namespace velcast_test {

// The reply to a request whose script start answered `result`.
inline std::string Reply(const std::string& result) { return "<html><body><!--" + result + "--></body></html>"; }

// Nothing, or a reply in the form Reply() gives, whatever it carries.
inline bool IsReplyForm(const std::string& got) {
    return got.empty() || (got.starts_with("<html><body><!--") && got.ends_with("--></body></html>"));
}

// Sends `request` to the listener on `port` and serves it with one safe idle call: raised when
// the idle call reported a failure, fired when a fault was reached in it. The faults are then
// cleared so that the reading runs clean; the connection must be closed, with nothing or a reply
// in the usual form.
inline Outcome ServeOnce(host::Host& host, int port, const std::string& request) {
    Client c(port);
    EXPECT_TRUE(c.Connected());
    EXPECT_TRUE(c.Send(request));
    EXPECT_TRUE(c.WaitDelivered());
    Outcome r{.raised = !host.Idle(0)};
    r.fired = fmsim::FaultsFired() > 0;
    fmsim::ClearFaults();
    bool closed = false;
    r.value = c.ReadAll(&closed);
    EXPECT_TRUE(closed) << "the listener kept the connection open";
    EXPECT_TRUE(IsReplyForm(r.value)) << r.value;
    return r;
}

}  // namespace velcast_test
