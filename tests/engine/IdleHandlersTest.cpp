// The idle handlers on the stand-in host with a test clock: deadlines and their wrap
// past 2^32, counters, the idle mode, the re-entry guards after a host failure,
// alarms by host idle level, and the event pass (disabled plug-in, nested idle
// messages, the order of the event pass and the count).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FMWrapper/FMSim.h"
#include "MacSim.h"
#include "support/CallFunction.h"
#include "support/FaultSweep.h"
#include "support/Loopback.h"
#include "support/VelcastTest.h"

namespace {

const uint8_t kHandlerLevels[] = {0, 1, 4};

using velcast_test::CallFunction;
using velcast_test::CallText;
using velcast_test::Num;

// The handler that serves a host idle level, by its word.
std::string HandlerOf(uint8_t level) { return level == 0 ? "safeidle" : level == 4 ? "unsafeidle" : "semisafeidle"; }
// The alarm word of a host idle level 0 to 4.
std::string LevelWord(uint8_t level) {
    static const char* const words[] = {"useridle", "usernotidle", "scriptpaused", "scriptrunning", "unsafe"};
    return words[level];
}

class IdleHandlersTest : public velcast_test::BundleTest {
protected:
    void SetUp() override {
        BundleTest::SetUp();
        macsim::SetTickClock([this] { return now_; });
        InitOk();
    }
    void TearDown() override {
        fmsim::ClearFaults();
        macsim::SetTickClock({});
    }
    // Loads the bundle afresh (its deadlines back at 0) and initialises it.
    void Reload() {
        host_.Unload();
        std::string error;
        ASSERT_TRUE(host_.Load(host::Host::DefaultBundlePath(), &error)) << error;
        InitOk();
    }
    int Counter(uint8_t level) { return std::stoi(CallText(host_, "twk_vc_GetCounter", {HandlerOf(level)})); }
    // Sends an idle message of `level` and answers how many passes it made (0 or 1).
    int Passes(uint8_t level) {
        int before = Counter(level);
        EXPECT_TRUE(host_.Idle(level)) << host_.LastError();
        return Counter(level) - before;
    }
    void SetTimer(const std::string& seconds, uint8_t level) {
        ASSERT_EQ(CallFunction(host_, "twk_vc_SetIdleTimer", {Num(seconds), HandlerOf(level)}).code, 0);
    }
    void Arm(uint8_t level, const std::string& calculation) {
        ASSERT_EQ(CallFunction(host_, "twk_vc_SetTriggerEval", {calculation, LevelWord(level)}).code, 0);
        ASSERT_EQ(CallFunction(host_, "twk_vc_SetAlarm", {"1", LevelWord(level)}).code, 0);
    }
    std::string Alarm(uint8_t level) { return CallText(host_, "twk_vc_GetAlarm", {LevelWord(level)}); }
    std::string EvalText(const std::string& calculation) { return fmsim::ToUtf8(host_.Eval(calculation).value.text); }
    // Twk_TestProbe ( text ): records the text it is given and answers it.
    void RegisterProbe() {
        fmsim::RegisterHostFunction(u"Twk_TestProbe", 1, 1,
                                    [this](const fmx::ExprEnv&, const fmx::DataVect& parameters, fmx::Data& result) {
                                        fmx::SdkError err{1, 0};
                                        const fmx::Text* text = FM_DataVect_AtAsText(&parameters, 0, &err);
                                        probes_.push_back(fmsim::ToUtf8(fmsim::TextOf(text)));
                                        FM_Data_SetAsText(&result, text, nullptr, fmx::textType, &err);
                                        return int16_t{0};
                                    });
    }

