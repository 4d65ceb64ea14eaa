// The host callbacks: script starts are recorded (never run) and answered with the code a
// test sets; environments are filled with a copy of the current file and front window.
#include "FMWrapper/FMWrapper.h"
#include "FixtureBundle.h"
#include "core/ExternCallRecord.h"

using velcast_test::FixtureTest;

namespace {

// Exercises the host's two callbacks by three roads: messages that make the fixture bundle call
// them, direct calls through the pointers in the call record, and calculations that reach the
// bundle's functions. The outcome is read from the host's list of starts, its count of environment
// fills and the fixture's own log of messages. Texts, data and environments made for direct calls
// belong to the test, which deletes them at the end. The error object here is shared by the
// wrapper calls that need one.
fmx::SdkError gErr;
fmx::SdkError* Err() {
    // Refilled on each call, so a code left by one wrapper call does not reach the next. The
    // pointer refers to the same object each time.
    gErr = {1, 0};
    return &gErr;
}

// The record holds the callback as an integer, so it is cast back to a function pointer here. The
// compiler cannot check that the signature matches.
StartScriptCallback StartOf(host::Host& h) { return reinterpret_cast<StartScriptCallback>(h.Record().startScriptCallback); }
CurrentEnvCallback EnvOf(host::Host& h) { return reinterpret_cast<CurrentEnvCallback>(h.Record().currentEnvCallback); }

}  // namespace

TEST_F(FixtureTest, IdleStartsScriptsWithEachKindOfParameter) {
    ASSERT_TRUE(host_.Init(53));
    // The fixture uses the level as the control value and picks the parameter by it: none for 0,
    // then a text, a number and a timestamp.
    for (uint8_t level = 0; level < 4; ++level) ASSERT_TRUE(host_.Idle(level));
    const auto& starts = host_.Starts();
    ASSERT_EQ(starts.size(), 4u);
    for (uint8_t level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(starts[level].file, u"Fixture");
        EXPECT_EQ(starts[level].script, u"Idle");
        EXPECT_EQ(starts[level].control, level);
    }
    EXPECT_FALSE(starts[0].parameter.has_value());
    ASSERT_TRUE(starts[1].parameter && starts[2].parameter && starts[3].parameter);
    EXPECT_EQ(starts[1].parameter->type, fmx::textType);
    // The pilcrow, quotes and backslash have special meaning in calculations, but a parameter
    // passed as data must arrive with them unchanged.
    EXPECT_EQ(starts[1].parameter->text, u"level \u00B6 \"quoted\" \\ 1");
    EXPECT_EQ(starts[2].parameter->type, fmx::numberType);
    EXPECT_EQ(starts[2].parameter->text, u"-1.5");
    EXPECT_EQ(starts[3].parameter->type, fmx::timeStampType);
    EXPECT_EQ(starts[3].parameter->text, u"1/2/2024 3:04:05");
    EXPECT_EQ(host_.EnvFills(), 4);  // each idle filled the bundle's environment once
    host_.ClearStarts();
    EXPECT_TRUE(host_.Starts().empty());
}

TEST_F(FixtureTest, StartCallbackAnswersTheCodeSetAndTellsTheListenerAtOnce) {
    std::vector<std::u16string> heard;
    host_.OnStart([&](const host::ScriptStart& s) { heard.push_back(s.script); });
    fmx::Text* file = fmsim::NewText(u"File");
    fmx::Text* script = fmsim::NewText(u"Script");
    fmx::Data* parameter = fmsim::NewNumberData("7");
    // No answer has been set yet, so this also checks that the default is 0.
    EXPECT_EQ(StartOf(host_)(file, script, 2, parameter), 0);
    host_.SetStartAnswer(-3);
    EXPECT_EQ(StartOf(host_)(file, script, 3, nullptr), -3);
    // The listener hears of both starts, including the one answered with -3.
    EXPECT_EQ(heard.size(), 2u);
    ASSERT_EQ(host_.Starts().size(), 2u);
    EXPECT_EQ(host_.Starts()[0].control, 2);
    EXPECT_EQ(host_.Starts()[0].parameter->type, fmx::numberType);
    EXPECT_EQ(host_.Starts()[0].parameter->text, u"7");
    // A null parameter pointer is recorded as no parameter, not as an empty one.
    EXPECT_FALSE(host_.Starts()[1].parameter.has_value());
    fmsim::DeleteData(parameter);
    fmsim::DeleteText(script);
    fmsim::DeleteText(file);
}

