// Alert panels and string bridging: the three styles chosen by the lower-cased
// style word, default titles, the literal message, the button mapping, the
// guard against a nested panel (also after a host failure), and the
// conversions between byte strings, wide strings and platform strings.
#include "core/AlertPanels.h"

#include <gtest/gtest.h>

#include <cstring>

#include "AlertSim.h"
#include "AppKit/AppKit.h"
#include "FMWrapper/FMSim.h"
#include "support/FaultSweep.h"

namespace {

// Calls DisplayAlert against simulated panels and checks the panels recorded, the button number
// returned and what is left behind afterwards. Show hands over titles, message, buttons and style
// as owning pointers made by W and T. Panels, queued answers, listeners and armed faults live
// outside the fixture, so SetUp and TearDown clear them between tests. The global showingAlert is
// 1 while a panel is up and has to be back at 0 after every outcome, or later alerts would be
// refused.
class AlertPanelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        macsim::ClearAlertPanels();
        macsim::ClearAlertAnswers();
    }
    void TearDown() override {
        fmsim::ClearFaults();
        macsim::ClearAlertListeners();
        macsim::DrainAutoreleasePool();
    }
};

// W and T make a new object for each argument, because the called function takes over ownership
// and an argument cannot be used twice.
WStringAutoPtr W(const std::wstring& s) { return WStringAutoPtr(new std::wstring(s)); }
fmx::TextAutoPtr T(const std::u16string& s) { return fmx::TextAutoPtr(fmsim::NewText(s)); }

// Returns an array from new char[], with one byte more for the closing zero; the caller has to
// hand it to an owner such as StringAutoPtr.
char* CopyBytes(const char* s) {
    char* copy = new char[std::strlen(s) + 1];
    std::strcpy(copy, s);
    return copy;
}

int32_t Show(const std::wstring& title, const std::wstring& message, const std::u16string& style) {
    return DisplayAlert(W(title), W(message), W(L"OK"), W(L"Cancel"), W(L"More"), T(style));
}

TEST_F(AlertPanelsTest, TheWideStringEncodingIsUtf32LittleEndian) {
    EXPECT_EQ(wideStringEncoding, NSUTF32LittleEndianStringEncoding);
    EXPECT_EQ(showingAlert, 0);
}

TEST_F(AlertPanelsTest, TheStyleWordChoosesThePanelAndItsDefaultTitle) {
    struct Case {
        std::u16string style;
        std::wstring title;
        const char* panelStyle;
        const char* panelTitle;
    };
    // The style word is compared as a whole after lower-casing, so "critical " with a trailing
    // blank falls back to the plain panel. A given title replaces the default one, and the plain
    // panel's default is empty.
    const Case cases[] = {
        {u"critical", L"", "critical", "Critical Alert"},
        {u"Critical", L"", "critical", "Critical Alert"},
        {u"CRITICAL", L"Disk", "critical", "Disk"},
        {u"Informational", L"", "informational", "Information"},
        {u"informational", L"Note", "informational", "Note"},
        {u"warning", L"", "plain", ""},
        {u"", L"Plain", "plain", "Plain"},
        {u"critical ", L"", "plain", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmsim::ToUtf8(c.style));
        // Panels are recorded one after the other, so the list is emptied for each row to make
        // index 0 this row's panel.
        macsim::ClearAlertPanels();
        EXPECT_EQ(Show(c.title, L"body", c.style), 1);
        auto panels = macsim::AlertPanels();
        ASSERT_EQ(panels.size(), 1u);
        EXPECT_EQ(panels[0].style, c.panelStyle);
        EXPECT_EQ(panels[0].title, c.panelTitle);
        EXPECT_EQ(panels[0].message, "body");
        EXPECT_EQ(panels[0].buttons, (std::array<std::string, 3>{"OK", "Cancel", "More"}));
    }
}