    uint32_t now_ = 5000;
    std::vector<std::string> probes_;
};

// The tests below evaluate calculations.
class AlarmTest : public IdleHandlersTest {
protected:
    void SetUp() override {
        IdleHandlersTest::SetUp();
        RegisterProbe();
        for (uint8_t level : kAllLevels) SetTimer("0", level);
    }
    static constexpr uint8_t kAllLevels[] = {0, 1, 2, 3, 4};
};

TEST_F(IdleHandlersTest, FirstCallAfterLoadMakesAPassWhateverTheClock) {
    for (uint32_t clock : {0u, 1u, 59u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFC0u}) {
        SCOPED_TRACE(clock);
        now_ = clock;
        Reload();
        for (uint8_t level : kHandlerLevels) {
            SCOPED_TRACE(int{level});
            EXPECT_EQ(Passes(level), 1);
            EXPECT_EQ(Passes(level), 0);
        }
    }
}

TEST_F(IdleHandlersTest, EachHandlerWaitsItsTimerFromTheEndOfItsPass) {
    for (uint8_t level : kHandlerLevels) {
        SCOPED_TRACE(int{level});
        now_ = 5000;
        ASSERT_EQ(Passes(level), 1);
        now_ = 5059;
        EXPECT_EQ(Passes(level), 0);
        now_ = 5060;
        EXPECT_EQ(Passes(level), 1);
        EXPECT_EQ(Passes(level), 0);
        // A new timer governs the deadline set at the end of the next pass, not the wait under way.
        SetTimer("10", level);
        now_ = 5119;
        EXPECT_EQ(Passes(level), 0);
        now_ = 5120;
        EXPECT_EQ(Passes(level), 1);
        now_ = 5719;
        EXPECT_EQ(Passes(level), 0);
        now_ = 5720;
        EXPECT_EQ(Passes(level), 1);
        SetTimer("1", level);
        now_ = 7000;
        EXPECT_EQ(Passes(level), 1);
    }
}

TEST_F(IdleHandlersTest, TimerOfZeroMakesEveryCallAPass) {
    for (uint8_t level : kHandlerLevels) {
        SCOPED_TRACE(int{level});
        SetTimer("0", level);
        ASSERT_EQ(Passes(level), 1);
        EXPECT_EQ(Passes(level), 1);
        EXPECT_EQ(Passes(level), 1);
    }
}

TEST_F(IdleHandlersTest, LevelsOtherThanZeroAndFourAreServedBySemiSafeIdle) {
    SetTimer("0", 1);
    for (int level : {1, 2, 3, 5, 6, 100, 255}) {
        SCOPED_TRACE(level);
        int safe = Counter(0), unsafe = Counter(4);
        EXPECT_EQ(Passes(static_cast<uint8_t>(level)), 1);
        EXPECT_EQ(Counter(0), safe);
        EXPECT_EQ(Counter(4), unsafe);
    }
}

TEST_F(IdleHandlersTest, DeadlineComputedJustBeforeTheWrapIsSmall) {
    // The deadline is 0xFFFFFFF0 + 60 modulo 2^32 = 44: the unsigned comparison lets the
    // next call pass at once, and the handler goes on normally after the wrap.
    for (uint8_t level : kHandlerLevels) {
        SCOPED_TRACE(int{level});
        now_ = 0xFFFFFFF0u;
        ASSERT_EQ(Passes(level), 1);
        now_ = 0xFFFFFFF5u;
        EXPECT_EQ(Passes(level), 1);
        now_ = 20;
        EXPECT_EQ(Passes(level), 0);
        now_ = 0xFFFFFFF5u + 60;  // 49
        EXPECT_EQ(Passes(level), 1);
        now_ = 108;
        EXPECT_EQ(Passes(level), 0);
        now_ = 109;
        EXPECT_EQ(Passes(level), 1);
    }
}

TEST_F(IdleHandlersTest, ClockWrappingDuringAWaitEndsTheWait) {
    // The deadline 0xFFFFFF3C does not wrap, but the clock does before any call sees it
    // reached: the handler must not wait another 2^32 ticks.
    for (uint8_t level : kHandlerLevels) {
        SCOPED_TRACE(int{level});
        now_ = 0xFFFFFF00u;
        ASSERT_EQ(Passes(level), 1);
        now_ = 0xFFFFFF3Bu;
        EXPECT_EQ(Passes(level), 0);
        now_ = 10;
        EXPECT_EQ(Passes(level), 1);
        now_ = 69;
        EXPECT_EQ(Passes(level), 0);
        now_ = 70;
        EXPECT_EQ(Passes(level), 1);
    }
}

TEST_F(IdleHandlersTest, IdleModeIsSetOnWaitingCallsAndNeverByLevelFour) {
    ASSERT_EQ(Passes(0), 1);
    ASSERT_EQ(Passes(1), 1);
    EXPECT_EQ(CallText(host_, "twk_vc_GetIdleMode"), "semiSafeIdle");
    EXPECT_EQ(Passes(0), 0);
    EXPECT_EQ(CallText(host_, "twk_vc_GetIdleMode"), "safeIdle");
    EXPECT_EQ(Passes(4), 1);
    EXPECT_EQ(Passes(4), 0);
    EXPECT_EQ(CallText(host_, "twk_vc_GetIdleMode"), "safeIdle");
    EXPECT_EQ(Passes(200), 0);
    EXPECT_EQ(CallText(host_, "twk_vc_GetIdleMode"), "semiSafeIdle");
}

TEST_F(IdleHandlersTest, HostFailureInsideAPassLeavesTheHandlerWorking) {
    // Each failed message leaves by exception; the next call must make a full pass: its guard
    // and the event pass's flag are clear, and no deadline was renewed. A pass that goes on
    // (past a failed delete) fires its alarm.
    for (uint8_t level : kHandlerLevels) {
        SCOPED_TRACE(int{level});
        auto due = [&] {
            now_ += 60;
            Arm(level, "1");
        };
        due();
        velcast_test::RunSweep({
            .name = "idle pass",
            .operation =
                [&] {
                    velcast_test::Outcome r{.raised = !host_.Idle(level)};
                    r.fired = fmsim::FaultsFired() > 0;
                    fmsim::ClearFaults();
                    r.value = Alarm(level);
                    return r;
                },
            .allowed = [](const velcast_test::Outcome& r) { return r.value == "0"; },
            .invariant =
                [&] {
                    due();
                    const int fills = host_.EnvFills();
                    EXPECT_EQ(Passes(level), 1);
                    EXPECT_GT(host_.EnvFills(), fills);  // the event pass ran, or the unsafe alarm filled it
                    due();
                },
        });
    }
}

TEST_F(IdleHandlersTest, DisabledPluginCountsPassesButMakesNoEventPass) {
    ASSERT_EQ(CallFunction(host_, "twk_vc_ToggleEnable", {"1"}).code, 0);
    SetTimer("0", 0);
    SetTimer("0", 1);
    int fills = host_.EnvFills();
    EXPECT_EQ(Passes(0), 1);
    EXPECT_EQ(Passes(1), 1);
    EXPECT_EQ(host_.EnvFills(), fills);
    ASSERT_EQ(CallFunction(host_, "twk_vc_ToggleEnable", {"0"}).code, 0);
    EXPECT_EQ(Passes(0), 1);
    EXPECT_EQ(host_.EnvFills(), fills + 1);
}

TEST_F(IdleHandlersTest, UnsafeIdleFillsTheEnvironmentOnlyWhenItEvaluates) {
    SetTimer("0", 4);
    int fills = host_.EnvFills();
    ASSERT_EQ(Passes(4), 1);
    EXPECT_EQ(host_.EnvFills(), fills);
    ASSERT_EQ(CallFunction(host_, "twk_vc_SetAlarm", {"1", "unsafe"}).code, 0);
    ASSERT_EQ(Passes(4), 1);  // armed, but no calculation
    EXPECT_EQ(host_.EnvFills(), fills);
    Arm(4, "\"0\"");
    ASSERT_EQ(Passes(4), 1);
    EXPECT_EQ(host_.EnvFills(), fills + 1);
}

TEST_F(AlarmTest, OnlyAResultOfZeroKeepsAnAlarmArmed) {
    struct Case {
        const char* calculation;
        bool fires;
    };
    const Case cases[] = {
        {"Twk_TestProbe ( \"0\" )", false},   {"Twk_TestProbe ( 0 )", false},
        {"Twk_TestProbe ( \"1\" )", true},    {"Twk_TestProbe ( \"\" )", true},
        {"Twk_TestProbe ( \"0.0\" )", true},  {"Twk_TestProbe ( \"00\" )", true},
        {"Twk_TestProbe ( \"no\" )", true},   {"Twk_TestProbe ( \" 0\" )", true},
        {"Twk_TestProbe ( \"x\" ) & 1 +", true},  // not a calculation: "?"
    };
    for (uint8_t level : kAllLevels) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(level) + ": " + c.calculation);
            Arm(level, c.calculation);
            probes_.clear();
            ASSERT_EQ(Passes(level), 1);
            EXPECT_EQ(Alarm(level), c.fires ? "0" : "1");
            ASSERT_EQ(Passes(level), 1);
            // A fired alarm is not evaluated again; an armed one is, on every pass.
            size_t expected = c.fires ? 1 : 2;
            if (std::string(c.calculation).find(" +") != std::string::npos) expected = 0;
            EXPECT_EQ(probes_.size(), expected);
            ASSERT_EQ(CallFunction(host_, "twk_vc_SetAlarm", {"0", LevelWord(level)}).code, 0);
        }
    }
}