// Each environment keeps the context it was filled with; one never filled has none.
TEST_F(FixtureTest, EnvCallbackFillsACopyOfTheCurrentContext) {
    host_.SetFileName(u"Invoices");
    host_.Window().windowName = u"Invoices - List";
    host_.Window().windowWidth = 800;
    host_.Window().windowZoomLevel = u"150";
    host_.Window().windowMode = 4;
    fmx::ExprEnv* first = fmsim::NewEnv();
    fmx::ExprEnv* second = fmsim::NewEnv();
    fmx::ExprEnv* never = fmsim::NewEnv();
    EXPECT_EQ(EnvOf(host_)(first), 0);
    // Changed between the two fills: if the first environment referred to the window instead of
    // copying it, its name would now read "Other" too.
    host_.Window().windowName = u"Other";
    EXPECT_EQ(EnvOf(host_)(second), 0);
    EXPECT_EQ(host_.EnvFills(), 2);
    const fmsim::EnvContext* a = fmsim::EnvContextOf(first);
    const fmsim::EnvContext* b = fmsim::EnvContextOf(second);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->fileName, u"Invoices");
    EXPECT_EQ(a->windowName, u"Invoices - List");
    EXPECT_EQ(a->windowWidth, 800);
    EXPECT_EQ(a->windowZoomLevel, u"150");
    EXPECT_EQ(a->windowMode, 4);
    EXPECT_EQ(b->windowName, u"Other");
    EXPECT_EQ(fmsim::EnvContextOf(never), nullptr);
    EXPECT_EQ(host_.Context().windowName, u"Other");
    fmsim::DeleteEnv(never);
    fmsim::DeleteEnv(second);
    fmsim::DeleteEnv(first);
}

// A message sent from inside another gets the same record; the outer message's fields are
// back when the nested one returns.
TEST_F(FixtureTest, NestedMessageLeavesTheOuterRecordIntact) {
    bool nestedSent = false;
    host_.OnStart([&](const host::ScriptStart&) {
        // The nested idle starts a script as well and so calls this listener again; without the
        // flag, set before the message is sent, the two would call each other without end.
        if (nestedSent) return;
        nestedSent = true;
        EXPECT_TRUE(host_.Idle(2));
        // The nested message put 2 in this field, so reading 1 shows that the outer values were
        // restored.
        EXPECT_EQ(host_.Record().param1, 1);
        EXPECT_EQ(host_.Record().messageCode, host::kIdleMessage);
    });
    ASSERT_TRUE(host_.Idle(1));
    EXPECT_TRUE(nestedSent);
    EXPECT_EQ(Log(), "d1,d2,g200");
}

TEST_F(FixtureTest, NestedIdleHookSendsAnIdleMessage) {
    host_.EnableNestedIdleHook();
    // The lookup ignores case: the same function is called as Twk_HostNestedIdle in a calculation
    // further down.
    const fmsim::RegisteredFunction* hook = fmsim::FindFunction(u"twk_hostnestedidle");
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(hook->minParameters, 1);
    EXPECT_EQ(hook->maxParameters, 1);
    fmx::DataVect* parameters = FM_DataVect_Constructor1(Err());
    fmx::Data* level = fmsim::NewNumberData("3");
    FM_DataVect_PushBack(parameters, level, Err());
    fmx::Data* result = fmsim::NewTextData(u"");
    fmx::ExprEnv* env = fmsim::NewEnv();
    // Calls the handler directly, bypassing the calculation engine; the number 3 becomes the level
    // of the idle message, logged as d3.
    EXPECT_EQ(hook->hostHandler(*env, *parameters, *result), 0);
    EXPECT_EQ(Log(), "d3,g200");
    fmsim::DeleteEnv(env);
    fmsim::DeleteData(result);
    fmsim::DeleteData(level);
    FM_DataVect_Delete(parameters, Err());
}

