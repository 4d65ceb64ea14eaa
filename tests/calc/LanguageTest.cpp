// The calculation language itself, as tables of calculation and result.
#include <string>

#include "CalcTestSupport.h"

namespace {

using calc_test::Env;

// Filled by position, so a row may leave out the type and have just its text compared.
struct Case {
    const char* calculation;  // UTF-8
    const char* text;         // the result's text
    int32_t type = 0;         // the result's native type; 0: not checked
};

// Evaluates a whole table in one environment that is never filled, so no row may rely on a file or
// window. The trace names the calculation, which tells the failing row apart, and the loop goes on
// after a failure.
void ExpectResults(const Case* cases, size_t count) {
    Env env;
    for (size_t i = 0; i < count; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.calculation);
        fmsim::EvalResult r = env.Eval(std::string(c.calculation));
        // Holds for rows that divide by zero as well: IsEmpty ( 1 / 0 ) must answer 1 without an
        // error code.
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(fmsim::ToUtf8(r.value.text), c.text);
        if (c.type) {
            EXPECT_EQ(r.value.type, c.type);
        }
    }
}

// A macro, so that std::size sees the array itself; inside ExpectResults it is already a pointer
// without a length.
#define EXPECT_RESULTS(table) ExpectResults(table, std::size(table))

// A bare pilcrow inside quotes becomes a carriage return, while one after a backslash stays a
// pilcrow. A backslash before a quote or another backslash is dropped, but before n it stays,
// giving two characters. Block comments do not nest: the first closing mark ends them.
TEST(LanguageTest, LiteralsEscapesAndComments) {
    // Some C++ literals are split after a hex escape, as a following letter such as b would be
    // read as one more hex digit.
    const Case cases[] = {
        {R"("abc")", "abc", fmx::textType},
        {R"("")", "", fmx::textType},
        {R"("\"Fred " & "and Jane\"")", "\"Fred and Jane\""},
        {R"("a\\b")", "a\\b"},
        {R"("a\nb")", "a\\nb"},
        {"\"a\\\xC2\xB6" "b\"", "a\xC2\xB6" "b"},
        {"\"Fred \xC2\xB6 Jane\"", "Fred \r Jane"},
        {"\"A\" & \xC2\xB6 & \"B\"", "A\rB"},
        {"1.07", "1.07", fmx::numberType},
        {".08", "0.08"},
        {"007.50", "7.5"},
        {"1 // a comment\n + 2", "3"},
        {"1 /* a\nblock */ + 2", "3"},
        {"1 /* /* */ + 2", "3"},
        {R"("// not /* a comment")", "// not /* a comment"},
        {"  \n\t( 1 )  ", "1"},
        {"True + TRUE + false", "2"},
    };
    EXPECT_RESULTS(cases);
}

// Rows chosen so that another grouping gives another result. Powers group from the left: 2 ^ 3 ^ 2
// is 8 ^ 2, or 64. The minus sign binds before the power, so -2 ^ 2 is 4, and `not` binds before
// +, so not 0 + 1 is 2. Addition comes before &, making 1 + 2 & 3 the text 33.
TEST(LanguageTest, OperatorsAndPrecedence) {
    // Arithmetic gathers the digits of a text, so abc12x3 counts as 123 and abc as 0. A comparison
    // is numeric when the text is a number, as in 9 < "10", and textual otherwise: 10 < "9x" holds
    // because the character 1 sorts before 9. Texts compare without regard to case, but a trailing
    // space counts.
    const Case cases[] = {
        {"1 + 2 * 3", "7", fmx::numberType},
        {"(1 + 2) * 3", "9"},
        {"10 - 4 - 3", "3"},
        {"24 / 4 / 2", "3"},
        {"1 / 3", "0.3333333333333333"},
        {"1 / 4", "0.25"},
        {"2 ^ 3 ^ 2", "64"},
        {"-2 ^ 2", "4"},
        {"2 ^ -1", "0.5"},
        {"- - 3", "3"},
        {"1 & 2", "12", fmx::textType},
        {"1 + 2 & 3", "33"},
        {"\"5\" + 1", "6"},
        {"\"abc12x3\" * 1", "123"},
        {"\"abc\" + 1", "1"},
        {"not 0 + 1", "2"},
        {"not 1", "0"},
        {"NOT 0", "1"},
        {"1 = 1", "1", fmx::numberType},
        {"1 <> 2", "1"},
        {"1 \xE2\x89\xA0 1", "0"},
        {"2 \xE2\x89\xA4 2", "1"},
        {"2 \xE2\x89\xA5 3", "0"},
        {"2 >= 2 and 1 <= 0", "0"},
        {"1 < 2 < 3", "1"},
        {"1 or 0 and 0", "1"},
        {"1 xor 1", "0"},
        {"1 xor 0 or 0", "1"},
        {"\"abc\" = \"ABC\"", "1"},
        {"\"Stra\xC3\x9F" "e\" = \"STRASSE\"", "1"},
        {"\"a\" < \"B\"", "1"},
        {"\"abc\" = \"abc \"", "0"},
        {"10 = \"10\"", "1"},
        {"9 < \"10\"", "1"},
        {"10 < \"9x\"", "1"},
        {"\"\" = 0", "0"},
        {"\"x\" and 1", "0"},
        {"\"7\" and 1", "1"},
    };
    EXPECT_RESULTS(cases);
}

