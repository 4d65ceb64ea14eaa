// The idle timer, counter, idle mode and clock functions: conversions between seconds
// and ticks, the handler words, the negative test, their errors, and what the
// initialise message resets.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MacSim.h"
#include "support/CallFunction.h"
#include "support/VelcastTest.h"

namespace {

using velcast_test::CallFunction;
using velcast_test::CallText;
using velcast_test::ExpectUntouched;
using velcast_test::Num;

// Goes with error 1224, the same number the alarm functions use for a wrong level word. Only the
// text tells the two apart, so the tests compare it in full.
const char* const kHandlerError = "Invalid idle mode specified. Valid idle modes are safeIdle/semiSafeIdle/unsafeIdle.";

// Runs the plug-in on a tick count the test controls. Time stands still unless a test changes
// now_, so whether an idle call is a pass depends on the timers and not on how fast the test runs.
class IdleTimersTest : public velcast_test::BundleTest {
protected:
    void SetUp() override {
        BundleTest::SetUp();
        // Set before InitOk, so that the initialise already runs on the test's clock and no real
        // tick count gets mixed in.
        macsim::SetTickClock([this] { return now_; });
        InitOk();
    }
    // The clock function holds a pointer to this fixture, so it has to be removed before the
    // fixture is destroyed.
    void TearDown() override { macsim::SetTickClock({}); }
    std::string Timer(const std::string& word) { return CallText(host_, "twk_vc_GetIdleTimer", {word}); }
    std::string Counter(const std::string& word) { return CallText(host_, "twk_vc_GetCounter", {word}); }
    // The three timers: safe, semi-safe, unsafe; then the no-parameter reading.
    std::vector<std::string> Timers() {
        // The fourth value comes from the semi-safe timer: with the timers at 3, 4 and 0.5 the
        // reading without a parameter is 4.
        return {Timer("safeidle"), Timer("semisafeidle"), Timer("unsafeidle"), CallText(host_, "twk_vc_GetIdleTimer")};
    }
    std::string ErrNum() { return CallText(host_, "twk_vc_LastErrNum"); }
    std::string ErrText() { return CallText(host_, "twk_vc_LastErrText"); }

