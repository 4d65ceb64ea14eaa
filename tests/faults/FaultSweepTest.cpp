// Host failures swept over the bundle's own work: the initialise message, a URL request,
// an event pass and every calculation function. For each operation the sweep fails call 1,
// then call 2, and so on (codes 1 and 2 in turn) until a run sees no fault; every run must
// end in an allowed outcome, leave no host object or result table behind (a failed delete
// may leave its one object: the handles pass over it), and leave the handlers working.
#include <functional>
#include <string>
#include <vector>

#include "FMWrapper/FMSim.h"
#include "MacSim.h"
#include "support/FaultSweep.h"
#include "support/ListenerReply.h"
#include "support/Loopback.h"
#include "support/VelcastTest.h"

namespace {

using velcast_test::IsReplyForm;
using velcast_test::Outcome;
using velcast_test::Reply;

class FaultSweepTest : public velcast_test::InitialisedTest {
protected:
    void SetUp() override {
        InitialisedTest::SetUp();
        if (HasFatalFailure()) return;
        host_.SetFileName(u"Sales");
        ASSERT_EQ(Eval("twk_vc_SetIdleTimer ( 0 ; \"safeidle\" )"), "");
    }
    void TearDown() override { fmsim::ClearFaults(); }

    std::string Eval(const std::string& calculation) { return fmsim::ToUtf8(host_.Eval(calculation).value.text); }

    // Sweeps `operation`, judged by `allowed`, with `invariant` checked after each run.
    void Sweep(const std::string& name, const std::function<Outcome()>& operation,
               const std::function<bool(const Outcome&)>& allowed, const std::function<void()>& invariant) {
        runs_ += velcast_test::RunSweep({.name = name, .operation = operation, .allowed = allowed, .invariant = invariant});
    }