// Let binds its names in order, so each may use the earlier ones and may bind a name again: n goes
// from 1 to 2 to 20. An inner Let hides an outer name just within its own parentheses, so City is
// Paris again after it.
TEST(LanguageTest, LetIfAndCase) {
    // A condition is true when its number is not zero: 0.5 holds, and abc, with no digits, does
    // not. Case answers the first condition that holds, and with no match and no default the
    // result is empty.
    const Case cases[] = {
        {"Let ( x = 5 ; x * 2 )", "10"},
        {"Let ( [ x = 5 ; square = x * x ; cube = square * x ] ; cube )", "125"},
        {"Let ( [ a = 2 ; b = a * 3 ] ; b & \"x\" )", "6x"},
        {"Let ( City = \"Paris\" ; Let ( City = \"San Francisco\" ; City & \" - \" ) & City )",
         "San Francisco - Paris"},
        {"Let ( [ f = \"\" ; f = If ( IsEmpty ( f ) ; \"fallback\" ; f ) ] ; f )", "fallback"},
        {"Let ( [ n = 1 ; n = n + 1 ; n = n * 10 ] ; n )", "20"},
        {"lEt ( X = 1 ; x + 1 )", "2"},
        {"Let ( $x = 3 ; $x )", "3"},
        {"If ( 1 ; \"yes\" ; \"no\" )", "yes"},
        {"If ( 0 ; \"yes\" ; \"no\" )", "no"},
        {"If ( 0 ; \"yes\" )", ""},
        {"If ( \"abc\" ; 1 ; 2 )", "2"},
        {"if ( 0.5 ; 1 ; 2 )", "1"},
        {"Case ( 0 ; \"a\" ; 1 ; \"b\" ; \"c\" )", "b"},
        {"Case ( 0 ; \"a\" ; 0 ; \"b\" ; \"c\" )", "c"},
        {"Case ( 0 ; \"a\" ; 0 ; \"b\" )", ""},
        {"Case ( 1 ; \"a\" ; 1 ; \"b\" )", "a"},
        // Branches not taken are not evaluated: a division by zero there does no harm.
        {"If ( 1 ; \"ok\" ; 1 / 0 )", "ok"},
        {"Case ( 1 ; \"ok\" ; 1 / 0 ; 2 )", "ok"},
        {"0 and 1 / 0", "0"},
        {"1 or 1 / 0", "1"},
    };
    EXPECT_RESULTS(cases);
}