    // In ticks, sixty to the second. The clock function reads it on each call, so assigning a new
    // value takes effect at once.
    uint32_t now_ = 1000;
};

TEST_F(IdleTimersTest, TimersReadOneSecondAfterInitialise) {
    EXPECT_EQ(Timers(), (std::vector<std::string>{"1", "1", "1", "1"}));
}

TEST_F(IdleTimersTest, OneParameterSetsTheSafeAndSemiSafeTimers) {
    ExpectUntouched(host_, "twk_vc_SetIdleTimer", {Num("2")}, 0);
    // The unsafe timer keeps its one second; it changes only when it is named.
    EXPECT_EQ(Timers(), (std::vector<std::string>{"2", "2", "1", "2"}));
}

TEST_F(IdleTimersTest, WordSelectsOneHandlerWhateverItsCase) {
    EXPECT_EQ(CallFunction(host_, "twk_vc_SetIdleTimer", {Num("0.5"), "UnsafeIdle"}).code, 0);
    EXPECT_EQ(Timers(), (std::vector<std::string>{"1", "1", "0.5", "1"}));
    EXPECT_EQ(CallFunction(host_, "twk_vc_SetIdleTimer", {Num("3"), "SAFEIDLE"}).code, 0);
    EXPECT_EQ(CallFunction(host_, "twk_vc_SetIdleTimer", {Num("4"), "semiSafeIdle"}).code, 0);
    EXPECT_EQ(Timers(), (std::vector<std::string>{"3", "4", "0.5", "4"}));
}

TEST_F(IdleTimersTest, SecondsAndTicksConvertAtSixtyTicksASecond) {
    // seconds given -> what the timer reads back (whole ticks, 3 decimal digits)
    const std::pair<const char*, const char*> cases[] = {
        {"1", "1"},         {"0.5", "0.5"},    {"1.5", "1.5"}, {"0.0167", "0.017"},  // 1 tick
        {"0", "0"},         {"0.01", "0"},     {"2.5", "2.5"}, {"0.1", "0.1"},       // 6 ticks
        {"1000", "1000"},   {"0.02", "0.017"},                                       // 1.2 ticks: 1
    };
    for (const auto& [seconds, reads] : cases) {
        SCOPED_TRACE(seconds);
        ASSERT_EQ(CallFunction(host_, "twk_vc_SetIdleTimer", {Num(seconds), "safeidle"}).code, 0);
        EXPECT_EQ(Timer("safeidle"), reads);
    }
    // A text that reads as a number is taken as that number.
    ASSERT_EQ(CallFunction(host_, "twk_vc_SetIdleTimer", {"2", "safeidle"}).code, 0);
    EXPECT_EQ(Timer("safeidle"), "2");
}

TEST_F(IdleTimersTest, NegativeSecondsAreRefusedBeforeTheWordIsLookedAt) {
    ASSERT_EQ(CallFunction(host_, "twk_vc_SetIdleTimer", {Num("-1"), "nothing"}).code, 14);  // not 1224
    // Puts a known error in place. The refusals below answer 14 without recording it, so the last
    // error must still be 1218 at the end.
    ASSERT_EQ(CallFunction(host_, "twk_vc_SetAlarm", {"bad"}).code, 1218);
    // -0.001 seconds is -0.06 ticks, which would be cut to 0, so the sign has to be tested on the
    // seconds before they are converted.
    for (std::vector<velcast_test::Arg> args :
         {std::vector<velcast_test::Arg>{Num("-1")}, std::vector<velcast_test::Arg>{Num("-0.001"), "unsafeidle"},
          std::vector<velcast_test::Arg>{Num("-1"), "no such handler"}}) {
        ExpectUntouched(host_, "twk_vc_SetIdleTimer", args, 14);
    }
    EXPECT_EQ(Timers(), (std::vector<std::string>{"1", "1", "1", "1"}));
    EXPECT_EQ(ErrNum(), "1218");
}

TEST_F(IdleTimersTest, AWordThatNamesNoHandlerIsRefused) {
    for (const char* word : {"semi safe idle", "", " safeidle", "useridle", "idle"}) {
        SCOPED_TRACE(std::string("word '") + word + "'");
        const std::vector<std::pair<const char*, std::vector<velcast_test::Arg>>> calls = {
            {"twk_vc_SetIdleTimer", {Num("5"), word}},
            {"twk_vc_GetIdleTimer", {word}},
            {"twk_vc_GetCounter", {word}},
        };
        for (const auto& [name, args] : calls) {
            SCOPED_TRACE(name);
            ASSERT_EQ(CallFunction(host_, "twk_vc_SetAlarm", {"1"}).code, 0);
            // All three functions refuse the word with the same code, record the error and leave
            // the result alone, whether they set or read.
            ExpectUntouched(host_, name, args, 1224);
            EXPECT_EQ(ErrNum(), "1224");
            EXPECT_EQ(ErrText(), kHandlerError);
        }
    }
    EXPECT_EQ(Timers(), (std::vector<std::string>{"1", "1", "1", "1"}));
}

TEST_F(IdleTimersTest, CountersCountEachHandlersOwnPasses) {
    EXPECT_EQ(Counter("safeidle"), "0");
    EXPECT_EQ(Counter("semisafeidle"), "0");
    EXPECT_EQ(Counter("unsafeidle"), "0");
    // With the clock standing still, a timer of 0 lets each of the three calls at level 4 count as
    // a pass. At one second only the first would.
    ASSERT_EQ(CallFunction(host_, "twk_vc_SetIdleTimer", {Num("0"), "unsafeidle"}).code, 0);
    ASSERT_TRUE(host_.Idle(0));
    ASSERT_TRUE(host_.Idle(4));
    ASSERT_TRUE(host_.Idle(4));
    ASSERT_TRUE(host_.Idle(4));
    ASSERT_TRUE(host_.Idle(2));
    EXPECT_EQ(Counter("SafeIdle"), "1");
    // The single call at host level 2 is counted here and nowhere else, so that level goes to the
    // semi-safe handler.
    EXPECT_EQ(Counter("SEMISAFEIDLE"), "1");
    EXPECT_EQ(Counter("unsafeIdle"), "3");
}

TEST_F(IdleTimersTest, IdleModeNamesTheSafeOrSemiSafeHandlerEnteredLast) {
    EXPECT_EQ(CallText(host_, "twk_vc_GetIdleMode"), "");
    ASSERT_TRUE(host_.Idle(4));
    // Still empty: a call to the unsafe handler does not touch the mode. The last check repeats
    // this with a mode already set.
    EXPECT_EQ(CallText(host_, "twk_vc_GetIdleMode"), "");
    ASSERT_TRUE(host_.Idle(0));
    EXPECT_EQ(CallText(host_, "twk_vc_GetIdleMode"), "safeIdle");
    ASSERT_TRUE(host_.Idle(3));  // its first call, a pass
    EXPECT_EQ(CallText(host_, "twk_vc_GetIdleMode"), "semiSafeIdle");
    ASSERT_TRUE(host_.Idle(0));  // waiting: the mode is set all the same
    EXPECT_EQ(CallText(host_, "twk_vc_GetIdleMode"), "safeIdle");
    ASSERT_TRUE(host_.Idle(4));
    EXPECT_EQ(CallText(host_, "twk_vc_GetIdleMode"), "safeIdle");
}

TEST_F(IdleTimersTest, SecondsAreTicksOverSixtyToSixteenDigits) {
    // Up to sixteen decimals with trailing zeros dropped: 100 ticks give 1.6666666666666667 and 90
    // give 1.5. Read as a signed 32-bit number, the last two counts would come out negative.
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "0"},
        {60, "1"},
        {90, "1.5"},
        {100, "1.6666666666666667"},
        {1, "0.0166666666666667"},
        // Past 2^31 ticks the count is still read as a positive number.
        {2147483648u, "35791394.1333333333333333"},
        {4294967295u, "71582788.25"},
    };
    for (const auto& [ticks, seconds] : cases) {
        SCOPED_TRACE(ticks);
        now_ = ticks;
        EXPECT_EQ(CallText(host_, "twk_vc_GetSeconds"), seconds);
    }
}

TEST_F(IdleTimersTest, InitialiseResetsTheTimersButNotTheCountersOrTheMode) {
    ASSERT_EQ(CallFunction(host_, "twk_vc_SetIdleTimer", {Num("7")}).code, 0);
    // The one-parameter form leaves the unsafe timer alone, so it needs its own call. All three
    // then differ from one second and the reset can be seen on each.
    ASSERT_EQ(CallFunction(host_, "twk_vc_SetIdleTimer", {Num("7"), "unsafeidle"}).code, 0);
    ASSERT_TRUE(host_.Idle(0));
    ASSERT_TRUE(host_.Shutdown());
    InitOk();
    EXPECT_EQ(Timers(), (std::vector<std::string>{"1", "1", "1", "1"}));
    // The one safe pass from before the shutdown is still counted, and the mode it set is still
    // reported, so code that needs a fresh count cannot get it by initialising again.
    EXPECT_EQ(Counter("safeidle"), "1");
    EXPECT_EQ(CallText(host_, "twk_vc_GetIdleMode"), "safeIdle");
}

}  // namespace
