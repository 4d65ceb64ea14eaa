// The script start function and the last error, called from calculations in the
// stand-in host.
#include "FMWrapper/FMSim.h"
#include "support/VelcastTest.h"

namespace {

class ScriptStartTest : public velcast_test::InitialisedTest {
protected:
    void SetUp() override {
        InitialisedTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the lines below would go on with a host that failed to initialise.
        if (HasFatalFailure()) return;
        host_.SetFileName(u"Current");
        host_.ClearStarts();
    }
    fmsim::EvalResult Eval(const std::string& calculation) { return host_.Eval(calculation); }
    // Joins both halves in one calculation so that a single comparison covers them: number 1200
    // with text "Velcast is enabled." reads as "1200|Velcast is enabled.".
    std::u16string LastError() { return host_.Eval("twk_vc_LastErrNum & \"|\" & twk_vc_LastErrText").value.text; }
};

TEST_F(ScriptStartTest, ParameterCountChoosesFileParameterAndControl) {
    EXPECT_EQ(Eval("Twk_Velcast ( \"One\" )").code, 0);
    EXPECT_EQ(Eval("Twk_Velcast ( \"Two\" ; \"\" )").code, 0);
    // This call and the next differ only in the type of the third parameter, a number 7 against a
    // text "7"; entries 2 and 3 below tell them apart.
    EXPECT_EQ(Eval("Twk_Velcast ( \"Three\" ; \"Sales\" ; 7 )").code, 0);
    EXPECT_EQ(Eval("Twk_Velcast ( \"Three\" ; \"Sales\" ; \"7\" )").code, 0);
    EXPECT_EQ(Eval("Twk_Velcast ( \"Four\" ; \"Sales\" ; \"p\" ; \"exit\" )").code, 0);
    const auto& starts = host_.Starts();
    // Must be fatal, since the checks below index the list up to entry 4.
    ASSERT_EQ(starts.size(), 5u);
    // One parameter: the calling calculation's own file, pause, no parameter.
    EXPECT_EQ(starts[0].script, u"One");
    EXPECT_EQ(starts[0].file, u"Current");
    EXPECT_EQ(starts[0].control, 3);
    EXPECT_FALSE(starts[0].parameter);
    // Two: the file as given, even empty.
    EXPECT_EQ(starts[1].file, u"");
    EXPECT_FALSE(starts[1].parameter);
    // Three: the parameter keeps its type.
    EXPECT_EQ(starts[2].file, u"Sales");
    ASSERT_TRUE(starts[2].parameter);
    EXPECT_EQ(starts[2].parameter->type, fmx::numberType);
    EXPECT_EQ(starts[2].parameter->text, u"7");
    ASSERT_TRUE(starts[3].parameter);
    EXPECT_EQ(starts[3].parameter->type, fmx::textType);
    EXPECT_EQ(starts[4].control, 1);
    EXPECT_EQ(starts[4].parameter->text, u"p");
}

TEST_F(ScriptStartTest, ControlWordsAreCaseInsensitive) {
    const std::pair<const char*, int> cases[] = {
        {"halt", 0}, {"Halt", 0}, {"EXIT", 1}, {"resume", 2}, {"ReSuMe", 2}, {"pause", 3}, {"PAUSE", 3},
    };
    for (auto [word, control] : cases) {
        SCOPED_TRACE(word);
        // Starts pile up in the host, so they are cleared for each word; entry 0 is then the start
        // of the word under test.
        host_.ClearStarts();
        auto r = Eval(std::string("Twk_Velcast ( \"S\" ; \"F\" ; \"\" ; \"") + word + "\" )");
        EXPECT_EQ(r.code, 0);
        ASSERT_EQ(host_.Starts().size(), 1u);
        EXPECT_EQ(host_.Starts()[0].control, control);
        // An empty text still counts as a parameter, unlike the forms with one or two parameters,
        // which leave it unset.
        EXPECT_EQ(host_.Starts()[0].parameter->text, u"");
    }
}

TEST_F(ScriptStartTest, UnknownControlWordIs1200AndStartsNothing) {
    Eval("twk_vc_ToggleEnable ( 0 )");  // last error 0 with "Velcast is enabled."
    // Case is ignored but spaces are not, and an empty word does not fall back to pause as a
    // left-out one does.
    for (const char* word : {"", "stop", " pause", "pause ", "pau se"}) {
        SCOPED_TRACE(word);
        auto r = Eval(std::string("Twk_Velcast ( \"S\" ; \"F\" ; \"\" ; \"") + word + "\" )");
        EXPECT_EQ(r.code, 1200);
        EXPECT_TRUE(host_.Starts().empty());
        // The refusal writes the number and leaves the text, so 1200 stands beside the text of the
        // earlier toggle call.
        EXPECT_EQ(LastError(), u"1200|Velcast is enabled.");
    }
}

TEST_F(ScriptStartTest, DisabledRefusesEveryStart) {
    ASSERT_EQ(Eval("twk_vc_ToggleEnable ( 1 )").code, 0);
    // The second call also has an unknown control word. Its answer of 1 instead of 1200 shows that
    // the switch is checked before the word.
    for (const char* call : {"Twk_Velcast ( \"S\" )", "Twk_Velcast ( \"S\" ; \"F\" ; 1 ; \"bogus\" )"}) {
        SCOPED_TRACE(call);
        // Another last error first, so that the refusal's own text shows.
        ASSERT_EQ(Eval("twk_vc_ToggleEnable ( \"yes\" )").code, 1218);
        EXPECT_EQ(Eval(call).code, 1);
        EXPECT_EQ(LastError(), u"1|Velcast is disabled.");
    }
    EXPECT_TRUE(host_.Starts().empty());
    ASSERT_EQ(Eval("twk_vc_ToggleEnable ( 0 )").code, 0);
    EXPECT_EQ(Eval("Twk_Velcast ( \"S\" )").code, 0);
    EXPECT_EQ(host_.Starts().size(), 1u);
}

TEST_F(ScriptStartTest, HostAnswerIsTheCodeAndTheLastErrorNumber) {
    // The answer stays in force for later starts until it is set again.
    host_.SetStartAnswer(-5);
    EXPECT_EQ(Eval("Twk_Velcast ( \"S\" ; \"F\" )").code, -5);
    // The host's code passes through unchanged, negative values included. The text is empty
    // because a start writes none and nothing else has written one yet.
    EXPECT_EQ(LastError(), u"-5|");
    host_.SetStartAnswer(100);
    EXPECT_EQ(Eval("Twk_Velcast ( \"S\" ; \"F\" ; 1 ; \"halt\" )").code, 100);
    EXPECT_EQ(Eval("twk_vc_LastErrNum").value.type, fmx::numberType);
    EXPECT_EQ(LastError(), u"100|");
    host_.SetStartAnswer(0);
    // A successful start also writes its number, so 0 replaces the 100 left by the call before.
    EXPECT_EQ(Eval("Twk_Velcast ( \"S\" )").code, 0);
    EXPECT_EQ(LastError(), u"0|");
    EXPECT_EQ(host_.Starts().size(), 3u);
}

TEST_F(ScriptStartTest, LastErrorTextSurvivesLaterStartsAndSuccesses) {
    EXPECT_EQ(LastError(), u"0|");  // nothing written yet
    ASSERT_EQ(Eval("twk_vc_ToggleEnable ( 1 )").code, 0);
    EXPECT_EQ(LastError(), u"0|Velcast is disabled.");
    // A refused toggle writes number and text, and the successful toggle after it replaces both
    // again, with 0 and "Velcast is enabled.".
    ASSERT_EQ(Eval("twk_vc_ToggleEnable ( \"yes\" )").code, 1218);
    ASSERT_EQ(Eval("twk_vc_ToggleEnable ( 0 )").code, 0);
    ASSERT_EQ(Eval("twk_vc_EnableTriggerLog ( 1 )").code, 0);  // a success leaves the last error
    EXPECT_EQ(LastError(), u"0|Velcast is enabled.");
    host_.SetStartAnswer(3);
    Eval("Twk_Velcast ( \"S\" )");
    EXPECT_EQ(LastError(), u"3|Velcast is enabled.");
}

// Initialise and shutdown leave the last error as it was.
TEST_F(ScriptStartTest, LastErrorOutlivesInitialiseAndShutdown) {
    // Leaves a last error that differs from the initial "0|", so a reset by either of the two
    // messages below would show.
    Eval("twk_vc_ToggleEnable ( \"x\" )");
    ASSERT_TRUE(host_.Shutdown());
    InitOk();
    EXPECT_EQ(LastError(), u"1218|Boolean value expected");
}

}  // namespace
