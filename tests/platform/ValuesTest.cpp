// The host's value conversions and data values: number texts, text read as a
// number, dates, times and timestamps, and the Data and DataVect calls.
#include <gtest/gtest.h>

#include "FMWrapper/FMSim.h"
#include "FMWrapper/FMWrapper.h"
#include "Values.h"

namespace {

// Reads an exact fraction from text, because a double could not hold values such as 0.05 exactly.
// The result is dereferenced without a check, so pass only texts that ParseDecimal accepts.
mpq_class Q(const char* decimal) { return *fmsim::ParseDecimal(decimal); }
std::string U8(const std::u16string& s) { return fmsim::ToUtf8(s); }

TEST(ValuesTest, NumberText) {
    struct Case {
        // The value is an exact fraction. One with a finite decimal form is written with all its
        // digits, less any trailing zeros. Thirds have no such form and are rounded to 16 digits,
        // which is why 2/3 ends in 7.
        mpq_class v;
        const char* text;
    } cases[] = {
        {0, "0"},
        {Q("-7"), "-7"},
        {Q("1254.50"), "1254.5"},
        {Q("0.5"), "0.5"},
        {Q("-0.05"), "-0.05"},
        {mpq_class(1, 3), "0.3333333333333333"},
        {mpq_class(2, 3), "0.6666666666666667"},
        {mpq_class(-2, 3), "-0.6666666666666667"},
        {Q("123456789012345678901234567890"), "123456789012345678901234567890"},
        {Q("0.00000000000000000001"), "0.00000000000000000001"},  // exact values keep every digit
    };
    for (const Case& c : cases) EXPECT_EQ(U8(fmsim::NumberToText(c.v)), c.text);
}

// Folding is plain lower-casing for ASCII (the characters just outside A-Z stay), full Unicode
// folding beyond it.
TEST(ValuesTest, CaseFolding) {
    // Folding does not depend on the place in a word: the last capital sigma becomes U+03C3, where
    // Unicode lower-casing would give the final form U+03C2.
    struct Case {
        std::u16string in, out;
    } cases[] = {
        {u"", u""},
        {u"Twk_Velcast", u"twk_velcast"},
        {u"@AZ[`az{ 09", u"@az[`az{ 09"},
        {u"Stra\u00DFe", u"strasse"},          // one unit becomes two
        {u"\u212A", u"k"},                      // the Kelvin sign folds to ASCII
        {u"\u03A3\u0391\u03A3", u"\u03C3\u03B1\u03C3"},
        {u"A\U00010400", u"a\U00010428"},      // outside the BMP
    };
    // Both sides are compared as UTF-8 so that a failure prints readable text.
    for (const Case& c : cases) EXPECT_EQ(U8(fmsim::FoldCase(c.in)), U8(c.out)) << U8(c.in);
}

TEST(ValuesTest, TextReadAsNumber) {
    // Digits are gathered from the whole text and other characters skipped, so TKV35FRG6HH84 gives
    // 35684. A minus or an opening parenthesis makes the number negative only when it comes before
    // any digit or point: (22) is -22, but 2(2) is 22 and .(22) is 0.22. Only the first point
    // counts, so 1.2.3 is 1.23.
    struct Case {
        std::u16string text;
        const char* number;  // null: no number
    } cases[] = {
        {u"TKV35FRG6HH84", "35684"}, {u"$1,254.50", "1254.5"}, {u"2 + 2", "22"}, {u"-22", "-22"},
        {u"(22)", "-22"},            {u"2 - 2", "22"},         {u"2(2)", "22"},  {u".(22)", "0.22"},
        {u"-.5", "-0.5"},            {u"007", "7"},            {u"1.2.3", "1.23"},
        {u"QTjPLeRMaCV", nullptr},   {u"", nullptr},           {u"-", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.text));
        auto v = fmsim::TextToNumber(c.text);
        // Must stop the test on a mismatch: the comparison below would otherwise be given a null
        // text.
        ASSERT_EQ(v.has_value(), c.number != nullptr);
        // In the rows without a number both sides are empty, and there is nothing to dereference.
        if (v) {
            EXPECT_EQ(U8(fmsim::NumberToText(*v)), c.number);
        }
    }
}