// Positions start at 1 and count code points, so the emoji, two units in UTF-16, has length 1.
// Middle treats a start of 0 as 1. Position finds overlapping matches, and a negative occurrence
// searches backwards: from 11 in Mississippi, -1 finds the match at 5 and -2 the one at 2.
TEST(LanguageTest, TextFunctions) {
    // Position ignores case, but Substitute does not. Its pairs apply one after another, each to
    // the result of the one before: abc becomes bbc, then ccc. Trim removes spaces but keeps a
    // tab.
    const Case cases[] = {
        {"IsEmpty ( \"\" )", "1"},
        {"IsEmpty ( \"text\" )", "0"},
        {"IsEmpty ( 0 )", "0"},
        {"IsEmpty ( 1 / 0 )", "1"},
        {"Length ( \"a b\xC2\xB6" "c\" )", "5"},
        {"Length ( 12.5 )", "4"},
        {"Length ( \"\xF0\x9F\x98\x80x\" )", "2"},
        {"Left ( \"abcdef\" ; 2 )", "ab"},
        {"Left ( \"abc\" ; 0 )", ""},
        {"Left ( \"abc\" ; -1 )", ""},
        {"Left ( \"abc\" ; 10 )", "abc"},
        {"Right ( \"abcdef\" ; 2 )", "ef"},
        {"Right ( \"abc\" ; 10 )", "abc"},
        {"Right ( \"abc\" ; 0 )", ""},
        {"Middle ( \"abcdefghij\" ; 5 ; 2 )", "ef"},
        {"Middle ( \"abcdef\" ; 0 ; 2 )", "ab"},
        {"Middle ( \"abcdef\" ; 5 ; 10 )", "ef"},
        {"Middle ( \"abcdef\" ; 7 ; 1 )", ""},
        {"Middle ( \"abcdef\" ; 2 ; 0 )", ""},
        {"Middle ( \"abcdef\" ; 2 ; -3 )", ""},
        {"Position ( \"Mississippi\" ; \"iss\" ; 1 ; 1 )", "2"},
        {"Position ( \"Mississippi\" ; \"iss\" ; 1 ; 2 )", "5"},
        {"Position ( \"Mississippi\" ; \"iss\" ; 3 ; 1 )", "5"},
        {"Position ( \"Mississippi\" ; \"ISS\" ; 0 ; 1 )", "2"},
        {"Position ( \"Mississippi\" ; \"iss\" ; 11 ; -1 )", "5"},
        {"Position ( \"Mississippi\" ; \"iss\" ; 11 ; -2 )", "2"},
        {"Position ( \"a b c\" ; \" \" ; Length ( \"a b c\" ) ; -1 )", "4"},
        {"Position ( \"aaa\" ; \"aa\" ; 1 ; 2 )", "2"},
        {"Position ( \"abc\" ; \"x\" ; 1 ; 1 )", "0"},
        {"Position ( \"abc\" ; \"b\" ; 1 ; 0 )", "0"},
        {"Position ( \"abc\" ; \"\" ; 1 ; 1 )", "0"},
        {"Position ( \"abc\" ; \"c\" ; 4 ; 1 )", "0"},
        {"Substitute ( \"a-b-c\" ; \"-\" ; \"+\" )", "a+b+c"},
        {"Substitute ( \"aAa\" ; \"a\" ; \"x\" )", "xAx"},
        {"Substitute ( \"abc\" ; \"\" ; \"x\" )", "abc"},
        {"Substitute ( \"abc\" ; [ \"a\" ; \"b\" ] ; [ \"b\" ; \"c\" ] )", "ccc"},
        {"Substitute ( \"a b\" ; \" \" ; \xC2\xB6 )", "a\rb"},
        {"Upper ( \"abc\xC3\xA9\" )", "ABC\xC3\x89"},
        {"Upper ( \"stra\xC3\x9F" "e\" )", "STRASSE"},
        {"Lower ( \"ABC\xC3\x89\" )", "abc\xC3\xA9"},
        {"Trim ( \"  a b  \" )", "a b"},
        {"Trim ( \"\ta \" )", "\ta"},
        {"Trim ( \"   \" )", ""},
        {"Exact ( \"McDonald\" ; \"MCDONALD\" )", "0"},
        {"GetAsText ( 45 )", "45", fmx::textType},
        {"GetAsText ( 1 / 2 )", "0.5"},
    };
    EXPECT_RESULTS(cases);
}

