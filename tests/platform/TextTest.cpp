// The Text family: byte conversion with both selectors into bounded buffers,
// editing, comparisons and lower-casing, through the public C functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FMWrapper/FMSim.h"
#include "FMWrapper/FMWrapper.h"

namespace {

// Owns one Text for the length of a scope. Members are initialised in the order they are declared,
// so err must stay above t, whose constructor call writes to it. The text is assigned with its
// length, so zero units in `s` are kept.
struct TextHandle {
    fmx::SdkError err{1, 0};
    fmx::Text* t = FM_Text_Constructor1(&err);
    explicit TextHandle(const std::u16string& s = u"") {
        FM_Text_AssignUnicodeWithLength(t, reinterpret_cast<const fmx::unichar16*>(s.data()),
                                        static_cast<uint32_t>(s.size()), &err);
    }
    ~TextHandle() { FM_Text_Delete(t, &err); }
    std::u16string str() const { return fmsim::TextOf(t); }
};

// Reads `bytes` with `selector` and writes it back into a buffer of `size` bytes.
std::string RoundTrip(const std::string& bytes, int32_t selector, uint32_t size, std::u16string* units = nullptr) {
    TextHandle text;
    fmx::SdkError err{1, 0};
    // No length is passed, so the bytes are read up to the first NUL.
    FM_Text_Assign(text.t, bytes.c_str(), selector, &err);
    EXPECT_EQ(err.code, 0u);
    if (units) *units = text.str();
    std::vector<char> buffer(size + 1, 'X');  // one guard byte past the buffer
    FM_Text_GetBytes(text.t, buffer.data(), size, 0, fmx::kTextAll, selector, &err);
    EXPECT_EQ(err.code, 0u);
    EXPECT_EQ(buffer[size], 'X') << "wrote past the buffer";
    // strnlen stops at `size` even if no NUL was written, so a wrong result shows up as a failed
    // comparison and not as a read past the end.
    return std::string(buffer.data(), strnlen(buffer.data(), size));
}

TEST(TextTest, BytesCrossBothSelectorsAndStayInsideTheBuffer) {
    const std::string pilcrow = "\xC2\xB6", smile = "\xF0\x9F\x98\x80";
    struct Case {
        const char* name;
        std::string in;
        // The buffer size in bytes, with the NUL included. "a" and the pilcrow need 1 + 2 + 1 = 4
        // bytes, so a buffer of 3 gets only "a". "ab" and the emoji need 2 + 4 + 1 = 7, so a
        // buffer of 6 gets only "ab".
        uint32_t size;
        std::u16string units;
        std::string out;
    } cases[] = {
        {"ascii", "Hello", 16, u"Hello", "Hello"},
        {"pilcrow reads as U+00B6", "a" + pilcrow + "b", 16, u"a\u00B6b", "a" + pilcrow + "b"},
        {"outside the BMP: two units, four bytes", smile, 16, u"\U0001F600", smile},
        {"exactly fits with the NUL", "abcd", 5, u"abcd", "abcd"},
        {"ascii cut to fit", "abcdef", 4, u"abcdef", "abc"},
        {"two-byte character not split", "a" + pilcrow, 3, u"a\u00B6", "a"},
        {"four-byte character not split", "ab" + smile, 6, u"ab\U0001F600", "ab"},
        {"room for the NUL only", "abc", 1, u"abc", ""},
        {"invalid bytes read as U+FFFD", "a\xFF", 16, u"a\uFFFD", "a\xEF\xBF\xBD"},
    };
    // Both selectors run through the same table, so they are expected to give the same results.
    for (int32_t selector : {fmx::kEncoding_Native, fmx::kEncoding_UTF8}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", selector " + std::to_string(selector));
            std::u16string units;
            EXPECT_EQ(RoundTrip(c.in, selector, c.size, &units), c.out);
            // The units are checked as well as the bytes, because a wrong reading that the writing
            // undoes again would otherwise go unnoticed.
            EXPECT_EQ(units, c.units);
        }
    }
}

