// Initialise and shutdown again and again in one load (the host does so when the plug-in is
// switched off and on): the process keeps one trigger database connection and one pair of
// lists however many cycles it goes through, and the functions keep working; a file removed
// between two cycles is made again.
#include <filesystem>
#include <string>

#include "FMWrapper/FMSim.h"
#include "MacSim.h"
#include "support/VelcastTest.h"

namespace {

size_t OpenDescriptors() {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

class InitCyclesTest : public velcast_test::BundleTest {};

TEST_F(InitCyclesTest, RepeatedCyclesDoNotGrow) {
    InitOk();
    ASSERT_TRUE(host_.Shutdown());
    const uint64_t blocks = macsim::LivePtrs();
    const uint64_t objects = fmsim::LiveObjects();
    const size_t descriptors = OpenDescriptors();
    for (int cycle = 0; cycle < 5; ++cycle) {
        SCOPED_TRACE(cycle);
        InitOk();
        EXPECT_NE(fmsim::ToUtf8(host_.Eval("twk_vc_SetEventTrigger ( 0 ; 1 )").value.text), "?");
        ASSERT_TRUE(host_.Shutdown());
        EXPECT_EQ(macsim::LivePtrs(), blocks);
        EXPECT_EQ(fmsim::LiveObjects(), objects);
        EXPECT_EQ(OpenDescriptors(), descriptors);
    }
}

// A new initialise opens the file again: removed in between, it is made anew.
TEST_F(InitCyclesTest, AFileRemovedBetweenCyclesIsMadeAgain) {
    InitOk();
    ASSERT_TRUE(host_.Shutdown());
    std::filesystem::remove_all(data_.path() + "/Tarnwick");
    InitOk();
    EXPECT_TRUE(std::filesystem::exists(TriggerDbPath()));
    EXPECT_EQ(fmsim::ToUtf8(host_.Eval("twk_vc_SetEventTrigger ( 0 ; 1 )").value.text), "1");
}

}  // namespace