TEST_F(AlertPanelsTest, TheMessageIsShownLiterally) {
    // The percent sequences would be replaced, or would read arguments that do not exist, if the
    // message were itself used as the format.
    Show(L"t", L"100% sure: %d %@ %s %%", u"informational");
    ASSERT_EQ(macsim::AlertPanels().size(), 1u);
    EXPECT_EQ(macsim::AlertPanels()[0].message, "100% sure: %d %@ %s %%");
}

TEST_F(AlertPanelsTest, PanelAnswersMapToButtonNumbers) {
    // An answer that matches none of the three buttons, like 2, gives 0. The last one is
    // 4294967297, whose low 32 bits are 1, the value of NSAlertDefaultReturn.
    const std::pair<long, int32_t> cases[] = {
        {NSAlertDefaultReturn, 1}, {NSAlertAlternateReturn, 2}, {NSAlertOtherReturn, 3},
        {NSAlertErrorReturn, 0},   {2, 0},                      {(1L << 32) | 1, 1},  // low 32 bits count
    };
    for (const auto& [answer, button] : cases) {
        SCOPED_TRACE(answer);
        macsim::QueueAlertAnswer(answer);
        EXPECT_EQ(Show(L"t", L"m", u"critical"), button);
    }
    EXPECT_EQ(Show(L"t", L"m", u""), 1);  // no answer queued: the default button
}

TEST_F(AlertPanelsTest, ACallWhileAPanelIsUpAnswersZeroAndShowsNothing) {
    // Starts at -1 so that the 0 expected below can only come from the nested call.
    int32_t nested = -1;
    uint64_t liveDuring = 0;
    macsim::OnAlertPanel([&](const macsim::AlertPanel&) {
        EXPECT_EQ(showingAlert, 1);
        uint64_t live = fmsim::LiveObjects();
        // Runs while the outer panel is still up. If this call showed a panel, it would also
        // invoke this listener again, without end.
        nested = Show(L"inner", L"m", u"critical");
        liveDuring = fmsim::LiveObjects() - live;  // its style text is deleted all the same
    });
    // If the nested call used up this queued answer, the outer panel would fall back to the
    // default button and give 1 instead of 3.
    macsim::QueueAlertAnswer(NSAlertOtherReturn);
    EXPECT_EQ(Show(L"outer", L"m", u"plain"), 3);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(liveDuring, 0u);
    ASSERT_EQ(macsim::AlertPanels().size(), 1u);
    EXPECT_EQ(macsim::AlertPanels()[0].title, "outer");
    EXPECT_EQ(showingAlert, 0);
}

TEST_F(AlertPanelsTest, AHostFailureBeforeThePanelPassesOnAndLeavesLaterPanelsWorking) {
    // The operation is run with host calls failing. A run counts as good if the panel appeared
    // once and gave button 1; a failing run must throw before any panel is recorded.
    const uint64_t faulted = velcast_test::RunSweep({
        .name = "alert panel",
        .operation =
            [] {
                try {
                    const int32_t button = DisplayAlert(W(L"t"), W(L"m"), W(L"a"), W(L"b"), W(L"c"), T(u"Critical"));
                    return velcast_test::Outcome{
                        .value = std::to_string(button) + ", " + std::to_string(macsim::AlertPanels().size()) + " shown"};
                } catch (const std::exception&) {
                    EXPECT_TRUE(macsim::AlertPanels().empty());  // the temporary text and the style are gone too
                    // Thrown on so that the sweep still sees the failure that was checked here.
                    throw;
                }
            },
        .allowed = [](const velcast_test::Outcome& r) { return r.value == "1, 1 shown"; },
        .invariant =
            [] {
                // Besides checking the guard, this empties the panel list, without which the next
                // run would report more than one panel shown.
                EXPECT_EQ(showingAlert, 0);
                macsim::ClearAlertPanels();
            },
        .codes = velcast_test::Codes::Generic,
    });
    EXPECT_GE(faulted, 4u);  // the temporary text, lower-casing, assigning, comparing
    // An alert without faults after the sweep: a guard left at 1 by one of the failures would make
    // this return 0.
    EXPECT_EQ(Show(L"after", L"m", u"critical"), 1);
    EXPECT_EQ(macsim::AlertPanels().size(), 1u);
}

