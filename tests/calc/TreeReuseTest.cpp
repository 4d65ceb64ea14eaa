// Calculations that differ from the one before only inside a text literal reuse its parsed
// tree: each must still give exactly what it gives on its own, whatever the change does to
// the literal (longer, shorter, empty, escapes, a quote that ends it early) and to the
// places of the literals after it.
#include <gtest/gtest.h>

#include "CalcTestSupport.h"

namespace {

std::string U8(const std::u16string& s) { return fmsim::ToUtf8(s); }

struct Step {
    std::u16string calculation;
    std::u16string result;
};

void RunInOrder(const std::vector<Step>& steps) {
    calc_test::Env env;
    for (const Step& step : steps) {
        EXPECT_EQ(U8(env.Eval(step.calculation).value.text), U8(step.result)) << U8(step.calculation);
    }
}

TEST(TreeReuseTest, OneLiteralChangingInPlace) {
    const std::u16string head = u"Let ( x = \"", tail = u"\" ; x & \"|\" & Length ( x ) )";
    auto with = [&](const std::u16string& content) { return head + content + tail; };
    RunInOrder({
        {with(u"abc"), u"abc|3"},
        {with(u"abcd"), u"abcd|4"},
        {with(u""), u"|0"},
        {with(u"aa"), u"aa|2"},
        {with(u"aaa"), u"aaa|3"},  // the change overlaps what stays the same on both sides
        {with(u"aa"), u"aa|2"},
        {with(u"a\\\"b"), u"a\"b|3"},
        {with(u"a\u00B6b"), u"a\rb|3"},
        {with(u"ab\\\\"), u"ab\\|3"},
        {with(u"ab\" & \"c"), u"abc|3"},  // the quote ends the literal: a calculation of its own
        {with(u"xyz"), u"xyz|3"},
        {with(u"ab\\"), u"?"},            // the closing quote is escaped: the literal never ends
        {with(u"ab"), u"ab|2"},
        {with(u"ab"), u"ab|2"},
    });
}

TEST(TreeReuseTest, LiteralsAfterAChangeKeepTheirPlaces) {
    RunInOrder({
        {u"\"abc\" & \"-\" & \"def\"", u"abc-def"},
        {u"\"xyz\" & \"-\" & \"def\"", u"xyz-def"},
        {u"\"xyz\" & \"+\" & \"def\"", u"xyz+def"},
        {u"\"xyz\" & \"+\" & \"defgh\"", u"xyz+defgh"},
        {u"\"1\" & \"+\" & \"2\"", u"1+2"},  // two literals at once
        {u"\"\" & \"+\" & \"2\"", u"+2"},
        {u"\"\" & \"+\" & \"zz\"", u"+zz"},
        {u"\"long first\" & \"+\" & \"zz\"", u"long first+zz"},
        {u"\"long first\" & \"+\" & \"z\"", u"long first+z"},
        {u"\"a\" & \u00B6 & \"b\"", u"a\rb"},  // a pilcrow outside the literals is a text too
        {u"\"a\" & \u00B6 & \"bc\"", u"a\rbc"},
        {u"\"xa\" & \u00B6 & \"bc\"", u"xa\rbc"},
        {u"\"xa\" & \u00B6 & \"b\"", u"xa\rb"},
        {u"\"xa\" & \"\u00B6\" & \"b\"", u"xa\rb"},
    });
}

}  // namespace