TEST(ValuesTest, DaysAndTheirTexts) {
    // Days count from 1, not 0, at 1 January of year 1.
    EXPECT_EQ(fmsim::DayNumber(1, 1, 1), 1);
    EXPECT_EQ(fmsim::DayNumber(2019, 10, 10), 737342);
    EXPECT_EQ(fmsim::DayNumber(4000, 12, 31), 1460970);
    EXPECT_EQ(fmsim::DayNumber(2019, 13, 1), fmsim::DayNumber(2020, 1, 1));  // months carry over
    EXPECT_EQ(fmsim::DayNumber(2019, 6, 0), fmsim::DayNumber(2019, 5, 31));
    EXPECT_EQ(fmsim::DayNumber(2019, 6, -2), fmsim::DayNumber(2019, 5, 29));
    EXPECT_EQ(fmsim::DayNumber(2019, 10, 35), fmsim::DayNumber(2019, 11, 4));
    EXPECT_EQ(fmsim::DayNumber(2020, 3, 1) - fmsim::DayNumber(2020, 2, 28), 2);  // leap year
    // Days 59 and 60 are 28 February and 1 March of year 1, which is no leap year. The first and
    // last values are the ends of the range, 1/1/0001 and 12/31/4000.
    for (int64_t day : {int64_t{1}, int64_t{59}, int64_t{60}, int64_t{737342}, int64_t{1460970}}) {
        int64_t y, m, d;
        fmsim::CivilFromDayNumber(day, y, m, d);
        EXPECT_EQ(fmsim::DayNumber(y, m, d), day);
        // The way through text must lead back to the same day too, so DateToText and TextToDate
        // have to agree on the order of month and day.
        EXPECT_EQ(fmsim::TextToDate(fmsim::DateToText(day)), day);
    }
    // Only the year is padded with zeros, to four digits.
    EXPECT_EQ(U8(fmsim::DateToText(1)), "1/1/0001");
    EXPECT_EQ(U8(fmsim::DateToText(737342)), "10/10/2019");
    // 4 hours are 14400 seconds, 34 minutes 2040, and 32 remain.
    EXPECT_EQ(U8(fmsim::TimeToText(Q("16472"))), "4:34:32");
    EXPECT_EQ(U8(fmsim::TimeToText(Q("5.25"))), "0:00:05.25");
    // Timestamps count seconds from midnight of day 1, so 50000 still falls on that day: 13 hours,
    // 53 minutes and 20 seconds.
    EXPECT_EQ(U8(fmsim::TimestampToText(Q("50000"))), "1/1/0001 13:53:20");
    // Day numbers start at 1 but seconds at 0, so day 737342 begins after 737341 whole days. The
    // remaining 3723 seconds are 1:02:03.
    EXPECT_EQ(U8(fmsim::TimestampToText(mpq_class(737341L * 86400 + 3723))), "10/10/2019 1:02:03");

    EXPECT_EQ(fmsim::TextToTime(u"4:34:32"), Q("16472"));
    EXPECT_EQ(fmsim::TextToTime(u"0:00:05.25"), Q("5.25"));
    // A time is a length and not only a time of day, so its hours may pass 24. The seconds may be
    // left out.
    EXPECT_EQ(fmsim::TextToTime(u"25:00"), Q("90000"));
    EXPECT_EQ(fmsim::TextToTimestamp(u"1/1/0001 13:53:20"), Q("50000"));
    // Text is stricter than DayNumber: a month 13 or a 30 February is refused and not carried
    // over.
    for (const char16_t* bad : {u"2/30/2019", u"13/1/2019", u"1/1", u"a/b/c", u"1/1/2019x", u""})
        EXPECT_FALSE(fmsim::TextToDate(bad).has_value()) << U8(bad);
    // Minutes are required, and neither minutes nor seconds may reach 60 or more.
    for (const char16_t* bad : {u"4:60", u"4", u"4:30:", u"4:30:61", u"x:30"})
        EXPECT_FALSE(fmsim::TextToTime(bad).has_value()) << U8(bad);
    // A date alone is no timestamp; the time has to be there.
    EXPECT_FALSE(fmsim::TextToTimestamp(u"10/10/2019").has_value());
}

TEST(ValuesTest, RoundingIsHalfAwayFromZero) {
    EXPECT_EQ(fmsim::RoundDecimal(Q("14.5"), 0), 15);
    EXPECT_EQ(fmsim::RoundDecimal(Q("-2.5"), 0), -3);
    // Negative places round to the left of the point: -1 means tens.
    EXPECT_EQ(fmsim::RoundDecimal(Q("123.456"), -1), 120);
    // 0.0165 at three places is 16.5 thousandths, an exact half that goes up to 17. The tie is
    // only exact because Q reads the text as a fraction.
    EXPECT_EQ(fmsim::RoundDecimal(Q("0.0165"), 3), Q("0.017"));
    EXPECT_EQ(fmsim::RoundDecimal(Q("-0.0164"), 3), Q("-0.016"));
}