TEST_F(AlertPanelsTest, RefusedStringsCountAsNil) {
    // A lone surrogate is no UTF-32 character: the title becomes nil and gets the default title,
    // the message nil shows as "(null)".
    std::wstring lone(1, static_cast<wchar_t>(0xD83D));
    EXPECT_EQ(NSStringFromWStringAutoPtr(W(lone)), nil);
    // Null button pointers are accepted as well and come out as empty labels.
    EXPECT_EQ(DisplayAlert(W(lone), W(lone), W(L"OK"), nullptr, nullptr, T(u"critical")), 1);
    ASSERT_EQ(macsim::AlertPanels().size(), 1u);
    EXPECT_EQ(macsim::AlertPanels()[0].title, "Critical Alert");
    EXPECT_EQ(macsim::AlertPanels()[0].message, "(null)");
    EXPECT_EQ(macsim::AlertPanels()[0].buttons, (std::array<std::string, 3>{"OK", "", ""}));
}

TEST_F(AlertPanelsTest, StringBridging) {
    // Collects the platform strings made in this test and releases them at the end of the scope.
    NSAutoreleasePool pool;
    NSString* s = NSStringFromWStringAutoPtr(W(L"ab\U0001F600"));
    ASSERT_NE(s, nil);
    EXPECT_STREQ(s->UTF8String(), "ab\xF0\x9F\x98\x80");
    // The length counts UTF-16 units: the emoji takes two, so "ab" and the emoji give 4, although
    // the wide string has three characters and the UTF-8 form six bytes.
    EXPECT_EQ(s->length(), 4u);
    EXPECT_EQ(*WStringAutoPtrFromNSString(s), L"ab\U0001F600");
    // nil becomes an empty wide string and not a null pointer, so the result can be dereferenced.
    EXPECT_EQ(*WStringAutoPtrFromNSString(nil), L"");
    EXPECT_EQ(*WStringAutoPtrFromNSString(NSStringFromStringAutoPtr(StringAutoPtr(CopyBytes("abc")))), L"abc");

    StringAutoPtr bytes(new char[6]{'c', 'a', 'f', '\xC3', '\xA9', '\0'});
    NSString* cafe = NSStringFromStringAutoPtr(std::move(bytes));
    ASSERT_NE(cafe, nil);
    EXPECT_STREQ(cafe->UTF8String(), "caf\xC3\xA9");
    // The bytes are read as a zero-terminated string, so the "b" after the first zero is not seen.
    StringAutoPtr upToZero(new char[4]{'a', '\0', 'b', '\0'});
    EXPECT_STREQ(NSStringFromStringAutoPtr(std::move(upToZero))->UTF8String(), "a");
    // C3 opens a two-byte UTF-8 sequence, but "x" is no continuation byte, so no string can be
    // made and the result is nil.
    StringAutoPtr invalid(new char[3]{'\xC3', 'x', '\0'});
    EXPECT_EQ(NSStringFromStringAutoPtr(std::move(invalid)), nil);
    EXPECT_EQ(NSStringFromStringAutoPtr(nullptr), nil);
}

TEST_F(AlertPanelsTest, PlatformStringsAreLeftToThePool) {
    // Strings still waiting in the pool would be counted in the base and then vanish in the second
    // drain, which would leave the count below it.
    macsim::DrainAutoreleasePool();
    uint64_t base = macsim::LiveNSObjects();
    Show(L"t", L"m", u"critical");
    // After the alert has returned, its strings are still alive and waiting in the pool; the drain
    // below must release all of them, or one was leaked.
    EXPECT_GT(macsim::LiveNSObjects(), base);
    macsim::DrainAutoreleasePool();
    EXPECT_EQ(macsim::LiveNSObjects(), base);
}

}  // namespace