TEST_F(AlarmTest, EachLevelIsEvaluatedOnlyByItsOwnHandlerAndLevel) {
    for (uint8_t level : kAllLevels)
        Arm(level, "Twk_TestProbe ( \"L" + std::to_string(level) + "\" )");
    // Levels 5 and above make passes but evaluate no alarm.
    EXPECT_EQ(Passes(5), 1);
    EXPECT_EQ(Passes(255), 1);
    EXPECT_TRUE(probes_.empty());
    for (uint8_t level : {3, 2, 4, 0, 1}) {
        SCOPED_TRACE(int{level});
        probes_.clear();
        ASSERT_EQ(Passes(level), 1);
        EXPECT_EQ(probes_, std::vector<std::string>{"L" + std::to_string(level)});
    }
    for (uint8_t level : kAllLevels) EXPECT_EQ(Alarm(level), "0");
}

TEST_F(AlarmTest, AnArmedAlarmWithoutACalculationStaysArmed) {
    for (uint8_t level : kAllLevels) {
        SCOPED_TRACE(int{level});
        ASSERT_EQ(CallFunction(host_, "twk_vc_SetTriggerEval", {"", LevelWord(level)}).code, 0);
        ASSERT_EQ(CallFunction(host_, "twk_vc_SetAlarm", {"1", LevelWord(level)}).code, 0);
        ASSERT_EQ(Passes(level), 1);
        ASSERT_EQ(Passes(level), 1);
        EXPECT_EQ(Alarm(level), "1");
    }
}