TEST(ValuesTest, DataConvertsBetweenTypes) {
    fmx::SdkError err{1, 0};
    fmx::Data* d = FM_Data_Constructor1(&err);
    fmx::FixPt* n = FM_FixPt_Constructor1(-42, 16, &err);
    // The setters answer 0 when they accept the value, and something else when they refuse it.
    EXPECT_EQ(FM_Data_SetAsNumber(d, n, fmx::numberType, &err), 0);
    EXPECT_EQ(FM_Data_GetNativeType(d, &err), fmx::numberType);
    EXPECT_EQ(fmsim::TextOf(FM_Data_GetAsText(d, &err)), u"-42");
    EXPECT_TRUE(FM_Data_GetAsBoolean(d, &err));

    // Booleans are the numbers 1 and 0.
    EXPECT_EQ(FM_Data_SetAsBoolean(d, false, fmx::booleanType, &err), 0);
    EXPECT_EQ(FM_Data_GetNativeType(d, &err), fmx::booleanType);
    EXPECT_EQ(fmsim::TextOf(FM_Data_GetAsText(d, &err)), u"0");
    EXPECT_FALSE(FM_Data_GetAsBoolean(d, &err));
    // The type decides how a boolean is kept: as text it becomes "1". A date cannot hold one, and
    // the attempt below is refused.
    EXPECT_EQ(FM_Data_SetAsBoolean(d, true, fmx::textType, &err), 0);
    EXPECT_EQ(fmsim::ValueOf(d).text, u"1");
    EXPECT_TRUE(FM_Data_GetAsBoolean(d, &err));
    EXPECT_NE(FM_Data_SetAsBoolean(d, true, fmx::dateType, &err), 0);

    // A timestamp parameter: its seconds, as the system writes them into SQL.
    fmx::Text* t = FM_Text_Constructor1(&err);
    FM_Text_Assign(t, "10/10/2019 1:02:03", fmx::kEncoding_Native, &err);
    fmx::Locale* locale = FM_Locale_Constructor1(fmx::kLocale_System, &err);
    // With the timestamp type the text is read at once, so the setter is where a bad text would be
    // refused.
    EXPECT_EQ(FM_Data_SetAsText(d, t, locale, fmx::timeStampType, &err), 0);
    EXPECT_EQ(FM_Data_GetNativeType(d, &err), fmx::timeStampType);
    fmx::FixPt* seconds = FM_FixPt_Constructor1(0, 16, &err);
    FM_DateTime_GetSecondsSinceEpoch(FM_Data_GetAsTimeStamp(d, &err), seconds, &err);
    EXPECT_EQ(FM_FixPt_AsLong64(seconds, &err), 737341LL * 86400 + 3723);
    // Read as a date, the timestamp loses its time of day and gives the midnight that begins the
    // day.
    FM_DateTime_GetSecondsSinceEpoch(FM_Data_GetAsDate(d, &err), seconds, &err);
    EXPECT_EQ(FM_FixPt_AsLong64(seconds, &err), 737341LL * 86400);
    // Read as a time, it keeps only the seconds since that midnight.
    FM_DateTime_GetSecondsSinceEpoch(FM_Data_GetAsTime(d, &err), seconds, &err);
    EXPECT_EQ(FM_FixPt_AsLong64(seconds, &err), 3723);

    // Copying by native type, as the system does.
    fmx::Data* copy = FM_Data_Constructor1(&err);
    EXPECT_EQ(FM_Data_SetAsDate(copy, FM_Data_GetAsDate(d, &err), fmx::dateType, &err), 0);
    EXPECT_EQ(fmsim::ValueOf(copy).text, u"10/10/2019");
    EXPECT_EQ(fmsim::TextOf(FM_Data_GetAsText(copy, &err)), u"10/10/2019");
    // As a number a date is its day number, one more than the 737341 whole days in its seconds.
    EXPECT_EQ(FM_FixPt_AsLong(FM_Data_GetAsNumber(copy, &err), &err), 737342);
    EXPECT_EQ(FM_Data_SetAsTime(copy, FM_Data_GetAsTime(d, &err), fmx::timeType, &err), 0);
    EXPECT_EQ(fmsim::ValueOf(copy).text, u"1:02:03");
    EXPECT_EQ(FM_Data_SetAsTimeStamp(copy, FM_Data_GetAsTimeStamp(d, &err), fmx::timeStampType, &err), 0);
    EXPECT_EQ(fmsim::ValueOf(copy).text, u"10/10/2019 1:02:03");

    // A text that is no timestamp is refused, and the value keeps what it held.
    FM_Text_Assign(t, "soon", fmx::kEncoding_Native, &err);
    EXPECT_NE(FM_Data_SetAsText(copy, t, locale, fmx::timeStampType, &err), 0);
    EXPECT_EQ(fmsim::ValueOf(copy).text, u"10/10/2019 1:02:03");
    // The same word is accepted as plain text. It has no digits, so it reads as false and as the
    // number 0.
    EXPECT_EQ(FM_Data_SetAsText(copy, t, locale, fmx::textType, &err), 0);
    EXPECT_FALSE(FM_Data_GetAsBoolean(copy, &err));
    EXPECT_EQ(FM_FixPt_AsLong(FM_Data_GetAsNumber(copy, &err), &err), 0);
    // Setting a value from its own text.
    EXPECT_EQ(FM_Data_SetAsText(copy, FM_Data_GetAsText(copy, &err), locale, fmx::textType, &err), 0);
    EXPECT_EQ(fmsim::ValueOf(copy).text, u"soon");

    fmx::BinaryData* bytes = FM_BinaryData_Constructor1(&err);
    EXPECT_EQ(FM_Data_SetBinaryData(copy, bytes, true, &err), 0);
    EXPECT_EQ(FM_Data_GetNativeType(copy, &err), fmx::binaryType);
    EXPECT_EQ(err.code, 0u);
    // The texts, numbers and date values obtained from d and copy are not deleted separately; the
    // count of 0 below shows that they go with their owners.
    for (fmx::Data* x : {d, copy}) FM_Data_Delete(x, &err);
    FM_FixPt_Delete(n, &err);
    FM_FixPt_Delete(seconds, &err);
    FM_Text_Delete(t, &err);
    FM_Locale_Delete(locale, &err);
    FM_BinaryData_Delete(bytes, &err);
    EXPECT_EQ(fmsim::LiveObjects(), 0u);
}

