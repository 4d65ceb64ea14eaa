// The state block: what it holds at load, its construction one handle at a time with
// the undo on a host failure, and its destruction in the reverse member order. Uses
// the system's copy in this program.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FMWrapper/FMSim.h"
#include "core/GlobalVars.h"
#include "support/FaultSweep.h"

namespace {

constexpr uint64_t kHandles = 73;  // 48 texts, 21 data values, 4 numbers

TEST(GlobalVarsTest, AtLoadTextsAreEmptyAndPlainMembersZero) {
    for (const fmx::TextAutoPtr* t : {&gVars.haltKeyword, &gVars.pauseKeyword, &gVars.unsafeEval,
                                      &gVars.lastLayoutViewState, &gVars.scriptErrText, &gVars.urlRequestCalc,
                                      &gVars.triggerDbPath, &gVars.pidText}) {
        ASSERT_TRUE(*t);
        EXPECT_EQ(fmsim::TextOf(t->get()), u"");
    }
    ASSERT_TRUE(gVars.layoutViewTrigger.scriptParameter);
    EXPECT_EQ(fmsim::ValueOf(gVars.windowNameTrigger.scriptName.get()).text, u"");
    EXPECT_EQ(gVars.windowNameTrigger.scriptControl, 0u);
    ASSERT_TRUE(gVars.zeroFixPt);
    fmx::SdkError err{1, 0};
    EXPECT_EQ(FM_FixPt_AsLong(gVars.safeIdleCounter.get(), &err), 0);
    EXPECT_EQ(gVars.ticksPerSecond, 0);
    EXPECT_EQ(gVars.safeIdleInterval, 0);
    EXPECT_EQ(gVars.rowSeparator, 0);
    EXPECT_EQ(gVars.columnSeparator, 0);
    EXPECT_EQ(gVars.openDatabaseName, nullptr);
    EXPECT_EQ(gVars.pluginDisabled, 0);
    EXPECT_EQ(gVars.scriptErrNum, 0);
}

// Every handle is built by one host call; a failure at any of them leaves nothing behind.
// A failed delete at destruction is not raised and leaves that one object.
TEST(GlobalVarsTest, FailedConstructionDeletesWhatItBuilt) {
    const uint64_t faulted = velcast_test::RunSweep({
        .name = "construction and destruction",
        .operation =
            [] {
                const uint64_t before = fmsim::LiveObjects();
                auto built = std::make_unique<GlobalVars>();
                const uint64_t made = fmsim::LiveObjects() - before;
                built.reset();
                return velcast_test::Outcome{.value = std::to_string(made)};
            },
        .allowed = [](const velcast_test::Outcome& r) { return r.value == std::to_string(kHandles); },
    });
    EXPECT_EQ(faulted, 2 * kHandles);
}

// Destruction goes from pidText back to haltKeyword (within a window trigger:
// scriptParameter, fileName, scriptName): when one delete fails, that object alone
// stays, the others are still deleted, and nothing is raised.
TEST(GlobalVarsTest, DestructionRunsInReverseAndSurvivesAFailedDelete) {
    const uint64_t live = fmsim::LiveObjects();
    struct Case {
        uint64_t failedDelete;  // counted from the first delete
        const fmx::Text* (*text)(const GlobalVars&);
        const fmx::Data* (*data)(const GlobalVars&);
    };
    const Case cases[] = {
        {1, [](const GlobalVars& g) -> const fmx::Text* { return g.pidText.get(); }, nullptr},
        {2, [](const GlobalVars& g) -> const fmx::Text* { return g.triggerDbPath.get(); }, nullptr},
        {15, nullptr, nullptr},  // zeroFixPt
        {36, nullptr, [](const GlobalVars& g) -> const fmx::Data* { return g.layoutViewTrigger.scriptParameter.get(); }},
        {37, nullptr, [](const GlobalVars& g) -> const fmx::Data* { return g.layoutViewTrigger.fileName.get(); }},
        {38, nullptr, [](const GlobalVars& g) -> const fmx::Data* { return g.layoutViewTrigger.scriptName.get(); }},
        {kHandles, [](const GlobalVars& g) -> const fmx::Text* { return g.haltKeyword.get(); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failedDelete);
        auto g = std::make_unique<GlobalVars>();
        fmx::Text* text = c.text ? const_cast<fmx::Text*>(c.text(*g)) : nullptr;
        fmx::Data* data = c.data ? const_cast<fmx::Data*>(c.data(*g)) : nullptr;
        fmx::FixPt* number = c.failedDelete == 15 ? g->zeroFixPt.get() : nullptr;
        fmx::SdkError err{1, 0};
        if (text) FM_Text_Assign(text, "still here", 0, &err);
        if (data) {
            fmx::Text* value = fmsim::NewText(u"still here");
            FM_Data_SetAsText(data, value, nullptr, fmx::textType, &err);
            fmsim::DeleteText(value);
        }
        if (number) FM_FixPt_AssignInt(number, 15, &err);
        fmsim::ClearFaults();
        fmsim::FailCall(c.failedDelete, 2);
        EXPECT_NO_THROW(g.reset());
        EXPECT_EQ(fmsim::FaultsFired(), 1u);
        fmsim::ClearFaults();
        ASSERT_EQ(fmsim::LiveObjects(), live + 1);
        // The object left is the one whose delete failed (another would be a use after free).
        if (text) {
            EXPECT_EQ(fmsim::TextOf(text), u"still here");
            FM_Text_Delete(text, &err);
        }
        if (data) {
            EXPECT_EQ(fmsim::ValueOf(data).text, u"still here");
            fmsim::DeleteData(data);
        }
        if (number) {
            EXPECT_EQ(FM_FixPt_AsLong(number, &err), 15);
            FM_FixPt_Delete(number, &err);
        }
        EXPECT_EQ(fmsim::LiveObjects(), live);
    }
}

}  // namespace
