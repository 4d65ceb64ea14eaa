// Start-up texts on the system's copy in this program: every keyword, constant and
// calculation, the URL calculation built from its pieces, and a second run.
#include "engine/Startup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "FMWrapper/FMSim.h"
#include "core/ExternCallRecord.h"
#include "core/GlobalVars.h"

namespace {

std::u16string T(const fmx::TextAutoPtr& t) { return fmsim::TextOf(t.get()); }

TEST(StartupTest, FillsKeywordsConstantsAndCalculations) {
    ASSERT_TRUE(Startup());
    const std::pair<const fmx::TextAutoPtr*, std::u16string> texts[] = {
        {&gVars.haltKeyword, u"halt"},
        {&gVars.exitKeyword, u"exit"},
        {&gVars.resumeKeyword, u"resume"},
        {&gVars.pauseKeyword, u"pause"},
        {&gVars.safeIdleKeyword, u"safeidle"},
        {&gVars.semiSafeIdleKeyword, u"semisafeidle"},
        {&gVars.unsafeIdleKeyword, u"unsafeidle"},
        {&gVars.userIdleKeyword, u"useridle"},
        {&gVars.userNotIdleKeyword, u"usernotidle"},
        {&gVars.scriptPausedKeyword, u"scriptpaused"},
        {&gVars.scriptRunningKeyword, u"scriptrunning"},
        {&gVars.unsafeKeyword, u"unsafe"},
        {&gVars.emptyText, u""},
        {&gVars.falseText, u"0"},
        {&gVars.trueText, u"1"},
        {&gVars.unwatchedWindowMode, u"4"},
        {&gVars.windowModeCalc, u"Get ( WindowMode )"},
        {&gVars.windowSizeCalc, u"Get ( WindowWidth ) & \"|\" & Get ( WindowHeight )"},
        {&gVars.windowPositionCalc, u"Get ( WindowTop ) & \"|\" & Get ( WindowLeft )"},
        {&gVars.windowNameCalc, u"Get ( WindowName )"},
        {&gVars.fileNameCalc, u"Get ( FileName )"},
        {&gVars.windowZoomLevelCalc, u"Get ( WindowZoomLevel )"},
        {&gVars.textRulerVisibleCalc, u"Get ( TextRulerVisible )"},
        {&gVars.statusAreaStateCalc, u"Get ( StatusAreaState )"},
        {&gVars.layoutViewStateCalc, u"Get ( LayoutViewState )"},
    };
    for (const auto& [member, value] : texts) {
        SCOPED_TRACE(fmsim::ToUtf8(value));
        EXPECT_EQ(T(*member), value);
    }
    EXPECT_EQ(T(gVars.windowSizeCalc).size(), 48u);
    EXPECT_EQ(T(gVars.windowPositionCalc).size(), 44u);
    fmx::SdkError err{1, 0};
    EXPECT_EQ(FM_FixPt_AsLong(gVars.zeroFixPt.get(), &err), 0);
    // Texts that start-up does not own stay as they were.
    EXPECT_EQ(T(gVars.scriptErrText), u"");
    EXPECT_EQ(T(gVars.pidText), u"");
}

TEST(StartupTest, UrlCalculationIsThePiecesJoined) {
    ASSERT_TRUE(Startup());
    const std::u16string url = T(gVars.urlRequestCalc);
    // The lengths of the 27 pieces, each ¶ one character.
    const size_t pieceLengths[] = {5,  1,   16, 39, 61, 107, 72, 62, 63, 97, 65, 66, 67, 107,
                                   75, 69, 113, 75, 65, 101, 3,  6,  85, 71, 33, 21, 1};
    size_t total = 0;
    for (size_t n : pieceLengths) total += n;
    EXPECT_EQ(url.size(), total);
    EXPECT_EQ(std::count(url.begin(), url.end(), u'\u00B6'), 4);
    EXPECT_EQ(url.find_first_of(u"\r\n"), std::u16string::npos);
    EXPECT_EQ(url.substr(0, 19), u"Let ([myString = \"\"");
    EXPECT_EQ(url[17], u'"');
    EXPECT_EQ(url[18], u'"');
    EXPECT_NE(url.find(u"myURL = GetValue ( Substitute (  myString ; \" \" ; \u00B6 ) ; 2 ) ;myCommand"),
              std::u16string::npos);
    EXPECT_NE(url.find(u"myFile = if ( Isempty ( myFile ) ; Get ( FileName ) ; myFile ) ; myScriptPos1"),
              std::u16string::npos);
    const std::u16string tail =
        u"] ;Case (not isempty ( myControl ) ; Twk_Velcast ( myScript ; myFile ; myParam ; myControl ) ;"
        u"not isempty ( myParam ) ; Twk_Velcast ( myScript ; myFile ; myParam ) ;"
        u"Twk_Velcast ( myScript ; myFile )) & twk_vc_LastErrNum)";
    ASSERT_GE(url.size(), tail.size());
    EXPECT_EQ(url.substr(url.size() - tail.size()), tail);
}

TEST(StartupTest, SecondRunGivesTheSameTexts) {
    ASSERT_TRUE(Startup());
    const std::u16string url = T(gVars.urlRequestCalc);
    fmx::SdkError err{1, 0};
    FM_Text_Assign(gVars.haltKeyword.get(), "changed", 0, &err);
    FM_Text_Assign(gVars.urlRequestCalc.get(), "changed", 0, &err);
    ASSERT_TRUE(Startup());
    EXPECT_EQ(T(gVars.haltKeyword), u"halt");
    EXPECT_EQ(T(gVars.urlRequestCalc), url);
}

// A host failure leaves Startup at once; the scratch text is deleted as it passes.
TEST(StartupTest, HostFailureLeavesAndDeletesTheScratchText) {
    const uint64_t live = fmsim::LiveObjects();
    uint64_t nth = 1, leaked = 0;
    for (;; ++nth) {
        SCOPED_TRACE(nth);
        fmsim::ClearFaults();
        fmsim::FailCall(nth, 1);
        bool raised = false;
        try {
            Startup();
        } catch (const std::bad_alloc&) {
            raised = true;
        }
        const bool fired = fmsim::FaultsFired() > 0;
        fmsim::ClearFaults();
        // Only the final delete of the scratch text fails without raising.
        if (raised) {
            ASSERT_TRUE(fired);
        }
        if (fired && !raised) ++leaked;  // a failed delete keeps its object
        ASSERT_EQ(fmsim::LiveObjects(), live + leaked);
        if (!fired) break;
    }
    EXPECT_GT(nth, 50u);
    EXPECT_EQ(leaked, 1u);
}

}  // namespace

