// The enable switch, the trigger log switch and the registered version answers,
// called from calculations in the stand-in host.
#include "FMWrapper/FMSim.h"
#include "support/VelcastTest.h"

namespace {

// Checks the two switches and the version answers by evaluating calculations and reading the last
// error afterwards. Whether the enable switch took effect is judged by its result: a start is
// tried and the host's list of starts is examined. That trial start changes the last error number
// itself, so the tests read the last error before they probe.
class SwitchesTest : public velcast_test::InitialisedTest {
protected:
    fmsim::EvalResult Eval(const std::string& calculation) { return host_.Eval(calculation); }
    std::u16string LastError() { return host_.Eval("twk_vc_LastErrNum & \"|\" & twk_vc_LastErrText").value.text; }
    bool StartsRefused() {
        // Earlier starts must go first, or an old entry would make a refused start look accepted.
        host_.ClearStarts();
        Eval("Twk_Velcast ( \"S\" ; \"F\" )");
        return host_.Starts().empty();
    }
};

TEST_F(SwitchesTest, ToggleEnableOneDisablesZeroEnables) {
    for (int round = 0; round < 2; ++round) {  // switching the same way twice is harmless
        auto r = Eval("twk_vc_ToggleEnable ( 1 )");
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.value.text, u"");
        EXPECT_EQ(LastError(), u"0|Velcast is disabled.");
        EXPECT_TRUE(StartsRefused());
    }
    for (int round = 0; round < 2; ++round) {
        // The text "0" works like a number 0, since the value is judged by its characters.
        EXPECT_EQ(Eval("twk_vc_ToggleEnable ( \"0\" )").code, 0);
        EXPECT_EQ(LastError(), u"0|Velcast is enabled.");
        EXPECT_FALSE(StartsRefused());
    }
}

TEST_F(SwitchesTest, OnlyExactlyOneOrZeroIsABoolean) {
    // The comparison is neither numeric nor trimmed: "1.0" and "01" equal one as numbers, yet both
    // are refused, as is an empty text.
    for (const char* word : {"\"true\"", "\"01\"", "\"\"", "\" 1\"", "\"1 \"", "2", "\"1.0\""}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(Eval(std::string("twk_vc_ToggleEnable ( ") + word + " )").code, 1218);
        EXPECT_EQ(LastError(), u"1218|Boolean value expected");
        EXPECT_FALSE(StartsRefused());  // still enabled
        Eval("Twk_Velcast ( \"S\" )");    // a start replaces the number only
        // The start above has set the number to 0, so the 1218 read next must come from this call
        // and not from the refused toggle.
        EXPECT_EQ(Eval(std::string("twk_vc_EnableTriggerLog ( ") + word + " )").code, 1218);
        EXPECT_EQ(LastError(), u"1218|Boolean value expected");
    }
    // Repeats the refusal from the disabled side; a bad value must keep the current state, not
    // fall back to enabled.
    ASSERT_EQ(Eval("twk_vc_ToggleEnable ( 1 )").code, 0);
    EXPECT_EQ(Eval("twk_vc_ToggleEnable ( \"off\" )").code, 1218);
    EXPECT_TRUE(StartsRefused());  // still disabled
}

TEST_F(SwitchesTest, TriggerLogSwitchLeavesTheLastError) {
    Eval("twk_vc_ToggleEnable ( \"no\" )");
    EXPECT_EQ(Eval("twk_vc_EnableTriggerLog ( 1 )").code, 0);
    EXPECT_EQ(Eval("twk_vc_EnableTriggerLog ( 0 )").code, 0);
    EXPECT_EQ(LastError(), u"1218|Boolean value expected");
}

TEST_F(SwitchesTest, VersionAnswers) {
    // Selectors 0 to 4 have an answer, and a text "4" selects the same one as the number. Values
    // outside that range, such as -1 or 5, give an empty text with code 0, not an error.
    const std::pair<const char*, const char16_t*> cases[] = {
        {"\"\"", u"Tarnwick Velcast"}, {"0", u"4.0.0.1"}, {"1", u"4"}, {"2", u"0"}, {"3", u"0"},
        {"4", u"1"}, {"\"4\"", u"1"}, {"-1", u""}, {"5", u""}, {"9", u""}, {"100", u""},
    };
    for (auto [selector, answer] : cases) {
        SCOPED_TRACE(selector);
        auto r = Eval(std::string("twk_vc_Version ( ") + selector + " )");
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.value.type, fmx::textType);
        EXPECT_EQ(r.value.text, answer);
    }
    auto r = Eval("twk_vc_VersionAutoUpdate");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.value.type, fmx::textType);
    EXPECT_EQ(r.value.text, u"4001");
    EXPECT_EQ(LastError(), u"0|");
}

}  // namespace