    uint64_t runs_ = 0;
};

// Every calculation function: a failure inside it reaches the host as a failed evaluation ("?");
// otherwise the function answers what it answers without a fault.
TEST_F(FaultSweepTest, EveryCalculationFunction) {
    struct Call {
        const char* calculation;
        bool varies;                     // the clean answer changes from call to call
        const char* answer = nullptr;    // the clean answer, where it shows what was stored
        const char* readBack = nullptr;  // reads back, after the call, what the call stores
    };
    const Call calls[] = {
        {"Twk_Velcast ( \"S\" ; \"F\" ; \"p\" ; \"resume\" )", false},
        {"twk_vc_Version ( \"long\" )", false},
        {"twk_vc_ToggleEnable ( 0 )", false},
        {"twk_vc_GetIdleMode", false},
        {"twk_vc_LastErrNum", false},
        {"twk_vc_LastErrText", false},
        // An alarm of host idle level 0 that stays armed: its calculation answers "0" on every pass.
        {"twk_vc_SetTriggerEval ( \"0\" ; \"useridle\" )", false, "|0", "twk_vc_GetTriggerEval ( \"useridle\" )"},
        {"twk_vc_GetTriggerEval ( \"useridle\" )", false, "0"},
        {"twk_vc_SetAlarm ( 1 ; \"useridle\" )", false, "|1", "twk_vc_GetAlarm ( \"useridle\" )"},
        {"twk_vc_GetAlarm ( \"useridle\" )", false, "1"},
        {"twk_vc_SetIdleTimer ( 0 ; \"safeidle\" )", false, "|0", "twk_vc_GetIdleTimer ( \"safeidle\" )"},
        {"twk_vc_GetIdleTimer ( \"safeidle\" )", false},
        {"twk_vc_GetCounter ( \"safeidle\" )", true},
        {"twk_vc_GetSeconds", true},
        {"twk_vc_VersionAutoUpdate", false},
        {"twk_vc_SetWindowSizeChangeTrigger ( \"S\" ; \"F\" ; \"p\" ; \"pause\" )", false},
        {"twk_vc_SetWindowNameChangeTrigger ( \"S\" ; \"F\" ; \"p\" ; \"halt\" )", false},
        {"twk_vc_SetWindowMovedTrigger ( \"S\" ; \"F\" ; \"p\" ; \"exit\" )", false},
        {"twk_vc_SetListeningPort ( 0 )", false},
        {"twk_vc_SetWindowZoomedTrigger ( \"S\" ; \"F\" ; \"p\" ; \"resume\" )", false},
        {"twk_vc_SetTextRulerTrigger ( \"S\" ; \"F\" ; \"p\" ; \"pause\" )", false},
        {"twk_vc_SetStatusBarTrigger ( \"S\" ; \"F\" ; \"p\" ; \"pause\" )", false},
        {"twk_vc_SetLayoutViewTrigger ( \"S\" ; \"F\" ; \"p\" ; \"pause\" )", false},
        {"twk_vc_SetEventTrigger ( \"0\" ; \"1\" ; 5 ; Timestamp ( Date ( 3 ; 1 ; 2027 ) ; Time ( 8 ; 30 ; 0 ) ) )",
         true},
        {"twk_vc_GetEventTriggerData ( 999999 )", false},
        {"twk_vc_ClearEventTriggerData ( \"Log\" )", false},
        {"twk_vc_ClearEventTriggerData ( 999999 )", false},
        {"twk_vc_EnableTriggerLog ( 0 )", false},
    };
    for (const Call& call : calls) {
        // The call's answer, then what the read-back finds, outside the sweep.
        auto run = [&] {
            Outcome r{.value = Eval(call.calculation)};
            r.raised = r.value == "?";
            if (call.readBack) {
                r.fired = fmsim::FaultsFired() > 0;
                fmsim::ClearFaults();
                r.value.append("|").append(Eval(call.readBack));
            }
            return r;
        };
        const Outcome first = run();
        ASSERT_FALSE(first.raised) << call.calculation;
        const std::string clean = first.value;
        if (call.answer) {
            ASSERT_EQ(clean, call.answer) << call.calculation;
        }
        Sweep(
            call.calculation, run,
            [&](const Outcome& r) { return call.varies || r.value == clean; },
            [&] {
                EXPECT_TRUE(host_.Idle(0)) << host_.LastError();
                if (!call.varies) {
                    EXPECT_EQ(run().value, clean);
                }
            });
    }
    std::printf("calculation functions: %llu faulted runs\n", static_cast<unsigned long long>(runs_));
}

// The initialise message: it succeeds, or a failure leaves the entry point with no answer;
// either way a shutdown and a fresh initialise work, and the functions answer.
TEST_F(FaultSweepTest, InitialiseMessage) {
    ASSERT_TRUE(host_.Shutdown());
    Sweep(
        "initialise", [&] { return velcast_test::InitialiseOutcome(host_); },
        [](const Outcome& r) { return r.value == "53"; },
        [&] {
            EXPECT_TRUE(host_.Shutdown()) << host_.LastError();
            EXPECT_TRUE(host_.Init(53)) << host_.LastError();
            EXPECT_EQ(host_.InitAnswer(), 53);
            EXPECT_EQ(Eval("twk_vc_LastErrNum"), "0");
            EXPECT_TRUE(host_.Shutdown()) << host_.LastError();
        });
    std::printf("initialise: %llu faulted runs\n", static_cast<unsigned long long>(runs_));
}

// A URL request served on a safe idle call: the reply is the usual one, or the connection is
// closed with nothing or a reply in the HTML-comment form; the next request is served as usual.
TEST_F(FaultSweepTest, UrlRequest) {
    const int port = velcast_test::FreePort();
    ASSERT_EQ(Eval("twk_vc_SetListeningPort ( " + std::to_string(port) + " )"), "OK");
    const std::string request = "GET /run?file=Sales&script=Report&scriptParameter=7 HTTP/1.0\r\n";
    auto serve = [&] { return velcast_test::ServeOnce(host_, port, request); };
    Sweep(
        "URL request", serve,
        [](const Outcome& r) { return r.fired ? IsReplyForm(r.value) : r.value == Reply("0"); },
        [&] {
            host_.ClearStarts();
            Outcome next = serve();
            EXPECT_EQ(next.value, Reply("0"));
            EXPECT_EQ(host_.Starts().size(), 1u);
        });
    std::printf("URL request: %llu faulted runs\n", static_cast<unsigned long long>(runs_));
}

// An event pass with a one-shot trigger: the trigger runs and its row goes, or a failure leaves
// the pass; the row is then either gone (its script started) or still there for a later pass.
TEST_F(FaultSweepTest, EventPass) {
    auto rows = [&] { return Eval("twk_vc_GetEventTriggerData"); };
    auto arm = [&] {
        Eval("twk_vc_ClearEventTriggerData");
        EXPECT_NE(Eval("twk_vc_SetEventTrigger ( \"1\" ; \"Twk_Velcast ( \\\"Ev\\\" ; \\\"F\\\" )\" )"), "?");
        host_.ClearStarts();
    };
    arm();
    Sweep(
        "event pass",
        [&] {
            Outcome r;
            r.raised = !host_.Idle(0);
            r.fired = fmsim::FaultsFired() > 0;
            fmsim::ClearFaults();
            r.value = std::to_string(host_.Starts().size()) + (rows().empty() ? " gone" : " kept");
            if (r.raised) {
                EXPECT_TRUE(r.value == "1 gone" || r.value == "0 kept" || r.value == "1 kept") << r.value;
            }
            return r;
        },
        [](const Outcome& r) {
            if (!r.fired) return r.value == "1 gone";
            // "0 gone": the fault fell inside the action's own evaluation, which then fails as any
            // failing action does; the pass does not look at an action's outcome.
            return r.value == "1 gone" || r.value == "0 kept" || r.value == "1 kept" || r.value == "0 gone";
        },
        [&] {
            // A kept row runs on the next clean pass, unless the failure came after its stamp: then it
            // stays with enabled 0 and is never selected again (its action has run). Then a new
            // trigger runs as usual.
            EXPECT_TRUE(host_.Idle(0)) << host_.LastError();
            const std::string left = rows();
            if (!left.empty()) {
                EXPECT_NE(left.find("|0|0|20"), std::string::npos) << left;
            }
            arm();
            EXPECT_TRUE(host_.Idle(0)) << host_.LastError();
            EXPECT_EQ(host_.Starts().size(), 1u);
            EXPECT_EQ(rows(), "");
            arm();
        });
    std::printf("event pass: %llu faulted runs\n", static_cast<unsigned long long>(runs_));
}

}  // namespace