// A return ends a value rather than opening another, so a trailing one adds nothing to ValueCount,
// while an empty value between two returns counts. LeftValues and RightValues end each value with
// a return, the last one too, even where the source had none.
TEST(LanguageTest, ValueListsAndWords) {
    // Punctuation separates words, but a point between digits does not, so 3.14 is one word. The
    // word functions cut one stretch out of the source: separators between the chosen words stay,
    // those outside are dropped.
    const Case cases[] = {
        {"GetValue ( \"London\xC2\xB6Paris\xC2\xB6Hong Kong\" ; 2 )", "Paris"},
        {"GetValue ( \"a\xC2\xB6" "b\" ; 0 )", ""},
        {"GetValue ( \"a\xC2\xB6" "b\" ; 3 )", ""},
        {"GetValue ( \"a\nb\" ; 2 )", "b"},
        {"ValueCount ( \"Item 1\xC2\xB6Item 2\xC2\xB6Item 3\xC2\xB6\" )", "3"},
        {"ValueCount ( \"a\xC2\xB6\xC2\xB6\" )", "2"},
        {"ValueCount ( \"\" )", "0"},
        {"ValueCount ( \"a\xE2\x80\xA8" "b\" )", "2"},
        {"LeftValues ( \"Plaid\xC2\xB6" "Canvas\xC2\xB6Suitcase\" ; 2 )", "Plaid\rCanvas\r"},
        {"RightValues ( \"Plaid\xC2\xB6" "Canvas\xC2\xB6Suitcase\" ; 2 )", "Canvas\rSuitcase\r"},
        {"RightValues ( \"a/b/c\" ; 1 )", "a/b/c\r"},
        {"LeftValues ( \"a\xC2\xB6" "b\" ; 0 )", ""},
        {"LeftValues ( \"a\xC2\xB6" "b\" ; 5 )", "a\rb\r"},
        {"RightValues ( \"a\xC2\xB6" "b\" ; 5 )", "a\rb\r"},
        {"WordCount ( \"The sun is rising.\" )", "4"},
        {"WordCount ( \"x=y=1.5\" )", "3"},
        {"WordCount ( \"\" )", "0"},
        {"LeftWords ( \"GET /run?x=1 HTTP/1.1\" ; 1 )", "GET"},
        {"LeftWords ( \"  Plaid, Canvas, Suitcase\" ; 2 )", "Plaid, Canvas"},
        {"RightWords ( \"Plaid, Canvas, Suitcase.\" ; 2 )", "Canvas, Suitcase"},
        {"MiddleWords ( \"Plaid, Canvas, Suitcase\" ; 2 ; 2 )", "Canvas, Suitcase"},
        {"MiddleWords ( \"a b c\" ; 4 ; 1 )", ""},
        {"LeftWords ( \"a b\" ; 0 )", ""},
        {"LeftWords ( \"pi is 3.14, yes\" ; 3 )", "pi is 3.14"},
    };
    EXPECT_RESULTS(cases);
}

// GetAsNumber joins the digits it finds, so TKV35FRG6HH84 gives 35684, and a text with no digits
// gives an empty text instead of 0. Int cuts toward zero, while Round takes halves away from zero:
// -2.5 becomes -3.
TEST(LanguageTest, NumberFunctions) {
    // Mod takes the sign of the divisor: 7 / -5 rounds down to -2, and 7 - (-5 * -2) is -3. The
    // last rows check that binary rounding noise does not reach the text, as 0.1 + 0.2 in doubles
    // is slightly more than 0.3.
    const Case cases[] = {
        {"GetAsNumber ( \"TKV35FRG6HH84\" )", "35684", fmx::numberType},
        {"GetAsNumber ( \"$1,254.50\" )", "1254.5"},
        {"GetAsNumber ( \"-22\" )", "-22"},
        {"GetAsNumber ( \"QTjPLeRMaCV\" )", "", fmx::textType},
        {"GetAsNumber ( Date ( 10 ; 10 ; 2019 ) )", "737342"},
        {"Int ( -3.9 )", "-3"},
        {"Int ( 3.9 )", "3"},
        {"Abs ( -1.5 )", "1.5"},
        {"Round ( 14.5 ; 0 )", "15"},
        {"Round ( -2.5 ; 0 )", "-3"},
        {"Round ( 123.456 ; -1 )", "120"},
        {"Round ( 1.2345 ; 2 )", "1.23"},
        {"Mod ( 7 ; -5 )", "-3"},
        {"Mod ( -7 ; 5 )", "3"},
        {"Mod ( -7 ; -5 )", "-2"},
        {"0.1 + 0.2", "0.3"},
        {"1 / 3 * 3", "1"},
    };
    EXPECT_RESULTS(cases);
}