TEST(TextTest, GetBytesOfPartsAndEdgeBuffers) {
    TextHandle text(u"x\u00B6yz");
    fmx::SdkError err{1, 0};
    char buffer[8];
    // Position and count are in UTF-16 units, while the buffer size is in bytes. Two units from
    // position 1 are U+00B6 and y, which take three bytes.
    FM_Text_GetBytes(text.t, buffer, sizeof buffer, 1, 2, fmx::kEncoding_UTF8, &err);
    EXPECT_STREQ(buffer, "\xC2\xB6y");
    // A start past the end of the four units is no error; the buffer still gets its NUL.
    FM_Text_GetBytes(text.t, buffer, sizeof buffer, 9, fmx::kTextAll, fmx::kEncoding_UTF8, &err);
    EXPECT_STREQ(buffer, "");
    buffer[0] = 'K';
    FM_Text_GetBytes(text.t, buffer, 0, 0, fmx::kTextAll, fmx::kEncoding_UTF8, &err);
    EXPECT_EQ(buffer[0], 'K') << "a buffer of size 0 is not touched";
    // A null buffer is accepted without an error, even with a size that is not 0.
    FM_Text_GetBytes(text.t, nullptr, 8, 0, fmx::kTextAll, fmx::kEncoding_UTF8, &err);
    EXPECT_EQ(err.code, 0u);
    // Half of a surrogate pair is not a character: it is written as U+FFFD.
    TextHandle pair(u"\U0001F600");
    // A count of 1 takes only the first unit of the pair.
    FM_Text_GetBytes(pair.t, buffer, sizeof buffer, 0, 1, fmx::kEncoding_UTF8, &err);
    EXPECT_STREQ(buffer, "\xEF\xBF\xBD");
}

TEST(TextTest, ZeroUnitsAreKeptByLengthAndEndTheOthers) {
    const fmx::unichar16 units[] = {u'a', 0, u'b', 0};
    TextHandle text;
    fmx::SdkError err{1, 0};
    // The length of 3 takes a, the zero unit and b. The last zero is not part of the text.
    FM_Text_AssignUnicodeWithLength(text.t, units, 3, &err);
    EXPECT_EQ(FM_Text_GetSize(text.t, &err), 3u);
    char buffer[8];
    // Filled with X so that the NUL after b can only come from the call.
    std::memset(buffer, 'X', sizeof buffer);
    FM_Text_GetBytes(text.t, buffer, sizeof buffer, 0, fmx::kTextAll, fmx::kEncoding_UTF8, &err);
    // Both strings are built with a length of 4, since a plain C string comparison would stop at
    // the zero after a.
    EXPECT_EQ(std::string(buffer, 4), std::string("a\0b\0", 4));
    // Without a length, the same units end at the first zero, and only a is left.
    FM_Text_AssignUnicode(text.t, units, &err);
    EXPECT_EQ(text.str(), u"a");
    fmx::unichar16 out[4] = {9, 9, 9, 9};
    FM_Text_GetUnicode(text.t, out, 0, fmx::kTextAll, &err);
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(out[1], 9) << "the caller adds the zero unit";
}