TEST(ValuesTest, ParameterVectors) {
    fmx::SdkError err{1, 0};
    fmx::DataVect* v = FM_DataVect_Constructor1(&err);
    fmx::Data* number = fmsim::NewNumberData("7.5");
    fmx::Data* text = fmsim::NewTextData(u"abc");
    FM_DataVect_PushBack(v, number, &err);
    FM_DataVect_PushBack(v, text, &err);
    // Deleted before the vector is read, so the checks below can only succeed on the vector's own
    // copies.
    fmsim::DeleteData(number);
    fmsim::DeleteData(text);  // the vector holds copies
    EXPECT_EQ(FM_DataVect_Size(v, &err), 2u);
    EXPECT_EQ(fmsim::TextOf(FM_DataVect_AtAsText(v, 0, &err)), u"7.5");
    // Conversion to a long cuts the fraction off; rounding would have given 8.
    EXPECT_EQ(FM_FixPt_AsLong(FM_DataVect_AtAsNumber(v, 0, &err), &err), 7);
    EXPECT_TRUE(FM_DataVect_AtAsBoolean(v, 0, &err));
    // "abc" has no digits, so it counts as false.
    EXPECT_FALSE(FM_DataVect_AtAsBoolean(v, 1, &err));
    EXPECT_EQ(FM_Data_GetNativeType(FM_DataVect_At(v, 1, &err), &err), fmx::textType);
    // Past the end: an empty value, and no failure.
    EXPECT_EQ(FM_Data_GetNativeType(FM_DataVect_At(v, 5, &err), &err), fmx::invalidType);
    EXPECT_EQ(fmsim::TextOf(FM_DataVect_AtAsText(v, 5, &err)), u"");
    EXPECT_EQ(FM_FixPt_AsLong(FM_DataVect_AtAsNumber(v, 5, &err), &err), 0);
    // Even past the end the pointer is not null, so a caller can read through it without a check
    // first.
    EXPECT_NE(FM_DataVect_AtAsTimeStamp(v, 5, &err), nullptr);
    EXPECT_EQ(err.code, 0u);
    FM_DataVect_Delete(v, &err);

    fmx::RowVect* rows = FM_RowVect_Constructor1(&err);
    EXPECT_EQ(FM_RowVect_Size(rows, &err), 0u);
    // The same rule holds for rows: an index past the end gives an empty vector.
    EXPECT_EQ(FM_DataVect_Size(FM_RowVect_At(rows, 0, &err), &err), 0u);
    FM_RowVect_Delete(rows, &err);
    // Whatever stood in for the elements past the end must not be left in the count either.
    EXPECT_EQ(fmsim::LiveObjects(), 0u);
}

}  // namespace
