// The 16-bit string routines: both group names reach one implementation; comparisons
// count units and bytes unsigned; widening keeps the sign; copies, padding, narrowing;
// reading integers and decimal fractions.
#include "core/StringTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Plugin_Toolbox::unit16;

// Adds the terminator that the routines look for. A pointer taken from a temporary, as in
// U(...).data(), holds only until the full expression ends.
std::vector<unit16> U(const std::u16string& s) {
    std::vector<unit16> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

TEST(StringToolsTest, BothGroupsAreOneImplementation) {
    // The pointer's type picks the overload that copies bytes into units; the bare name would not
    // say which wcscpy is meant.
    unit16* (*a)(unit16*, const char*) = &Plugin_Toolbox::wcscpy;
    unit16* (*b)(unit16*, const char*) = &TwkStringTools::wcscpy;
    EXPECT_EQ(a, b);
    EXPECT_EQ(&Plugin_Toolbox::watod, &TwkStringTools::watod);
}

TEST(StringToolsTest, Wcschr) {
    auto s = U(u"abca");
    // A search for zero finds the terminator itself, at index 4, rather than answering null.
    EXPECT_EQ(Plugin_Toolbox::wcschr(s.data(), 0), s.data() + 4);
    EXPECT_EQ(Plugin_Toolbox::wcschr(s.data(), u'z'), nullptr);
    EXPECT_EQ(Plugin_Toolbox::wcschr(s.data(), u'a'), s.data());
    EXPECT_EQ(Plugin_Toolbox::wcslen(s.data()), 4u);
}

TEST(StringToolsTest, ComparisonsCountUnitsAndBytesUnsigned) {
    auto ffff = U(u"\xFFFF");
    auto one = U(u"\x0001");
    // 65535 - 1 = 65534. Read as signed 16-bit numbers the units would give -2 and turn the order
    // round.
    EXPECT_EQ(Plugin_Toolbox::wcscmp(ffff.data(), one.data()), 65534);
    EXPECT_EQ(Plugin_Toolbox::wcscmp(U(u"A").data(), U(u"B").data()), -1);
    EXPECT_EQ(Plugin_Toolbox::wcscmp(U(u"ab").data(), U(u"a").data()), 'b');

    auto eacute = U(u"\x00E9");
    const char byte[] = {static_cast<char>(0xE9), 0};
    EXPECT_EQ(Plugin_Toolbox::wcscmp(eacute.data(), byte), 0);
    unit16 widened[2];
    // Copying extends the byte's sign, 0xE9 to 0xFFE9, while comparing takes the byte as 233. So a
    // copy of such a byte differs from its source: 0xFFE9 - 0xE9 = 65280.
    Plugin_Toolbox::wcscpy(widened, byte);
    EXPECT_EQ(widened[0], 0xFFE9);
    EXPECT_EQ(Plugin_Toolbox::wcscmp(widened, byte), 65280);

    // A count of 0 answers before either pointer is read.
    EXPECT_EQ(Plugin_Toolbox::wcsncmp(static_cast<const unit16*>(nullptr), static_cast<const unit16*>(nullptr), 0), 0);
    EXPECT_EQ(Plugin_Toolbox::wcsncmp(U(u"abX").data(), U(u"abY").data(), 2), 0);
    EXPECT_EQ(Plugin_Toolbox::wcsncmp(U(u"abX").data(), U(u"abY").data(), 100),
              Plugin_Toolbox::wcscmp(U(u"abX").data(), U(u"abY").data()));
    EXPECT_EQ(Plugin_Toolbox::wcsncmp(U(u"abX").data(), "abY", 3), 'X' - 'Y');
}

TEST(StringToolsTest, CopiesAndAppends) {
    unit16 d[8];
    std::fill(std::begin(d), std::end(d), 0x7777);
    // Two units are copied and zeros fill up to the count of 5. The filler at index 5 shows that
    // nothing is written beyond it.
    Plugin_Toolbox::wcsncpy(d, U(u"ab").data(), 5);
    EXPECT_EQ(std::vector<unit16>(d, d + 6), (std::vector<unit16>{'a', 'b', 0, 0, 0, 0x7777}));

    std::fill(std::begin(d), std::end(d), 0x7777);
    // A source longer than the count leaves no terminator: the caller has to add one before using
    // the result as a string.
    Plugin_Toolbox::wcsncpy(d, U(u"abcdef").data(), 3);
    EXPECT_EQ(std::vector<unit16>(d, d + 4), (std::vector<unit16>{'a', 'b', 'c', 0x7777}));

    char narrow[8];
    std::fill(std::begin(narrow), std::end(narrow), 'x');
    // Narrowing keeps the low byte, so 0x0100 becomes 0 and ends the string in front of the "B".
    Plugin_Toolbox::wcscpy(narrow, U(u"A\x0100" u"B").data());
    EXPECT_STREQ(narrow, "A");

    unit16 cat[16];
    Plugin_Toolbox::wcscpy(cat, U(u"ab").data());
    Plugin_Toolbox::wcscat(cat, U(u"cd").data());
    Plugin_Toolbox::wcscat(cat, "e\x80");
    EXPECT_EQ(std::vector<unit16>(cat, cat + 7), (std::vector<unit16>{'a', 'b', 'c', 'd', 'e', 0xFF80, 0}));
}

TEST(StringToolsTest, Watol) {
    // A leading plus is not accepted, so "+7" gives 0. Values wrap at 32 bits: 4294967297 is 2^32
    // + 1 and gives 1, and 2147483648 turns negative.
    const struct {
        std::u16string text;
        int64_t value;
    } cases[] = {
        {u"  \t-42xyz", -42}, {u"+7", 0},          {u"", 0},     {u"4294967297", 1},
        {u"2147483648", -2147483648LL}, {u"007", 7}, {u"-", 0}, {u"12 3", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(Plugin_Toolbox::watol(U(c.text).data()), c.value);
        EXPECT_EQ(TwkStringTools::watol(U(c.text).data()), c.value);
    }
}

TEST(StringToolsTest, Watod) {
    // Reading stops at the first unit that does not fit: "1e3" ends at the "e", "1.2.3" at the
    // second point, and a leading plus at once.
    const struct {
        std::u16string text;
        double value;
    } cases[] = {
        {u"3.25", 3.25}, {u".5", 0.5}, {u"7.", 7}, {u"1e3", 1}, {u"1.2.3", 1.2}, {u" -2.5", -2.5}, {u"+1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_DOUBLE_EQ(Plugin_Toolbox::watod(U(c.text).data()), c.value);
    }
    // The minus is applied even when no digit follows. As -0.0 equals 0.0 in a comparison, only
    // the sign bit shows it.
    const double negativeZero = Plugin_Toolbox::watod(U(u"-").data());
    EXPECT_EQ(negativeZero, 0.0);
    EXPECT_TRUE(std::signbit(negativeZero));
    EXPECT_TRUE(std::signbit(Plugin_Toolbox::watod(U(u"-0").data())));
}

}  // namespace