TEST(TextTest, EditingClipsToTheText) {
    fmx::SdkError err{1, 0};
    TextHandle text(u"Twk_Velcast ( script )"), paren(u"(");
    uint32_t at = FM_Text_Find(text.t, paren.t, 0, &err);
    EXPECT_EQ(at, 12u);
    // Keeps what stands before the parenthesis: the text has 22 units, so the 10 from position 12
    // onwards go.
    FM_Text_DeleteText(text.t, at, FM_Text_GetSize(text.t, &err) - at, &err);
    EXPECT_EQ(text.str(), u"Twk_Velcast ");

    // No match: the delete that the system then does removes nothing.
    TextHandle plain(u"NoParen");
    at = FM_Text_Find(plain.t, paren.t, 0, &err);
    EXPECT_EQ(at, fmx::kTextNotFound);
    // The start is now kTextNotFound and the count is calculated from it, so the two describe no
    // real range. DeleteText must leave the text as it is.
    FM_Text_DeleteText(plain.t, at, FM_Text_GetSize(plain.t, &err) - at, &err);
    EXPECT_EQ(plain.str(), u"NoParen");

    TextHandle s(u"abc"), other(u"XYZ");
    // Takes the source from position 1, which is "YZ".
    FM_Text_AppendText(s.t, other.t, 1, fmx::kTextAll, &err);
    EXPECT_EQ(s.str(), u"abcYZ");
    FM_Text_InsertText(s.t, other.t, 1, &err);
    EXPECT_EQ(s.str(), u"aXYZbcYZ");
    // A position past the end inserts at the end.
    FM_Text_InsertText(s.t, other.t, 100, &err);
    EXPECT_EQ(s.str(), u"aXYZbcYZXYZ");
    // Replaces the old content with a part of the other text. Five units are asked for from
    // position 2, but only Z is there.
    FM_Text_SetText(s.t, other.t, 2, 5, &err);
    EXPECT_EQ(s.str(), u"Z");
    // Source and target are the same object, so the units to add must not be lost or run on while
    // the text grows.
    FM_Text_AppendText(s.t, s.t, 0, fmx::kTextAll, &err);
    EXPECT_EQ(s.str(), u"ZZ") << "appending a text to itself";
    FM_Text_DeleteText(s.t, 5, 1, &err);
    EXPECT_EQ(s.str(), u"ZZ");
    EXPECT_EQ(FM_Text_Find(s.t, other.t, 99, &err), fmx::kTextNotFound);
    EXPECT_EQ(err.code, 0u);
}

TEST(TextTest, ComparisonsAreExactByUnits) {
    struct Case {
        std::u16string a, b;
        // Units decide the order. U+1F600 begins with the surrogate D83D, which is below FFFF, so
        // it sorts first although its code point is higher. A text that is the beginning of
        // another one is the smaller.
        int order;  // sign of a compared with b
    } cases[] = {
        {u"abc", u"abc", 0}, {u"abc", u"ABC", 1}, {u"ab", u"abc", -1},
        {u"", u"", 0},       {u"z", u"\u00E9", -1},  // by units, not by any collation
        {u"\uFFFF", u"\U0001F600", 1},              // units, not code points
    };
    fmx::SdkError err{1, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmsim::ToUtf8(c.a) + " vs " + fmsim::ToUtf8(c.b));
        TextHandle a(c.a), b(c.b);
        // All six operators are checked against the one sign, so they cannot contradict each other
        // unnoticed.
        EXPECT_EQ(FM_Text_operatorEQ(a.t, b.t, &err), c.order == 0);
        EXPECT_EQ(FM_Text_operatorNE(a.t, b.t, &err), c.order != 0);
        EXPECT_EQ(FM_Text_operatorLT(a.t, b.t, &err), c.order < 0);
        EXPECT_EQ(FM_Text_operatorLE(a.t, b.t, &err), c.order <= 0);
        EXPECT_EQ(FM_Text_operatorGT(a.t, b.t, &err), c.order > 0);
        EXPECT_EQ(FM_Text_operatorGE(a.t, b.t, &err), c.order >= 0);
    }
}

TEST(TextTest, LowercaseIsUnicode) {
    // Since U+0130 becomes two units, the text can grow, and the result cannot be written over the
    // input unit by unit.
    struct Case {
        std::u16string in, out;
    } cases[] = {
        {u"SafeIdle", u"safeidle"},
        {u"\u00C9T\u00C9", u"\u00E9t\u00E9"},
        {u"\u0130", u"i\u0307"},          // full mapping: one unit becomes two
        {u"\U00010400", u"\U00010428"},  // outside the BMP
        {u"12 \u00B6!", u"12 \u00B6!"},
    };
    fmx::SdkError err{1, 0};
    for (const Case& c : cases) {
        TextHandle t(c.in);
        FM_Text_Lowercase(t.t, &err);
        EXPECT_EQ(t.str(), c.out) << fmsim::ToUtf8(c.in);
    }
}

}  // namespace
