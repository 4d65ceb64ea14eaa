// The window-state trigger setters: they answer 0 for every form, never set their
// result, never touch the last error, and take their baseline in the caller's
// environment. What their records do is tested with the watchers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CallFunction.h"
#include "support/VelcastTest.h"

namespace {

using velcast_test::Arg;
using velcast_test::CallFunction;
using velcast_test::CallText;
using velcast_test::ExpectUntouched;

const char* const kSetters[] = {
    "twk_vc_SetWindowSizeChangeTrigger", "twk_vc_SetWindowNameChangeTrigger", "twk_vc_SetWindowMovedTrigger",
    "twk_vc_SetWindowZoomedTrigger",     "twk_vc_SetTextRulerTrigger",        "twk_vc_SetStatusBarTrigger",
    "twk_vc_SetLayoutViewTrigger",
};

class WindowTriggersTest : public velcast_test::InitialisedTest {};

TEST_F(WindowTriggersTest, EveryFormAnswersZeroAndLeavesResultAndLastErrorAlone) {
    ASSERT_EQ(CallFunction(host_, "twk_vc_SetAlarm", {"bad"}).code, 1218);
    const std::vector<std::vector<Arg>> forms = {
        {"S"}, {"S", "F"}, {"S", "F", "P"}, {"S", "F", "P", "halt"}, {"S", "F", "P", "no such word"}, {""},
    };
    for (const char* setter : kSetters) {
        for (const std::vector<Arg>& args : forms) {
            SCOPED_TRACE(std::string(setter) + " with " + std::to_string(args.size()));
            ExpectUntouched(host_, setter, args, 0);
        }
    }
    EXPECT_EQ(CallText(host_, "twk_vc_LastErrNum"), "1218");
    EXPECT_EQ(CallText(host_, "twk_vc_LastErrText"), "Boolean value expected");
}

}  // namespace
