// The conversions between host values and plain values: byte strings with room
// for every UTF-8 byte, 16-bit and wide strings, number texts, copies by native
// type, row cells, and the failure rule of each (which stop a host failure with
// a fallback, which pass it on having deleted their temporaries).
#include "core/HostValues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "FMWrapper/FMSim.h"
#include "Values.h"
#include "support/FaultSweep.h"

namespace {

// The fixture keeps no values of its own. A fault armed with FailCall lives in the simulator,
// outside the test object, so it would outlast the test that armed it.
class HostValuesTest : public ::testing::Test {
protected:
    // Runs also after a failed ASSERT has left a test early, so an armed fault cannot hit the host
    // calls of the next test.
    void TearDown() override { fmsim::ClearFaults(); }
};

// The wrapper takes over the text that NewText creates. Used as an argument, as in
// Text2Char(T(...)), it lives until the full expression ends, which is long enough for the call
// that reads it.
fmx::TextAutoPtr T(const std::u16string& s) { return fmx::TextAutoPtr(fmsim::NewText(s)); }

// A parameter vector of text values.
fmx::DataVectAutoPtr Params(std::initializer_list<std::u16string> texts) {
    // Filled through the simulator's own items instead of a host push call. Each move hands the
    // value to the vector, which then owns it, and the position in the list is the zero-based
    // parameter index.
    fmx::DataVectAutoPtr v;
    for (const auto& t : texts) {
        auto d = std::make_unique<fmx::Data>();
        fmsim::SetText(*d, t);
        v.get()->items.push_back(std::move(d));
    }
    return v;
}

// Takes over an array made with new[]. The returned string is built before hold frees the bytes,
// and it ends at the first zero byte, so this suits only texts without inner zeros.
std::string Bytes(char* owned) {
    std::unique_ptr<char[]> hold(owned);
    return hold.get();
}

// Takes over an array of at least n + 1 units. The caller gives n because a text may hold zero
// units, so scanning for the end would stop too early: for "a", zero, "b" with n = 3 the
// terminator is looked for at index 3.
std::u16string Units(fmx::unichar16* owned, size_t n) {
    std::unique_ptr<fmx::unichar16[]> hold(owned);
    EXPECT_EQ(hold[n], 0);
    return std::u16string(hold.get(), hold.get() + n);
}

std::u16string TextOf(const fmx::TextAutoPtr& t) { return fmsim::TextOf(t.get()); }

TEST_F(HostValuesTest, ByteStringsHoldEveryUtf8Byte) {
    // Three units of three UTF-8 bytes each need nine bytes: none may be cut.
    EXPECT_EQ(Bytes(stls::Text2Char(T(u"\u65E5\u672C\u8A9E"))), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    // Three units, one for the letter and two for the surrogate pair, become 1 + 4 = 5 bytes.
    EXPECT_EQ(Bytes(stls::Text2Char(T(u"a\U0001F600"))), "a\xF0\x9F\x98\x80");
    // An empty text still yields an array of its own holding the terminator, not null, and the
    // caller deletes it like any other.
    char* empty = stls::Text2Char(T(u""));
    EXPECT_EQ(empty[0], '\0');
    delete[] empty;
    auto params = Params({u"x", u"\u20AC\u20AC\u20AC"});
    // The index counts from zero, so 1 picks the second parameter: three units that need nine
    // bytes.
    EXPECT_EQ(Bytes(stls::DataVect2Char(*params, 1)), "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
}

TEST_F(HostValuesTest, SixteenBitStringsCopyEveryUnit) {
    EXPECT_EQ(Units(stls::Text2UniChar(T(u"")), 0), u"");
    // The length 3 is given because a string built from the bare literal would end at the zero and
    // lose the "b".
    std::u16string withZero(u"a\0b", 3);
    EXPECT_EQ(Units(stls::Text2UniChar(T(withZero)), 3), withZero);
    auto params = Params({u"\U0001F600z"});
    // The surrogate pair counts as two units, so with the "z" the terminator stands at index 3.
    EXPECT_EQ(Units(stls::DataVect2Unichar(*params, 0), 3), u"\U0001F600z");
}

TEST_F(HostValuesTest, WideStringsHaveOneCharacterPerUnitUpToTheFirstZero) {
    EXPECT_EQ(*GetFMXTextAsWideString(T(u"")), L"");
    // The source really holds four units, so it is the conversion that cuts at the zero, unlike
    // Text2UniChar, which copies past it.
    EXPECT_EQ(*GetFMXTextAsWideString(T(std::u16string(u"ab\0c", 4))), L"ab");
    // Even where wchar_t could hold the whole character, the pair is not joined: U+1F600 stays
    // 0xD83D followed by 0xDE00, two wide characters.
    std::wstring pair = *GetFMXTextAsWideString(T(u"\U0001F600"));
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0], static_cast<wchar_t>(0xD83D));
    EXPECT_EQ(pair[1], static_cast<wchar_t>(0xDE00));
    auto params = Params({u"one", u"caf\u00E9"});
    EXPECT_EQ(*GetDataVectAsWideString(*params, 1), L"caf\u00E9");
}

TEST_F(HostValuesTest, NumbersAndTheirTexts) {
    EXPECT_EQ(TextOf(stls::Int2Text(-42)), u"-42");
    EXPECT_EQ(TextOf(stls::Int2Text(0)), u"0");
    int16_t minusOne = -1;
    EXPECT_EQ(TextOf(stls::Err2Text(minusOne)), u"-1");
    // The fraction is cut off, not rounded: 12.7 gives 12 and not 13.
    EXPECT_EQ(stls::Text2Int(T(u"12.7")), 12);
    EXPECT_EQ(stls::Text2Int(T(u"-3")), -3);
    // A number's text keeps its fraction.
    EXPECT_EQ(TextOf(stls::FixPtr2Text(stls::Text2FixPtr(T(u"1.5")))), u"1.5");
    EXPECT_EQ(TextOf(stls::FixPtr2Text(stls::Text2FixPtr(T(u"-70000")))), u"-70000");
    EXPECT_EQ(TextOf(stls::Bool2Text(true)), u"1");
    EXPECT_EQ(TextOf(stls::Bool2Text(false)), u"0");
    // The result is a number object, so it is read back through the host's own conversion to a
    // long: 1 for true and, below, 0 for false.
    EXPECT_EQ(fmx::SdkCall(FM_FixPt_AsLong, static_cast<const fmx::FixPt*>(stls::Bool2AutoPtr(true).get())), 1);
    EXPECT_EQ(fmx::SdkCall(FM_FixPt_AsLong, static_cast<const fmx::FixPt*>(stls::Bool2AutoPtr(false).get())), 0);

    fmx::DataAutoPtr d;
    // One value object serves both setters. Each must replace type as well as content: first a
    // number, then a text in the same object.
    stls::Int2Data(-7, *d);
    EXPECT_EQ(fmsim::ValueOf(d.get()).type, fmx::numberType);
    EXPECT_EQ(fmsim::ValueOf(d.get()).text, u"-7");
    // The bytes are read as UTF-8: C3 A9 becomes the single unit U+00E9, not two units.
    stls::SetChar2Data("caf\xC3\xA9", *d);
    EXPECT_EQ(fmsim::ValueOf(d.get()).type, fmx::textType);
    EXPECT_EQ(fmsim::ValueOf(d.get()).text, u"caf\u00E9");

    fmx::TextAutoPtr t = T(u"Velcast");
    // Changes t in place and adds the bytes as they are, with the leading blank.
    stls::AppendChar2Text(t, " Hello");
    EXPECT_EQ(TextOf(t), u"Velcast Hello");
    EXPECT_EQ(TextOf(stls::Char2Text("")), u"");
}

TEST_F(HostValuesTest, TextsAssignedAppendedAndCopied) {
    fmx::TextAutoPtr t = T(u"old");
    AssignText(t.get(), "caf\xC3\xA9");
    EXPECT_EQ(TextOf(t), u"caf\u00E9");
    // An empty string must replace the old content; treating it as nothing to do would leave the
    // earlier word standing.
    AssignText(t.get(), "");
    EXPECT_EQ(TextOf(t), u"");

    // A zero unit and a surrogate pair are units like any other: appended and copied whole.
    const std::u16string whole(u"a\0b\U0001F600", 5);
    // Five units: the letter, the zero, the letter and the two halves of the pair.
    fmx::TextAutoPtr piece = T(whole);
    AppendText(t.get(), piece.get());
    // The second append has to start after unit 5, behind the zero that the first one brought in.
    // Ten units result; an append that looked for a zero as the end would give fewer.
    AppendText(t.get(), piece.get());
    EXPECT_EQ(TextOf(t), whole + whole);
    fmx::TextAutoPtr copy = CopyText(piece.get());
    EXPECT_EQ(TextOf(copy), whole);
    AssignText(piece.get(), "x");
    EXPECT_EQ(TextOf(copy), whole);  // a copy, not a view of its source
    EXPECT_EQ(TextOf(CopyText(T(u"").get())), u"");
}

TEST_F(HostValuesTest, ParametersReadAsBooleansAndNumbers) {
    auto params = Params({u"1", u"0", u"41.9", u"-2"});
    // The last argument is the answer for a failure. Here and in the next check it is the opposite
    // of the parameter, so a right answer can only come from reading the parameter.
    EXPECT_TRUE(stls::DataVect2Bool(*params, 0, false));
    EXPECT_FALSE(stls::DataVect2Bool(*params, 1, true));
    // Cut towards zero as in Text2Int: 41.9 gives 41.
    EXPECT_EQ(stls::DataVect2Int(*params, 2), 41);
    EXPECT_EQ(stls::DataVect2Int(*params, 3), -2);
}

TEST_F(HostValuesTest, SetData2DataCopiesByNativeType) {
    fmx::Data text, number, date, time, stamp, binary, boolean, invalid, unknown;
    fmsim::SetText(text, u"abc");
    // Set apart by hand so that the end of the test can tell whether the locale travels with the
    // text.
    text.locale.type = fmx::kLocale_None;
    fmsim::SetNumber(number, mpq_class(3, 2));
    fmsim::SetDate(date, fmsim::DayNumber(2024, 2, 29));
    fmsim::SetTime(time, mpq_class(3723));
    // Day number times seconds per day, plus 60: one minute past midnight on 29 February 2024.
    fmsim::SetTimestamp(stamp, mpq_class(fmsim::DayNumber(2024, 2, 29) * fmsim::kSecondsPerDay + 60));
    fmsim::SetBinary(binary, {1, 2, 3});
    fmsim::SetNumber(boolean, mpq_class(1), fmx::booleanType);
    fmsim::SetNumber(unknown, mpq_class(9));
    // The type is overwritten after the number is set, so the object holds a value under a type
    // that SetData2Data does not copy. The object named invalid, in contrast, is left as
    // constructed.
    unknown.type = 8;

    // The answer alone does not tell whether something was copied: the unknown type answers 0 like
    // a successful copy, and only the invalid one answers -1. So each case also names the type the
    // destination must end with.
    struct Case {
        const char* name;
        const fmx::Data* source;
        int16_t answer;
        int32_t type;  // of the destination afterwards
    };
    const Case cases[] = {
        {"text", &text, 0, fmx::textType},       {"number", &number, 0, fmx::numberType},
        {"date", &date, 0, fmx::dateType},       {"time", &time, 0, fmx::timeType},
        {"timestamp", &stamp, 0, fmx::timeStampType}, {"binary", &binary, 0, fmx::binaryType},
        {"boolean", &boolean, 0, fmx::numberType},    // a boolean arrives as a number
        {"invalid", &invalid, -1, fmx::textType},     // nothing written
        {"unknown", &unknown, 0, fmx::textType},      // nothing written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fmx::Data destination;
        // Every round starts from a fresh text destination, so an untouched one can be recognised
        // by its type and by the word "before".
        fmsim::SetText(destination, u"before");
        EXPECT_EQ(stls::SetData2Data(*c.source, destination), c.answer);
        EXPECT_EQ(destination.type, c.type);
        // A destination that is still a text means nothing was written, except when the source was
        // itself the text. That case is told apart by its address and goes to the comparison with
        // the source.
        if (c.type == fmx::textType && c.source != &text) {
            EXPECT_EQ(fmsim::GetText(destination), u"before");
        } else {
            EXPECT_EQ(fmsim::GetText(destination), fmsim::GetText(*c.source));
        }
    }
    fmx::Data copy;
    stls::SetData2Data(text, copy);
    EXPECT_EQ(copy.locale.type, fmx::kLocale_None);  // the source's locale
    fmx::Data bytes;
    stls::SetData2Data(binary, bytes);
    EXPECT_EQ(bytes.binary.bytes, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(HostValuesTest, RowDataCopiesOneCell) {
    fmx::RowVect rows;
    for (int r = 0; r < 2; ++r) {
        auto row = std::make_unique<fmx::DataVect>();
        for (int c = 0; c < 3; ++c) {
            auto d = std::make_unique<fmx::Data>();
            // Each cell names its own place, so swapped indexes would show: row 1, column 0 holds
            // "r1c0", row 0, column 1 "r0c1". The last column holds numbers, 1 * 10 + 2 = 12 in
            // row 1.
            if (c == 2) fmsim::SetNumber(*d, mpq_class(r * 10 + c));
            else fmsim::SetText(*d, {u'r', static_cast<char16_t>(u'0' + r), u'c', static_cast<char16_t>(u'0' + c)});
            row->items.push_back(std::move(d));
        }
        rows.rows.push_back(std::move(row));
    }
    fmx::Data destination;
    EXPECT_EQ(stls::RowData(rows, 1, 0, destination), 0);
    EXPECT_EQ(fmsim::ValueOf(&destination).text, u"r1c0");
    // The same destination is used again, so the copy must also turn a text value into a number.
    EXPECT_EQ(stls::RowData(rows, 1, 2, destination), 0);
    EXPECT_EQ(fmsim::ValueOf(&destination).type, fmx::numberType);
    EXPECT_EQ(fmsim::ValueOf(&destination).text, u"12");
    // Past the last row or column the host answers an empty (invalid) value.
    EXPECT_EQ(stls::RowData(rows, 5, 0, destination), -1);
}

TEST_F(HostValuesTest, FourOperationsStopAHostFailureWithTheirFallback) {
    // Each fallback is the opposite of what the parameter reads without a failure.
    auto params = Params({u"1", u"25", u"text", u"0"});
    fmx::TextAutoPtr text = T(u"text");
    // Both codes are run because a failure may arrive as different exceptions, code 2 as a generic
    // one, and the fallback must cover each.
    for (uint32_t code : {1u, 2u}) {
        SCOPED_TRACE(code);
        // Taken after the shared texts exist, so every later difference would be a temporary left
        // behind.
        uint64_t live = fmsim::LiveObjects();
        // The count starts again with each FailCall: 1 means the next host call, whatever ran
        // before.
        fmsim::FailCall(1, code);
        EXPECT_FALSE(stls::DataVect2Bool(*params, 0, false));
        fmsim::FailCall(1, code);
        EXPECT_TRUE(stls::DataVect2Bool(*params, 3, true));
        fmsim::FailCall(2, code);  // the number is read, its conversion fails
        EXPECT_EQ(stls::DataVect2Int(*params, 1), 0);
        // Two host calls produce the wide string from a text, and a failure in either one gives
        // the empty string.
        for (uint64_t k = 1; k <= 2; ++k) {
            fmsim::FailCall(k, code);
            EXPECT_EQ(*GetFMXTextAsWideString(text), L"");
        }
        // Reading from a parameter takes one host call more than reading from a text, so k runs to
        // 3. The count of live objects is checked after each k, because the later failures come
        // when a temporary already exists.
        for (uint64_t k = 1; k <= 3; ++k) {
            fmsim::FailCall(k, code);
            EXPECT_EQ(*GetDataVectAsWideString(*params, 2), L"");
            EXPECT_EQ(fmsim::LiveObjects(), live);
        }
        fmsim::ClearFaults();
    }
    // With the faults cleared the same call reads the real text, so the empty answers above came
    // from the failures and not from the parameter.
    EXPECT_EQ(*GetDataVectAsWideString(*params, 2), L"text");
}

using velcast_test::SweepAgainstClean;

// The sweep compares runs by strings, so results are brought into UTF-8 first. The overload for
// values works for numbers too: 3 reads as "3".
std::string Utf8(const fmx::TextAutoPtr& t) { return fmsim::ToUtf8(TextOf(t)); }
std::string Utf8(const fmx::Data& d) { return fmsim::ToUtf8(fmsim::ValueOf(&d).text); }

// Every run that meets a host failure passes it on, having deleted its temporaries; a run
// that goes on (a failed delete passed over) answers what a clean one does.
TEST_F(HostValuesTest, TheOthersPassAHostFailureOnAfterDeletingTheirTemporaries) {
    auto params = Params({u"\u20AC5"});
    fmx::Data source;
    fmsim::SetText(source, u"copy");
    // The operation builds its input anew inside the lambda, so no run starts from what a failed
    // run left behind.
    SweepAgainstClean("Text2Char", [] { return Bytes(stls::Text2Char(T(u"\u20AC"))); });
    SweepAgainstClean("Text2UniChar", [] { return fmsim::ToUtf8(Units(stls::Text2UniChar(T(u"ab")), 2)); });
    // The exact fraction is compared, 5/2 for 2.5, so no rounding can hide a difference.
    SweepAgainstClean("Text2FixPtr", [] { return stls::Text2FixPtr(T(u"2.5")).get()->value.get_str(); });
    SweepAgainstClean("Text2Int", [] { return std::to_string(stls::Text2Int(T(u"2.5"))); });
    SweepAgainstClean("Int2Text", [] { return Utf8(stls::Int2Text(5)); });
    SweepAgainstClean("Err2Text", [] {
        int16_t e = -1;
        return Utf8(stls::Err2Text(e));
    });
    // Two conversions in one expression: when the outer one fails, the number made by the inner
    // one must still be deleted.
    SweepAgainstClean("FixPtr2Text", [] { return Utf8(stls::FixPtr2Text(stls::Bool2AutoPtr(true))); });
    SweepAgainstClean("Bool2Text", [] { return Utf8(stls::Bool2Text(true)); });
    SweepAgainstClean("DataVect2Char", [&] { return Bytes(stls::DataVect2Char(*params, 0)); });
    SweepAgainstClean("DataVect2Unichar", [&] { return fmsim::ToUtf8(Units(stls::DataVect2Unichar(*params, 0), 2)); });
    SweepAgainstClean("SetData2Data", [&] {
        fmx::DataAutoPtr d;
        // The answer is joined with the copied text, "0 copy" in a clean run, so a run with the
        // right text but a wrong answer counts as different too.
        const int16_t code = stls::SetData2Data(source, *d);
        return std::to_string(code) + " " + Utf8(*d);
    });
    SweepAgainstClean("Int2Data", [] {
        fmx::DataAutoPtr d;
        stls::Int2Data(3, *d);
        return Utf8(*d);
    });
    SweepAgainstClean("SetChar2Data", [] {
        fmx::DataAutoPtr d;
        stls::SetChar2Data("x", *d);
        return Utf8(*d);
    });
    SweepAgainstClean("AppendChar2Text", [] {
        fmx::TextAutoPtr t = T(u"a");
        stls::AppendChar2Text(t, "b");
        return Utf8(t);
    });
    SweepAgainstClean("CopyText", [] {
        fmx::TextAutoPtr source = T(u"ab");
        return Utf8(CopyText(source.get()));
    });

    // A failure passes on as the host raised it: code 2 as a generic exception.
    fmsim::FailCall(2, 2);
    // The delete[] runs only if nothing is thrown; then the expectation fails, but the array is
    // still freed.
    EXPECT_THROW(delete[] stls::Text2Char(T(u"x")), std::exception);
}

}  // namespace