namespace {

struct SeenStart {
    int calls = 0;
    uint8_t control = 0;
    const fmx::Text* file = nullptr;
    const fmx::Text* script = nullptr;
    const fmx::Data* parameter = nullptr;
} seen;

int16_t RecordStart(const fmx::Text* file, const fmx::Text* script, uint8_t control, const fmx::Data* parameter) {
    seen = {seen.calls + 1, control, file, script, parameter};
    return 42;
}

// The plain script start passes pause whatever the switch says and leaves the last error.
TEST(VelcastTest, StartsWithPauseIgnoringTheSwitchAndTheLastError) {
    ExternCallRecord record{};
    record.startScriptCallback = RecordStart;
    gFMX_ExternCallPtr = &record;
    gVars.pluginDisabled = 1;
    gVars.scriptErrNum = 77;
    fmx::TextAutoPtr file(fmsim::NewText(u"F"));
    fmx::TextAutoPtr script(fmsim::NewText(u"S"));
    fmx::DataAutoPtr parameter(fmsim::NewTextData(u"p"));
    EXPECT_EQ(Velcast(file.get(), script.get(), parameter.get()), 42);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.control, 3);
    EXPECT_EQ(seen.file, file.get());
    EXPECT_EQ(seen.script, script.get());
    EXPECT_EQ(seen.parameter, parameter.get());
    EXPECT_EQ(Velcast(file.get(), script.get(), nullptr), 42);
    EXPECT_EQ(seen.parameter, nullptr);
    EXPECT_EQ(gVars.scriptErrNum, 77);
    gFMX_ExternCallPtr = nullptr;
}

}  // namespace