TEST_F(AlarmTest, LevelsZeroAndOneWithTheSameCalculationAreOneAlarm) {
    for (uint8_t first : {0, 1}) {
        SCOPED_TRACE(int{first});
        const uint8_t other = first == 0 ? 1 : 0;
        ASSERT_EQ(CallFunction(host_, "twk_vc_SetTriggerEval", {"Twk_TestProbe ( \"both\" )"}).code, 0);
        ASSERT_EQ(CallFunction(host_, "twk_vc_SetAlarm", {"1"}).code, 0);
        probes_.clear();
        ASSERT_EQ(Passes(first), 1);
        EXPECT_EQ(Alarm(0), "0");
        EXPECT_EQ(Alarm(1), "0");
        ASSERT_EQ(Passes(other), 1);
        EXPECT_EQ(probes_.size(), 1u);
    }
    // With different calculations each fires on its own.
    Arm(0, "Twk_TestProbe ( \"zero\" )");
    Arm(1, "Twk_TestProbe ( \"one\" )");
    probes_.clear();
    ASSERT_EQ(Passes(0), 1);
    EXPECT_EQ(Alarm(0), "0");
    EXPECT_EQ(Alarm(1), "1");
    ASSERT_EQ(Passes(1), 1);
    EXPECT_EQ(Alarm(1), "0");
    EXPECT_EQ(probes_, (std::vector<std::string>{"zero", "one"}));
}

TEST_F(AlarmTest, AlarmsStillFireWhileThePluginIsDisabled) {
    ASSERT_EQ(CallFunction(host_, "twk_vc_ToggleEnable", {"1"}).code, 0);
    Arm(0, "Twk_TestProbe ( \"fired\" )");
    ASSERT_EQ(Passes(0), 1);
    EXPECT_EQ(Alarm(0), "0");
    EXPECT_EQ(probes_, std::vector<std::string>{"fired"});
}

TEST_F(AlarmTest, TheDeadlineCountsFromTheEndOfALongPass) {
    fmsim::RegisterHostFunction(u"Twk_TestAdvanceClock", 0, 0,
                                [this](const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data&) {
                                    now_ += 500;
                                    return int16_t{0};
                                });
    SetTimer("1", 0);
    now_ = 10000;
    Arm(0, "Twk_TestAdvanceClock");
    ASSERT_EQ(Passes(0), 1);  // ends at 10500: the next pass is due at 10560
    now_ = 10559;
    EXPECT_EQ(Passes(0), 0);
    now_ = 10560;
    EXPECT_EQ(Passes(0), 1);
}

TEST_F(AlarmTest, ChangesMadeByTheCalculationAreSeenByTheRestOfThePass) {
    // The calculation re-arms its own alarm and sets a longer timer: the disarm that
    // follows overwrites the flag, and the new timer governs this pass's deadline.
    Arm(0, "twk_vc_SetAlarm ( \"1\" ; \"useridle\" ) & twk_vc_SetIdleTimer ( 2 ; \"safeidle\" ) & \"x\"");
    now_ = 20000;
    ASSERT_EQ(Passes(0), 1);
    EXPECT_EQ(Alarm(0), "0");
    now_ = 20119;
    EXPECT_EQ(Passes(0), 0);
    now_ = 20120;
    EXPECT_EQ(Passes(0), 1);
}