TEST(LanguageTest, DatesTimesAndTimestamps) {
    // Dates count days with 1/1/0001 as 1, so the end of year 4000 is 4000 * 365 plus 970 leap
    // days, 1460970. Timestamps count seconds from the start of that first day, so 13:53:20 on it
    // is 50000. Adding a number keeps the date or time type, while the difference of two dates is
    // a plain number.
    const Case cases[] = {
        {"Date ( 13 ; 1 ; 2019 )", "1/1/2020", fmx::dateType},
        {"Date ( 6 ; 0 ; 2019 )", "5/31/2019"},
        {"Date ( 6 ; -2 ; 2019 )", "5/29/2019"},
        {"Date ( 10 ; 35 ; 2019 )", "11/4/2019"},
        {"Date ( 2.9 ; 1.9 ; 2019 )", "2/1/2019"},
        {"Date ( 7 ; 12 ; 2019 ) - Date ( 7 ; 2 ; 2019 )", "10", fmx::numberType},
        {"Date ( 2 ; 28 ; 2020 ) + 1", "2/29/2020", fmx::dateType},
        {"1 + Date ( 12 ; 31 ; 2019 )", "1/1/2020", fmx::dateType},
        {"Date ( 3 ; 1 ; 2019 ) - 1", "2/28/2019", fmx::dateType},
        {"GetAsNumber ( Date ( 1 ; 1 ; 1 ) )", "1"},
        {"GetAsNumber ( Date ( 12 ; 31 ; 4000 ) )", "1460970"},
        {"Time ( 4.5 ; 10 ; 30 )", "4:40:30", fmx::timeType},
        {"Time ( 4 ; 15 ; 70 )", "4:16:10"},
        {"GetAsNumber ( Time ( 1 ; 0 ; 0 ) )", "3600"},
        {"Time ( 1 ; 0 ; 0 ) + 60", "1:01:00", fmx::timeType},
        {"Timestamp ( Date ( 10 ; 11 ; 2019 ) ; Time ( 10 ; 65 ; 5 ) )", "10/11/2019 11:05:05", fmx::timeStampType},
        {"Timestamp ( Date ( 1 ; 1 ; 2020 ) ; Time ( 25 ; 0 ; 0 ) )", "1/2/2020 1:00:00"},
        {"Timestamp ( Date ( 1 ; 1 ; 2020 ) ; Time ( 0 ; 0 ; 0 ) ) + 90", "1/1/2020 0:01:30",
         fmx::timeStampType},
        {"Timestamp ( Date ( 1 ; 2 ; 2020 ) ; 0 ) - Timestamp ( Date ( 1 ; 1 ; 2020 ) ; 0 )", "86400",
         fmx::numberType},
        {"GetAsNumber ( Timestamp ( Date ( 1 ; 1 ; 1 ) ; Time ( 13 ; 53 ; 20 ) ) )", "50000"},
        {"Date ( 1 ; 2 ; 2020 ) > Date ( 1 ; 1 ; 2020 )", "1"},
        {"Date ( 1 ; 1 ; 2020 ) & \"\"", "1/1/2020", fmx::textType},
    };
    EXPECT_RESULTS(cases);
}

// The last row finds both queries by name in any case; they answer empty texts because
// ExpectResults never fills its environment.
TEST(LanguageTest, FunctionNamesAndKeywordsIgnoreCase) {
    const Case cases[] = {
        {"LENGTH ( \"abc\" ) + length ( \"a\" ) + LeNgTh ( \"\" )", "4"},
        {"isEMPTY ( \"\" ) AND Not 0 oR 0", "1"},
        {"SUBSTITUTE ( \"a\" ; [ \"a\" ; \"b\" ] )", "b"},
        {"get ( filename ) & GET ( WINDOWNAME )", ""},
    };
    EXPECT_RESULTS(cases);
}

}  // namespace