TEST_F(FixtureTest, BundleFunctionsAreRegisteredUntilShutdown) {
    ASSERT_TRUE(host_.Init(53));
    EXPECT_NE(fmsim::FindFunction(u"FIXTURE_START"), nullptr);
    EXPECT_NE(fmsim::FindFunction(u"Fixture_Log"), nullptr);
    ASSERT_TRUE(host_.Shutdown());
    EXPECT_EQ(fmsim::FindFunction(u"Fixture_Start"), nullptr);
}

// The road through the calculation engine: calls of the bundle's functions by name read the
// record outside any message, and the Get queries see the filled environment.
TEST_F(FixtureTest, CalculationsReachTheBundleAndTheContext) {
    ASSERT_TRUE(host_.Init(53));
    host_.SetStartAnswer(5);
    // The fixture's function takes the file first and the script second, the reverse of
    // Twk_Velcast. Its result is the host's answer as text, here "5".
    fmsim::EvalResult r = host_.Eval(R"(Fixture_Start ( "F" ; "S" ; 1 ; "p" ))");
    EXPECT_EQ(r.value.text, u"5");
    ASSERT_EQ(host_.Starts().size(), 1u);
    EXPECT_EQ(host_.Starts()[0].file, u"F");
    EXPECT_EQ(host_.Starts()[0].script, u"S");
    EXPECT_EQ(host_.Starts()[0].control, 1);
    EXPECT_EQ(host_.Starts()[0].parameter->text, u"p");

    host_.SetFileName(u"Orders");
    host_.Window().windowName = u"Orders 2";
    EXPECT_EQ(host_.Eval("Get ( FileName ) & \"/\" & Get ( WindowName )").value.text, u"Orders/Orders 2");
    // Level 100 makes the fixture start a script named Env, whose parameter joins the file and
    // window names it read from the filled environment with a bar.
    ASSERT_TRUE(host_.Idle(100));
    ASSERT_EQ(host_.Starts().size(), 2u);
    EXPECT_EQ(host_.Starts()[1].script, u"Env");
    EXPECT_EQ(host_.Starts()[1].parameter->text, u"Orders|Orders 2");

    host_.EnableNestedIdleHook();
    // The hook's own result is empty, so the joined text is just "done".
    EXPECT_EQ(host_.Eval("Twk_HostNestedIdle ( 2 ) & \"done\"").value.text, u"done");
    EXPECT_EQ(host_.Eval("Fixture_Log").value.text.substr(0, 3), u"i53");
    // The two idles stand side by side because the calculations evaluated between them send no
    // message that the fixture logs.
    EXPECT_NE(Log().find("d100,d2"), std::string::npos);
}

// The host works on the values directly, so fault injection counts only the bundle's calls.
TEST_F(FixtureTest, TheHostsOwnWorkMakesNoCountedCalls) {
    fmx::Text* name = fmsim::NewText(u"S");
    fmx::ExprEnv* env = fmsim::NewEnv();
    // Reset after the values are created, so that the count covers just the host's work below.
    fmsim::ResetCallCount();
    EXPECT_EQ(StartOf(host_)(name, name, 3, nullptr), 0);
    EXPECT_EQ(EnvOf(host_)(env), 0);
    host_.Eval("Length ( \"abc\" ) & Get ( FileName )");
    host_.GetString(130, 4);  // the fixture does not answer this id
    EXPECT_EQ(fmsim::CallCount(), 0u);
    fmsim::DeleteEnv(env);
    fmsim::DeleteText(name);
}
