// The AppKit stand-in: the three panel styles, message formatting, button
// titles, the answer queue with its default, and listeners that run while a
// panel is up.
#include "AppKit/AppKit.h"

#include <gtest/gtest.h>

#include "AlertSim.h"

namespace {

// Builds an NSString from UTF-8 bytes. By Cocoa convention the result is autoreleased, so each
// test opens an NSAutoreleasePool before its first call.
NSString* S(const char* s) { return NSString::stringWithCString(s, NSUTF8StringEncoding); }

TEST(AppKitTest, PanelsAreRecordedWithTheirStyleAndAnswer) {
    NSAutoreleasePool pool;
    // Answers are handed out in queue order: the first panel gets NSAlertAlternateReturn and the
    // second gets 7, passed through although no button constant has that value.
    macsim::QueueAlertAnswer(NSAlertAlternateReturn);
    macsim::QueueAlertAnswer(7);
    // The format arguments follow the three button titles: %@ takes "m", %% becomes a single
    // percent sign and %d takes 3.
    EXPECT_EQ(NSRunCriticalAlertPanel(S("T"), S("%@ and 100%% of %d"), S("Yes"), S("No"), nil, S("m"), 3),
              NSAlertAlternateReturn);
    EXPECT_EQ(NSRunInformationalAlertPanel(nil, S("%@"), nil, nil, S("Other"), S("50% %d")), 7);
    EXPECT_EQ(NSRunAlertPanel(S(""), nil, nil, nil, nil), NSAlertDefaultReturn);  // empty queue

    auto panels = macsim::AlertPanels();
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_EQ(panels[0].style, "critical");
    EXPECT_EQ(panels[0].title, "T");
    EXPECT_EQ(panels[0].message, "m and 100% of 3");
    EXPECT_EQ(panels[0].buttons, (std::array<std::string, 3>{"Yes", "No", ""}));
    EXPECT_EQ(panels[0].answer, 0);
    EXPECT_EQ(panels[1].style, "informational");
    EXPECT_EQ(panels[1].title, "");
    EXPECT_EQ(panels[1].message, "50% %d");  // an argument is not formatted again
    // A nil default title is recorded as "OK", while a nil alternate title stays empty.
    EXPECT_EQ(panels[1].buttons, (std::array<std::string, 3>{"OK", "", "Other"}));
    EXPECT_EQ(panels[2].style, "plain");
    EXPECT_EQ(panels[2].message, "");
    EXPECT_EQ(panels[2].answer, 1);
    macsim::ClearAlertPanels();
    EXPECT_TRUE(macsim::AlertPanels().empty());
}

TEST(AppKitTest, ListenersRunWhileThePanelIsUp) {
    NSAutoreleasePool pool;
    std::vector<std::string> seen;
    // The answer is settled before listeners run, so "outer" already shows -1. The title check
    // ends the recursion, because the inner panel calls this same listener again.
    macsim::OnAlertPanel([&](const macsim::AlertPanel& p) {
        seen.push_back(p.title + ":" + std::to_string(p.answer));
        if (p.title == "outer") NSRunAlertPanel(S("inner"), S("%@"), nil, nil, nil, S(""));
    });
    macsim::QueueAlertAnswer(-1);
    // The outer panel used up the queued -1, so the nested one falls back to 1, and the outer call
    // still returns its own answer.
    EXPECT_EQ(NSRunAlertPanel(S("outer"), S("%@"), nil, nil, nil, S("")), NSAlertOtherReturn);
    EXPECT_EQ(seen, (std::vector<std::string>{"outer:-1", "inner:1"}));
    macsim::ClearAlertListeners();
    NSRunAlertPanel(S("after"), nil, nil, nil, nil);
    EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
