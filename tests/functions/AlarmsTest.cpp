// The alarm and trigger-evaluation functions: level words, the paired levels 0 and 1,
// the flag test, their errors and what they leave untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CallFunction.h"
#include "support/VelcastTest.h"

namespace {

using velcast_test::CallFunction;
using velcast_test::CallText;
using velcast_test::ExpectUntouched;
using velcast_test::kUntouched;

// Compared whole with what twk_vc_LastErrText answers after error 1224. The message spells the
// words in mixed case while kLevels holds them in lower case, so neither can be built from the
// other.
const char* const kLevelError =
    "Invalid idle mode specified. Valid idle modes are userIdle/userNotIdle/scriptPaused/scriptRunning/unsafe";

// The five level words as the functions store them.
const std::vector<std::string> kLevels = {"useridle", "usernotidle", "scriptpaused", "scriptrunning", "unsafe"};

// The helpers see the stored alarms and calculations only through the plug-in's own functions, so
// each check passes through the same level lookup the calls under test use.
class AlarmsTest : public velcast_test::InitialisedTest {
protected:
    std::string Alarm(const std::string& level) { return CallText(host_, "twk_vc_GetAlarm", {level}); }
    std::string Eval(const std::string& level) { return CallText(host_, "twk_vc_GetTriggerEval", {level}); }
    std::string ErrNum() { return CallText(host_, "twk_vc_LastErrNum"); }
    std::string ErrText() { return CallText(host_, "twk_vc_LastErrText"); }
    // Reads in the order of kLevels, so position 0 is useridle and position 4 is unsafe. The
    // expected vectors in the tests are compared by position and depend on that order.
    std::vector<std::string> AllAlarms() {
        std::vector<std::string> v;
        for (const std::string& l : kLevels) v.push_back(Alarm(l));
        return v;
    }
    std::vector<std::string> AllEvals() {
        std::vector<std::string> v;
        for (const std::string& l : kLevels) v.push_back(Eval(l));
        return v;
    }
};

// A level nobody has set reads as empty text, not "0". Later tests rely on this to tell an
// untouched level from one that was set to 0.
TEST_F(AlarmsTest, EverythingIsEmptyAfterInitialise) {
    auto alarm = CallFunction(host_, "twk_vc_GetAlarm");
    EXPECT_EQ(alarm.code, 0);
    EXPECT_EQ(alarm.text(), "");
    auto eval = CallFunction(host_, "twk_vc_GetTriggerEval");
    EXPECT_EQ(eval.code, 0);
    EXPECT_EQ(eval.text(), "");
    EXPECT_EQ(AllAlarms(), std::vector<std::string>(5, ""));
    EXPECT_EQ(AllEvals(), std::vector<std::string>(5, ""));
}

TEST_F(AlarmsTest, OneParameterFormsWriteLevelsZeroAndOne) {
    EXPECT_EQ(CallFunction(host_, "twk_vc_SetAlarm", {"1"}).code, 0);
    EXPECT_EQ(AllAlarms(), (std::vector<std::string>{"1", "1", "", "", ""}));
    // Levels 0 and 1 hold the same value here, so this read cannot yet show which one it uses. The
    // writes to usernotidle alone, further down, separate them.
    EXPECT_EQ(CallText(host_, "twk_vc_GetAlarm"), "1");

    EXPECT_EQ(CallFunction(host_, "twk_vc_SetTriggerEval", {"1 + 1"}).code, 0);
    EXPECT_EQ(AllEvals(), (std::vector<std::string>{"1 + 1", "1 + 1", "", "", ""}));
    EXPECT_EQ(CallText(host_, "twk_vc_GetTriggerEval"), "1 + 1");

    // The no-parameter reads are level 1's.
    EXPECT_EQ(CallFunction(host_, "twk_vc_SetAlarm", {"0", "usernotidle"}).code, 0);
    EXPECT_EQ(CallFunction(host_, "twk_vc_SetTriggerEval", {"level one", "usernotidle"}).code, 0);
    EXPECT_EQ(CallText(host_, "twk_vc_GetAlarm"), "0");
    EXPECT_EQ(CallText(host_, "twk_vc_GetTriggerEval"), "level one");
    // Level 0 keeps the "1" from the one-parameter call, so a call that names usernotidle writes
    // that level alone and not the pair.
    EXPECT_EQ(Alarm("useridle"), "1");
}

TEST_F(AlarmsTest, EachWordSelectsItsOwnLevelWhateverItsCase) {
    struct Case {
        const char* word;
        int level;
    };
    const Case cases[] = {{"useridle", 0}, {"USERIDLE", 0},      {"UserNotIdle", 1},  {"scriptPaused", 2},
                          {"SCRIPTRUNNING", 3}, {"scriptrunning", 3}, {"Unsafe", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // Reset every level, then set the one the word names.
        for (const std::string& l : kLevels) {
            // Writes "0" rather than relying on unset levels, so every alarm has a known value
            // before the case and the expected vector can start as five "0" entries.
            ASSERT_EQ(CallFunction(host_, "twk_vc_SetAlarm", {"0", l}).code, 0);
            ASSERT_EQ(CallFunction(host_, "twk_vc_SetTriggerEval", {"", l}).code, 0);
        }
        // The text carries the word as spelled, so "USERIDLE" after "useridle" stores a different
        // calculation although both name level 0. A value left by the earlier case could not pass
        // for the new one.
        std::string calculation = std::string("calc of ") + c.word;
        EXPECT_EQ(CallFunction(host_, "twk_vc_SetAlarm", {"1", c.word}).code, 0);
        EXPECT_EQ(CallFunction(host_, "twk_vc_SetTriggerEval", {calculation, c.word}).code, 0);
        std::vector<std::string> alarms(5, "0"), evals(5, "");
        // For "scriptPaused", level 2, the alarms become 0, 0, 1, 0, 0 and only the third
        // calculation is filled. A write to a second level would show as a difference.
        alarms[c.level] = "1";
        evals[c.level] = calculation;
        EXPECT_EQ(AllAlarms(), alarms);
        EXPECT_EQ(AllEvals(), evals);
        // AllAlarms and AllEvals ask with lower-case words only; these two reads use the spelling
        // of the case, so the get functions must ignore case as well.
        EXPECT_EQ(CallText(host_, "twk_vc_GetAlarm", {c.word}), "1");
        EXPECT_EQ(CallText(host_, "twk_vc_GetTriggerEval", {c.word}), calculation);
    }
}

TEST_F(AlarmsTest, EmptyCalculationRemovesALevelsCalculation) {
    // Gives the level a calculation first, so that the empty read at the end comes from the
    // removal and not from a level that was never set.
    ASSERT_EQ(CallFunction(host_, "twk_vc_SetTriggerEval", {"1", "unsafe"}).code, 0);
    ASSERT_EQ(CallFunction(host_, "twk_vc_SetTriggerEval", {"", "unsafe"}).code, 0);
    EXPECT_EQ(Eval("unsafe"), "");
}

TEST_F(AlarmsTest, AFlagOtherThanOneOrZeroIsRefused) {
    ASSERT_EQ(CallFunction(host_, "twk_vc_SetAlarm", {"1", "scriptpaused"}).code, 0);
    // The flag is matched as exact text: " 1", "1 " and "01" would all read as the number 1, yet
    // they are refused along with the empty text.
    for (const char* flag : {"yes", "2", " 1", "1 ", "", "true", "01"}) {
        SCOPED_TRACE(std::string("flag '") + flag + "'");
        // Three forms for each flag: alone, with a valid word, and with a word that names no
        // level. The last must also answer 1218 and not 1224, so the flag is tested before the
        // word.
        for (std::vector<velcast_test::Arg> args : {std::vector<velcast_test::Arg>{flag},
                                                    std::vector<velcast_test::Arg>{flag, "scriptpaused"},
                                                    std::vector<velcast_test::Arg>{flag, "no such level"}}) {
            ExpectUntouched(host_, "twk_vc_SetAlarm", args, 1218);
            EXPECT_EQ(ErrNum(), "1218");
            EXPECT_EQ(ErrText(), "Boolean value expected");
        }
        // Only the alarm set before the loop is there. Levels 0 and 1 stay empty, so the refused
        // one-parameter form did not write its pair either.
        EXPECT_EQ(AllAlarms(), (std::vector<std::string>{"", "", "1", "", ""}));
    }
}

TEST_F(AlarmsTest, AWordThatNamesNoLevelIsRefusedByAllFour) {
    ASSERT_EQ(CallFunction(host_, "twk_vc_SetAlarm", {"1"}).code, 0);
    ASSERT_EQ(CallFunction(host_, "twk_vc_SetTriggerEval", {"kept"}).code, 0);
    // Words are matched whole apart from case: spaces are not trimmed, an empty word is not the
    // same as leaving the parameter out, and safeidle belongs to the idle timer functions, not to
    // these.
    for (const char* word : {"script running", "idle", " useridle", "useridle ", "", "safeidle"}) {
        SCOPED_TRACE(std::string("word '") + word + "'");
        const std::vector<std::pair<const char*, std::vector<velcast_test::Arg>>> calls = {
            {"twk_vc_SetAlarm", {"0", word}},
            {"twk_vc_SetTriggerEval", {"changed", word}},
            {"twk_vc_GetAlarm", {word}},
            {"twk_vc_GetTriggerEval", {word}},
        };
        for (const auto& [name, args] : calls) {
            SCOPED_TRACE(name);
            // A valid call between the refused ones. It writes level 4, which is why the alarms
            // expected after the inner loop end in "1".
            ASSERT_EQ(CallFunction(host_, "twk_vc_SetAlarm", {"1", "unsafe"}).code, 0);
            ExpectUntouched(host_, name, args, 1224);
            EXPECT_EQ(ErrNum(), "1224");
            EXPECT_EQ(ErrText(), kLevelError);
        }
        EXPECT_EQ(AllAlarms(), (std::vector<std::string>{"1", "1", "", "", "1"}));
        EXPECT_EQ(AllEvals(), (std::vector<std::string>{"kept", "kept", "", "", ""}));
    }
}

TEST_F(AlarmsTest, SuccessLeavesTheLastErrorInPlace) {
    // The error has to come first: the four successful calls that follow would each have a chance
    // to clear it, and both the number and the text must still be there afterwards.
    ASSERT_EQ(CallFunction(host_, "twk_vc_SetAlarm", {"maybe"}).code, 1218);
    EXPECT_EQ(CallFunction(host_, "twk_vc_SetAlarm", {"1", "unsafe"}).code, 0);
    EXPECT_EQ(CallFunction(host_, "twk_vc_SetTriggerEval", {"x"}).code, 0);
    EXPECT_EQ(CallFunction(host_, "twk_vc_GetAlarm", {"unsafe"}).code, 0);
    EXPECT_EQ(CallFunction(host_, "twk_vc_GetTriggerEval").code, 0);
    EXPECT_EQ(ErrNum(), "1218");
    EXPECT_EQ(ErrText(), "Boolean value expected");
}

TEST_F(AlarmsTest, SetFunctionsLeaveTheResultAlone) {
    // A set function reports through its code only, so the value placed in the result before the
    // call must come back as it was.
    EXPECT_EQ(CallFunction(host_, "twk_vc_SetAlarm", {"1"}).text(), kUntouched);
    EXPECT_EQ(CallFunction(host_, "twk_vc_SetTriggerEval", {"1", "scriptrunning"}).text(), kUntouched);
}

TEST_F(AlarmsTest, ValuesSurviveAShutdownAndANewInitialise) {
    ASSERT_EQ(CallFunction(host_, "twk_vc_SetAlarm", {"1", "scriptrunning"}).code, 0);
    ASSERT_EQ(CallFunction(host_, "twk_vc_SetTriggerEval", {"kept", "scriptrunning"}).code, 0);
    // The values are read only after a full shutdown and a second initialise, so initialise must
    // not reset alarms or calculations. The idle timers behave differently and go back to one
    // second.
    ASSERT_TRUE(host_.Shutdown());
    InitOk();
    EXPECT_EQ(Alarm("scriptrunning"), "1");
    EXPECT_EQ(Eval("scriptrunning"), "kept");
}

}  // namespace
