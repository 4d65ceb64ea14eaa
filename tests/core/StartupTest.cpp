// Start-up texts on the system's copy in this program: every keyword, constant and
// calculation, the URL calculation built from its pieces, and a second run.
#include "engine/Startup.h"

#include <gtest/gtest.h>

#include "FMWrapper/FMSim.h"
#include "core/ExternCallRecord.h"
#include "core/GlobalVars.h"
#include "support/FaultSweep.h"
#include "support/UrlCalculation.h"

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

// The URL calculation joined from its pieces, each piece checked against its length.
std::u16string UrlCalculation() {
    for (const velcast_test::UrlPiece& piece : velcast_test::kUrlPieces)
        EXPECT_EQ(std::u16string(piece.text).size(), piece.length) << fmsim::ToUtf8(piece.text);
    return velcast_test::JoinedUrlPieces();
}

TEST(StartupTest, UrlCalculationIsThePiecesJoined) {
    ASSERT_TRUE(Startup());
    const std::u16string url = T(gVars.urlRequestCalc);
    EXPECT_EQ(url, UrlCalculation());
    // The request line goes between the quotes of units 17 and 18.
    EXPECT_EQ(url.substr(0, 19), u"Let ([myString = \"\"");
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

// A host failure leaves Startup at once; the scratch text is deleted as it passes. Only the
// final delete of the scratch text fails without raising.
TEST(StartupTest, HostFailureLeavesAndDeletesTheScratchText) {
    uint64_t passedOver = 0;
    const uint64_t faulted = velcast_test::RunSweep({
        .name = "Startup",
        .operation =
            [&] {
                EXPECT_TRUE(Startup());
                return velcast_test::Outcome{.value = fmsim::ToUtf8(T(gVars.urlRequestCalc))};
            },
        .allowed = [](const velcast_test::Outcome& r) { return r.value == fmsim::ToUtf8(UrlCalculation()); },
        .codes = velcast_test::Codes::Allocation,
        .passedOver = &passedOver,
    });
    EXPECT_GT(faulted, 50u);
    EXPECT_EQ(passedOver, 1u);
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