// The event pass and nested idle messages.
TEST_F(AlarmTest, SafeIdleCountsAfterItsEventPassSemiSafeIdleBefore) {
    ASSERT_NE(EvalText("twk_vc_SetEventTrigger ( \"1\" ; \"Twk_TestProbe ( twk_vc_GetCounter ( \\\"safeidle\\\" ) )\" )"), "");
    ASSERT_NE(EvalText("twk_vc_SetEventTrigger ( \"1\" ; \"Twk_TestProbe ( twk_vc_GetCounter ( \\\"semisafeidle\\\" ) )\" )"), "");
    ASSERT_EQ(Passes(0), 1);  // runs both rows; the safe count is still 0 then
    EXPECT_EQ(probes_, (std::vector<std::string>{"0", "0"}));
    probes_.clear();
    ASSERT_NE(EvalText("twk_vc_SetEventTrigger ( \"1\" ; \"Twk_TestProbe ( twk_vc_GetCounter ( \\\"semisafeidle\\\" ) )\" )"), "");
    ASSERT_EQ(Passes(1), 1);  // the semi-safe count is already 1 then
    EXPECT_EQ(probes_, std::vector<std::string>{"1"});
}

TEST_F(AlarmTest, NestedIdleOfTheSameHandlerReturnsAtOnce) {
    host_.EnableNestedIdleHook();
    for (uint8_t level : {0, 1, 4}) {
        SCOPED_TRACE(int{level});
        Arm(level, "Twk_HostNestedIdle ( " + std::to_string(level) + " ) & Twk_TestProbe ( \"outer\" )");
        probes_.clear();
        int fills = host_.EnvFills();
        EXPECT_EQ(Passes(level), 1);  // the nested one made none
        EXPECT_EQ(probes_, std::vector<std::string>{"outer"});
        EXPECT_EQ(Alarm(level), "0");
        EXPECT_EQ(host_.EnvFills(), fills + 1);
    }
}

TEST_F(AlarmTest, NestedIdleOfAnotherHandlerMakesItsPassWithoutASecondEventPass) {
    // An event trigger's action sends a semi-safe idle message while the safe handler's
    // event pass runs it, on the first pass after load: the nested handler counts and
    // evaluates its alarm in the host's current context, but runs no trigger pass of its
    // own, so the one-shot row (not yet deleted) runs only once.
    host_.EnableNestedIdleHook();
    host_.SetFileName(u"Sales");
    Arm(1, "Twk_TestProbe ( \"nested alarm in \" & Get ( FileName ) )");
    ASSERT_EQ(EvalText("twk_vc_SetEventTrigger ( \"1\" ; \"Twk_HostNestedIdle ( 1 ) & Twk_TestProbe ( \\\"action\\\" )\" )"), "1");
    int fills = host_.EnvFills();
    int semiSafe = Counter(1);
    ASSERT_EQ(Passes(0), 1);
    EXPECT_EQ(probes_, (std::vector<std::string>{"nested alarm in Sales", "action"}));
    EXPECT_EQ(Counter(1), semiSafe + 1);
    EXPECT_EQ(host_.EnvFills(), fills + 3);  // the row's own environment, the nested call, the event pass
    EXPECT_EQ(EvalText("twk_vc_GetEventTriggerData"), "");
    // Nested from an alarm (after the event pass), the other handler's event pass runs.
    Arm(0, "Twk_HostNestedIdle ( 2 )");
    fills = host_.EnvFills();
    ASSERT_EQ(Passes(0), 1);
    EXPECT_EQ(host_.EnvFills(), fills + 2);
}

TEST_F(AlarmTest, TheListenerIsPolledOnEverySafeAndSemiSafeCallButNeverByUnsafeIdle) {
    const int port = velcast_test::FreePort();
    ASSERT_NE(port, 0);
    ASSERT_EQ(CallText(host_, "twk_vc_SetListeningPort", {Num(std::to_string(port))}), "OK");
    SetTimer("10", 0);
    SetTimer("10", 1);
    ASSERT_EQ(Passes(0), 1);
    ASSERT_EQ(Passes(1), 1);  // both handlers wait from here on
    for (uint8_t level : {0, 3}) {
        SCOPED_TRACE(int{level});
        host_.ClearStarts();
        velcast_test::Client client(port);
        ASSERT_TRUE(client.Send("GET /run?script=Polled HTTP/1.0\r\n"));
        ASSERT_TRUE(client.WaitDelivered());
        ASSERT_EQ(Passes(4), 1);
        EXPECT_TRUE(host_.Starts().empty());
        EXPECT_EQ(Passes(level), 0);
        ASSERT_EQ(host_.Starts().size(), 1u);
        EXPECT_EQ(fmsim::ToUtf8(host_.Starts()[0].script), "Polled");
    }
}

}  // namespace
