// The tick clock and the conversions of host texts to UTF-8 byte strings and wide
// strings, on the system's copy in this program.
#include "core/TextConversions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FMWrapper/FMSim.h"
#include "MacSim.h"
#include "support/FaultSweep.h"

namespace {

fmx::TextAutoPtr Text(const std::u16string& s) { return fmx::TextAutoPtr(fmsim::NewText(s)); }

// Takes over the array made with new[]; the string is copied out before the bytes are freed.
std::string Take(char* bytes) {
    std::unique_ptr<char[]> owned(bytes);
    return std::string(owned.get());
}

// A parameter vector of texts, deleted with the test.
struct Parameters {
    explicit Parameters(std::initializer_list<std::u16string> texts) {
        fmx::SdkError err{1, 0};
        vect = FM_DataVect_Constructor1(&err);
        for (const auto& t : texts) {
            fmx::Data* d = fmsim::NewTextData(t);
            FM_DataVect_PushBack(vect, d, &err);
            // The vector must hold its own copy after the push, since this value is deleted here
            // while the tests still read the parameter.
            fmsim::DeleteData(d);
        }
    }
    ~Parameters() {
        fmx::SdkError err{1, 0};
        FM_DataVect_Delete(vect, &err);
    }
    // Owned by the struct and deleted in its destructor, so a Parameters must not be copied.
    fmx::DataVect* vect;
};

TEST(TicksTest, TicksAreTheClockUnchangedAndWrap) {
    uint32_t now = 0xFFFFFFFEu;
    // The clock reads now by reference, so each assignment below moves the time for the next call.
    macsim::SetTickClock([&] { return now; });
    EXPECT_EQ(GetSystemTicks(), 0xFFFFFFFEu);
    now = 0xFFFFFFFFu;
    EXPECT_EQ(GetSystemTicks(), 0xFFFFFFFFu);
    now = 0;  // past 2^32 ticks the count starts again
    EXPECT_EQ(GetSystemTicks(), 0u);
    // Taken out before the test ends, because the clock refers to the local now.
    macsim::SetTickClock({});
}

TEST(FmxTextToCharTest, WholeTextAsUtf8) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"", ""},
        {u"SELECT 'a'", "SELECT 'a'"},
        {u"\u00B6\u20AC", "\xC2\xB6\xE2\x82\xAC"},
        {u"\U0001F600x", "\xF0\x9F\x98\x80x"},  // two units, four bytes
        {u"\uFFFF\uFFFF\uFFFF", "\xEF\xBF\xBF\xEF\xBF\xBF\xEF\xBF\xBF"},  // three bytes a unit, the most
    };
    for (const auto& [text, bytes] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(Take(FmxTextToChar(Text(text))), bytes);
    }
}

// The text handed in is deleted as the call ends, also when a failure leaves it.
TEST(FmxTextToCharTest, HostFailureIsRaisedAndNothingLeaks) {
    // A run that gets through in spite of a fault must still answer "abc"; the result is the
    // number of runs that met a failure.
    const uint64_t faulted = velcast_test::RunSweep({
        .name = "FmxTextToChar",
        .operation = [] { return velcast_test::Outcome{.value = Take(FmxTextToChar(Text(u"abc")))}; },
        .allowed = [](const velcast_test::Outcome& r) { return r.value == "abc"; },
    });
    // Guards against a sweep that passes because its faults never reached a host call.
    EXPECT_GE(faulted, 2u);
}

TEST(FmxTextAppendCharTest, AppendsOneCharacter) {
    EXPECT_EQ(Take(FmxTextAppendChar(Text(u"abc"), 'd')), "abcd");
    // An appended zero ends the byte string where it already ended, so the text looks unchanged.
    EXPECT_EQ(Take(FmxTextAppendChar(Text(u"abc"), '\0')), "abc");
    EXPECT_EQ(Take(FmxTextAppendChar(Text(u""), ';')), ";");
}

TEST(GetFunctionParameterAsCharTest, TextOfTheParameter) {
    Parameters p{u"first", u"z\u00E9ro"};
    EXPECT_EQ(Take(GetFunctionParameterAsChar(*p.vect, 0)), "first");
    // The accented letter is one unit but two bytes, C3 A9.
    EXPECT_EQ(Take(GetFunctionParameterAsChar(*p.vect, 1)), "z\xC3\xA9ro");
}

TEST(ConvertIntToTextAutoPtrTest, HostTextOfTheNumber) {
    // The smallest int is written as a difference because 2147483648 does not fit an int before
    // the minus is applied.
    for (auto [value, text] : {std::pair{0, u"0"}, {-42, u"-42"}, {2147483647, u"2147483647"},
                               {-2147483647 - 1, u"-2147483648"}}) {
        SCOPED_TRACE(value);
        fmx::TextAutoPtr t = ConvertIntToTextAutoPtr(value);
        EXPECT_EQ(fmsim::TextOf(t.get()), text);
    }
}

TEST(WideStringTest, OneWideCharacterPerUnitUpToZero) {
    WStringAutoPtr w = fmxTextAutoPtrAsWideString(Text(u"a\U0001F600b"));
    ASSERT_TRUE(w);
    // Four wide characters: the halves of the surrogate pair stay apart and are not joined into
    // one.
    EXPECT_EQ(*w, (std::wstring{L'a', wchar_t(0xD83D), wchar_t(0xDE00), L'b'}));
    EXPECT_EQ(*fmxTextAutoPtrAsWideString(Text(u"")), L"");
    EXPECT_EQ(*fmxTextAutoPtrAsWideString(Text(std::u16string(u"ab\0cd", 5))), L"ab");
    Parameters p{u"x", u"\u00B6y"};
    EXPECT_EQ(*ParameterAsWideString(*p.vect, 1), L"\u00B6y");
}

TEST(WideStringTest, HostFailureGivesTheEmptyString) {
    // Taken before the parameter vector is made, so the vector itself counts in the comparison at
    // the end.
    const uint64_t live = fmsim::LiveObjects();
    Parameters p{u"text"};
    for (uint64_t nth : {1, 2, 3}) {
        SCOPED_TRACE(nth);
        // The middle call fails with code 2 and the others with 1, so both kinds of failure must
        // end in the empty string.
        fmsim::FailCall(nth, nth == 2 ? 2 : 1);
        WStringAutoPtr w = ParameterAsWideString(*p.vect, 0);
        // Cleared before the checks, so that a fault not yet used up cannot hit a later host call.
        fmsim::ClearFaults();
        ASSERT_TRUE(w);
        EXPECT_EQ(*w, L"");
        fmsim::FailCall(nth, 1);
        w = fmxTextAutoPtrAsWideString(Text(u"text"));
        fmsim::ClearFaults();
        // Starting from a text there are two calls that produce the string; the third deletes the
        // text. At nth 3 the result is therefore complete, and the failed delete is passed over.
        EXPECT_EQ(*w, nth <= 2 ? L"" : L"text");
    }
    // The failed reads have left the parameter itself intact.
    EXPECT_EQ(*ParameterAsWideString(*p.vect, 0), L"text");
    // The parameter vector, and the text whose delete failed at nth 3.
    EXPECT_EQ(fmsim::LiveObjects(), live + 2);
}

}  // namespace
