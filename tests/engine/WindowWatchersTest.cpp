// The window watchers and their setters on the stand-in host: one start per change,
// the record's file, parameter and control, the re-baselining of the name and
// status-area watchers, refused starts, window mode 4 and the disabled plug-in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FMWrapper/FMSim.h"
#include "MacSim.h"
#include "support/CallFunction.h"
#include "support/VelcastTest.h"

namespace {

using velcast_test::CallFunction;
using velcast_test::CallText;
using velcast_test::Num;

// One watched state: its setter and a change of it.
struct Watched {
    const char* setter;
    std::function<void(host::WindowState&)> change;
};

const std::vector<Watched>& AllWatched() {
    static const std::vector<Watched> all = {
        {"twk_vc_SetWindowNameChangeTrigger", [](host::WindowState& w) { w.windowName += u"+"; }},
        {"twk_vc_SetWindowMovedTrigger", [](host::WindowState& w) { w.windowTop += 5; }},
        {"twk_vc_SetWindowZoomedTrigger", [](host::WindowState& w) { w.windowZoomLevel += u"0"; }},
        {"twk_vc_SetTextRulerTrigger", [](host::WindowState& w) { w.textRulerVisible = 1 - w.textRulerVisible; }},
        {"twk_vc_SetLayoutViewTrigger", [](host::WindowState& w) { w.layoutViewState += 1; }},
        {"twk_vc_SetStatusBarTrigger", [](host::WindowState& w) { w.statusAreaState = 1 - w.statusAreaState; }},
        {"twk_vc_SetWindowSizeChangeTrigger", [](host::WindowState& w) { w.windowHeight += 7; }},
    };
    return all;
}

class WindowWatchersTest : public velcast_test::BundleTest {
protected:
    void SetUp() override {
        BundleTest::SetUp();
        macsim::SetTickClock([] { return 1000u; });
        InitOk();
        ASSERT_EQ(CallFunction(host_, "twk_vc_SetIdleTimer", {Num("0")}).code, 0);
        host_.SetFileName(u"Demo");
        host::WindowState& w = host_.Window();
        w.windowName = u"Main";
        w.windowWidth = 800;
        w.windowHeight = 600;
        w.windowTop = 10;
        w.windowLeft = 20;
        w.windowZoomLevel = u"100";
        w.textRulerVisible = 0;
        w.statusAreaState = 1;
        w.layoutViewState = 0;
        w.windowMode = 0;
    }
    void TearDown() override { macsim::SetTickClock({}); }
    // Sets a trigger through a calculation, as a database would.
    void Set(const std::string& setter, const std::string& arguments) {
        fmsim::EvalResult r = host_.Eval(setter + " ( " + arguments + " )");
        ASSERT_EQ(r.code, 0) << setter;
    }
    // One safe idle pass; answers the names of the scripts it started.
    std::vector<std::string> Pass(uint8_t level = 0) {
        host_.ClearStarts();
        EXPECT_TRUE(host_.Idle(level)) << host_.LastError();
        std::vector<std::string> names;
        for (const host::ScriptStart& s : host_.Starts()) names.push_back(fmsim::ToUtf8(s.script));
        return names;
    }
    std::string ErrNum() { return CallText(host_, "twk_vc_LastErrNum"); }
    using Names = std::vector<std::string>;
};

TEST_F(WindowWatchersTest, EachTriggerStartsItsScriptOncePerChange) {
    for (const Watched& w : AllWatched()) {
        SCOPED_TRACE(w.setter);
        Set(w.setter, "\"Changed\"");
        EXPECT_EQ(Pass(), Names{});  // the state at the time of setting is the baseline
        w.change(host_.Window());
        ASSERT_EQ(Pass(), Names{"Changed"});
        const host::ScriptStart& start = host_.Starts()[0];
        EXPECT_EQ(fmsim::ToUtf8(start.file), "Demo");  // the current file at the time of the start
        EXPECT_EQ(start.control, 3);
        ASSERT_TRUE(start.parameter.has_value());
        EXPECT_EQ(fmsim::ToUtf8(start.parameter->text), "");
        EXPECT_EQ(Pass(), Names{});
        EXPECT_EQ(Pass(1), Names{});  // the semi-safe handler runs the same watchers
        w.change(host_.Window());
        EXPECT_EQ(Pass(2), Names{"Changed"});
        // An empty script name switches the trigger off.
        Set(w.setter, "\"\"");
        w.change(host_.Window());
        EXPECT_EQ(Pass(), Names{});
    }
}

TEST_F(WindowWatchersTest, TheRecordGivesFileParameterAndControl) {
    Set("twk_vc_SetWindowMovedTrigger", "\"Moved\" ; \"Other\" ; 42 ; \"halt\"");
    host_.Window().windowLeft = 99;
    ASSERT_EQ(Pass(), Names{"Moved"});
    const host::ScriptStart& start = host_.Starts()[0];
    EXPECT_EQ(fmsim::ToUtf8(start.file), "Other");
    EXPECT_EQ(start.control, 0);
    ASSERT_TRUE(start.parameter.has_value());
    EXPECT_EQ(start.parameter->type, fmx::textType);  // a number reaches the script as its text
    EXPECT_EQ(fmsim::ToUtf8(start.parameter->text), "42");

    // A second call with fewer parameters drops what the first gave.
    Set("twk_vc_SetWindowMovedTrigger", "\"Moved again\"");
    host_.Window().windowLeft = 98;
    ASSERT_EQ(Pass(), Names{"Moved again"});
    EXPECT_EQ(fmsim::ToUtf8(host_.Starts()[0].file), "Demo");
    EXPECT_EQ(host_.Starts()[0].control, 3);
    EXPECT_EQ(fmsim::ToUtf8(host_.Starts()[0].parameter->text), "");
}

TEST_F(WindowWatchersTest, ControlWordsAreExactAndFallBackToPause) {
    const std::pair<const char*, int> cases[] = {{"halt", 0}, {"exit", 1},  {"resume", 2}, {"pause", 3},
                                                 {"Halt", 3}, {"EXIT", 3},  {"stop", 3},   {"", 3},
                                                 {" halt", 3}};
    for (const auto& [word, control] : cases) {
        SCOPED_TRACE(std::string("'") + word + "'");
        Set("twk_vc_SetWindowZoomedTrigger", std::string("\"Z\" ; \"\" ; \"\" ; \"") + word + "\"");
        host_.Window().windowZoomLevel += u"5";
        ASSERT_EQ(Pass(), Names{"Z"});
        EXPECT_EQ(host_.Starts()[0].control, control);
    }
}

TEST_F(WindowWatchersTest, AWindowSwitchStartsOnlyTheNameTrigger) {
    for (const Watched& w : AllWatched()) Set(w.setter, std::string("\"") + w.setter + "\"");
    ASSERT_EQ(Pass(), Names{});
    for (const Watched& w : AllWatched()) w.change(host_.Window());
    EXPECT_EQ(Pass(), Names{"twk_vc_SetWindowNameChangeTrigger"});
    EXPECT_EQ(Pass(), Names{});  // the six other states became the baselines
}

TEST_F(WindowWatchersTest, WithoutTheNameTriggerEveryChangeStartsInOrderUntilTheStatusArea) {
    for (const Watched& w : AllWatched())
        if (std::string(w.setter) != "twk_vc_SetWindowNameChangeTrigger")
            Set(w.setter, std::string("\"") + w.setter + "\"");
    ASSERT_EQ(Pass(), Names{});
    for (const Watched& w : AllWatched()) w.change(host_.Window());
    EXPECT_EQ(Pass(), (Names{"twk_vc_SetWindowMovedTrigger", "twk_vc_SetWindowZoomedTrigger",
                             "twk_vc_SetTextRulerTrigger", "twk_vc_SetLayoutViewTrigger",
                             "twk_vc_SetStatusBarTrigger"}));
    EXPECT_EQ(Pass(), Names{});  // the status-area start took the size as its baseline

    // Without a status-area change the size watcher runs.
    host_.Window().windowTop += 1;
    host_.Window().windowWidth += 1;
    EXPECT_EQ(Pass(), (Names{"twk_vc_SetWindowMovedTrigger", "twk_vc_SetWindowSizeChangeTrigger"}));
}

TEST_F(WindowWatchersTest, AStatusAreaChangeThatResizesTheWindowStartsOnlyItsTrigger) {
    Set("twk_vc_SetStatusBarTrigger", "\"Status\"");
    Set("twk_vc_SetWindowSizeChangeTrigger", "\"Size\"");
    host_.Window().statusAreaState = 0;
    host_.Window().windowHeight += 40;
    EXPECT_EQ(Pass(), Names{"Status"});
    EXPECT_EQ(Pass(), Names{});
}

TEST_F(WindowWatchersTest, ARefusedStartIsNotRepeated) {
    ASSERT_EQ(CallFunction(host_, "twk_vc_SetAlarm", {"bad"}).code, 1218);
    host_.SetStartAnswer(-7);
    // The name and status-area watchers drop the host's answer.
    for (const char* setter : {"twk_vc_SetWindowNameChangeTrigger", "twk_vc_SetStatusBarTrigger"}) {
        SCOPED_TRACE(setter);
        Set(setter, "\"Refused\"");
        host_.Window().windowName += u"!";
        host_.Window().statusAreaState = 1 - host_.Window().statusAreaState;
        EXPECT_EQ(Pass(), Names{"Refused"});
        EXPECT_EQ(ErrNum(), "1218");
        EXPECT_EQ(Pass(), Names{});
        Set(setter, "\"\"");
    }
    // The five others keep it as the last error number, sign-extended.
    for (const Watched& w : AllWatched()) {
        const std::string setter = w.setter;
        if (setter == "twk_vc_SetWindowNameChangeTrigger" || setter == "twk_vc_SetStatusBarTrigger") continue;
        SCOPED_TRACE(setter);
        host_.SetStartAnswer(-7);
        Set(setter, "\"Refused\"");
        w.change(host_.Window());
        EXPECT_EQ(Pass(), Names{"Refused"});
        EXPECT_EQ(ErrNum(), "-7");
        EXPECT_EQ(Pass(), Names{});
        host_.SetStartAnswer(0);
        w.change(host_.Window());
        EXPECT_EQ(Pass(), Names{"Refused"});
        EXPECT_EQ(ErrNum(), "0");
        Set(setter, "\"\"");
    }
}

TEST_F(WindowWatchersTest, WindowModeFourStopsTheWatchersButNotTheTriggerPoll) {
    Set("twk_vc_SetWindowNameChangeTrigger", "\"Name\"");
    ASSERT_NE(fmsim::ToUtf8(host_.Eval("twk_vc_SetEventTrigger ( \"1\" ; \"Twk_Velcast ( \\\"Event\\\" )\" )").value.text), "");
    host_.Window().windowMode = 4;
    host_.Window().windowName = u"Preview";
    EXPECT_EQ(Pass(), Names{"Event"});
    EXPECT_EQ(Pass(), Names{});
    host_.Window().windowMode = 0;
    EXPECT_EQ(Pass(), Names{"Name"});  // the change made meanwhile is reported now
}

TEST_F(WindowWatchersTest, NoWatcherRunsWhileThePluginIsDisabled) {
    // A trigger can be set while disabled; it is watched once the event passes resume.
    ASSERT_EQ(CallFunction(host_, "twk_vc_ToggleEnable", {"1"}).code, 0);
    Set("twk_vc_SetLayoutViewTrigger", "\"Layout\"");
    host_.Window().layoutViewState = 2;
    EXPECT_EQ(Pass(), Names{});
    ASSERT_EQ(CallFunction(host_, "twk_vc_ToggleEnable", {"0"}).code, 0);
    EXPECT_EQ(Pass(), Names{"Layout"});
}

TEST_F(WindowWatchersTest, AChangeUndoneBetweenTwoPassesIsNotSeen) {
    Set("twk_vc_SetWindowSizeChangeTrigger", "\"Size\"");
    host_.Window().windowWidth = 1;
    host_.Window().windowWidth = 800;
    EXPECT_EQ(Pass(), Names{});
}

TEST_F(WindowWatchersTest, ATriggerWithoutAScriptCostsNoEvaluation) {
    ASSERT_EQ(Pass(), Names{});
    fmsim::ResetCallCount();
    ASSERT_EQ(Pass(), Names{});
    const uint64_t idle = fmsim::CallCount();
    for (const Watched& w : AllWatched()) Set(w.setter, "\"\"");
    for (const Watched& w : AllWatched()) w.change(host_.Window());
    fmsim::ResetCallCount();
    ASSERT_EQ(Pass(), Names{});
    EXPECT_EQ(fmsim::CallCount(), idle);
}

}  // namespace
