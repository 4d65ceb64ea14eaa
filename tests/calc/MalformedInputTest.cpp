// Calculations that cannot be evaluated answer "?" with a non-zero code, and no
// text, however malformed, large or deeply nested, brings the process down.
#include <random>
#include <string>

#include "CalcTestSupport.h"

namespace {

using calc_test::Env;

// Feeds broken, extreme and random calculation texts to Env::Eval and judges only the returned
// text, type and code. ExpectFailure demands "?", the text type and a failure code together, so a
// result that has just one of them does not pass. The random tests cannot know which inputs are
// valid and check only that a failure code comes with "?". Repeat builds the deep and long inputs
// that approach the engine's bounds from both sides. Each test makes its own Env.
void ExpectFailure(const Env& env, const std::u16string& calculation, int16_t code = 0) {
    fmsim::EvalResult r = env.Eval(calculation);
    // A boolean check with a message cut to 80 units, because a calculation that wrongly succeeds
    // in growing could otherwise print millions of units.
    EXPECT_TRUE(r.value.text == u"?") << fmsim::ToUtf8(r.value.text.substr(0, 80));
    EXPECT_EQ(r.value.type, fmx::textType);
    // 0 is the success code, so as the default it can stand for "any failure code will do".
    if (code) {
        EXPECT_EQ(r.code, code);
    } else {
        EXPECT_NE(r.code, 0);
    }
}

TEST(MalformedInputTest, ErrorsGiveQuestionMarkAndTheirCode) {
    struct Bad {
        const char* calculation;
        int16_t code;
    };
    // The code tells how the parser failed: "1 +" and the empty text end where an operand is due
    // (1203), while "and" and ";" put a wrong token there (1204). A bare "Left" counts as a call
    // without parameters (1201). In the row that ends in "+ x" the variable is gone after its Let,
    // so the name is as unknown as noSuchField (102).
    const Bad cases[] = {
        {"abs(-1", 1207},
        {"( 1 + 2", 1207},
        {"1 + 2 )", 1207},
        {"Length ( \"a\" ; \"b\" )", 1202},
        {"Middle ( \"a\" ; 1 )", 1201},
        {"Left", 1201},
        {"NoSuchFunction ( 1 )", 1208},
        {"noSuchField + 1", 102},
        {"\"open text", 1206},
        {"1 /* open comment", 1205},
        {"1 / 0", 15},
        {"Mod ( 1 ; 0 )", 15},
        {"10 ^ 500", 14},
        {"Get ( NoSuchThing )", 1215},
        {"Get ( )", 1215},
        {"", 1203},
        {"1 +", 1203},
        {"1 2", 1208},
        {"Let ( [ 1 = 2 ] ; 1 )", 1209},
        {"Let ( x = 1 ; y )", 102},
        {"Let ( x = 1 ; x ) + x", 102},
        {"If ( 1 )", 1201},
        {"Date ( 1 ; 1 ; 0 )", 14},
        {"Substitute ( \"a\" ; [ \"a\" ; \"b\" )", 1207},
        {"Substitute ( \"a\" ; \"a\" ; [ \"a\" ; \"b\" ] )", 1204},
        {"# 1", 1208},
        {"and", 1204},
        {";", 1204},
    };
    Env env;
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.calculation);
        ExpectFailure(env, fmsim::FromUtf8(b.calculation), b.code);
    }
}

TEST(MalformedInputTest, AnErrorAnywhereMakesTheWholeCalculationQuestionMark) {
    Env env;
    ExpectFailure(env, u"\"prefix \" & 1 / 0", 15);
    // The body does not use x, but its value still counts: a Let value is not skipped for being
    // unused.
    ExpectFailure(env, u"Let ( x = 1 / 0 ; \"unused\" )", 15);
    // Syntax errors and unknown names are found before anything runs, in every branch.
    ExpectFailure(env, u"If ( 1 ; \"ok\" ; NoSuchFunction ( 1 ) )", 1208);
    ExpectFailure(env, u"If ( 1 ; \"ok\" ; Length ( 1 ; 2 ) )", 1202);
    // Plain parameters must be exactly three, so two are too few and four too many. Bracketed
    // pairs cannot be mixed with plain parameters: a text after a pair gives 1204, as does a pair
    // after a text in the table above.
    ExpectFailure(env, u"If ( 1 ; \"ok\" ; Substitute ( \"a\" ; \"b\" ) )", 1201);
    ExpectFailure(env, u"If ( 1 ; \"ok\" ; Substitute ( \"a\" ; \"b\" ; \"c\" ; \"d\" ) )", 1202);
    ExpectFailure(env, u"If ( 1 ; \"ok\" ; Substitute ( \"a\" ; [ \"b\" ; \"c\" ] ; \"d\" ) )", 1204);
}

TEST(MalformedInputTest, RandomTextNeverCrashes) {
    // Fragments of the language mixed with arbitrary units, so that many inputs get deep
    // into the parser before they fail.
    const std::u16string fragments[] = {
        u"(", u")", u"[", u"]", u";", u"\"", u"\\", u"\u00B6", u"&", u"+", u"-", u"*", u"/", u"^", u"=",
        u"<", u">", u"\u2260", u"//", u"/*", u"*/", u" ", u"\n", u"1", u"0", u".5", u"Let", u"If", u"Case",
        u"Get", u"FileName", u"x", u"and", u"or", u"not", u"Substitute", u"Position", u"Middle", u"Date",
        u"Timestamp", u"GetValue", u"LeftWords", std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDC00)), u"\uFFFF",
        std::u16string(1, char16_t(0)),
    };
    // The fixed seed gives the same inputs on every run, so a failure can be repeated. The
    // engine's sequence is set by the standard, and plain remainders are used because the
    // library's distributions may differ between platforms.
    std::mt19937 random(20261219);
    Env env;
    for (int i = 0; i < 5000; ++i) {
        std::u16string text;
        // 0 to 39 pieces, so the empty text comes up too.
        int length = static_cast<int>(random() % 40);
        for (int j = 0; j < length; ++j) {
            if (random() % 4 == 0) {
                text.push_back(static_cast<char16_t>(random() % 0x10000));
            } else {
                text += fragments[random() % std::size(fragments)];
            }
        }
        fmsim::EvalResult r = env.Eval(text);
        if (r.code != 0) {
            ASSERT_EQ(r.value.text, u"?") << fmsim::ToUtf8(text);
        }
    }
    // Random bytes, read as the host reads an 8-bit text.
    for (int i = 0; i < 2000; ++i) {
        std::string bytes;
        int length = static_cast<int>(random() % 64);
        for (int j = 0; j < length; ++j) bytes.push_back(static_cast<char>(random() % 256));
        fmsim::EvalResult r = env.Eval(fmsim::FromUtf8(bytes));
        if (r.code != 0) {
            ASSERT_EQ(r.value.text, u"?");
        }
    }
}

TEST(MalformedInputTest, UnbalancedQuotesAndParentheses) {
    Env env;
    // The second case is an empty literal followed by one that stays open; in the third the
    // backslash escapes the closing quote. In the last, the open quote swallows the separators and
    // the parenthesis.
    const char16_t* const cases[] = {
        u"\"", u"\"\"\"", u"\"\\\"", u"(", u")", u"((((", u"))))", u"(()", u"Left ( \"a\" ; 1",
        u"Let ( [ x = 1 ; x )", u"Let ( [ x = 1 ] x )", u"Case ( 1 ; 2", u"[ 1 ; 2 ]", u"Substitute ( \"a\" ; [ ; ] )",
        u"Get ( FileName", u"Get FileName )", u"\"a\" & \"b", u"If ( \"a ; 1 ; 2 )",
    };
    for (const char16_t* c : cases) {
        SCOPED_TRACE(fmsim::ToUtf8(c));
        ExpectFailure(env, c);
    }
}

std::u16string Repeat(const std::u16string& s, int n) {
    std::u16string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(MalformedInputTest, DeepNestingIsBoundedNotOverflowed) {
    Env env;
    // Nesting up to the bound works.
    EXPECT_EQ(env.Eval(Repeat(u"(", 1000) + u"7" + Repeat(u")", 1000)).value.text, u"7");
    // The innermost Length gives 3; every level above measures a one-digit number and gives 1.
    EXPECT_EQ(env.Eval(Repeat(u"Length ( ", 1000) + u"\"abc\"" + Repeat(u" )", 1000)).value.text, u"1");
    // Each of the 500 levels adds 1 to the value from the level inside it: 2 + 500 = 502.
    EXPECT_EQ(env.Eval(Repeat(u"Let ( x = ", 500) + u"2" + Repeat(u" ; x + 1 )", 500)).value.text, u"502");
    // An even number of minus signs cancels out.
    EXPECT_EQ(env.Eval(Repeat(u"- ", 1000) + u"3").value.text, u"3");
    // Nesting past the bound fails cleanly, however deep.
    for (int depth : {1001, 5000, 50000}) {
        SCOPED_TRACE(depth);
        ExpectFailure(env, Repeat(u"(", depth) + u"1" + Repeat(u")", depth));
        // Without closing parentheses this fails at any depth; it is here for the descent, which
        // has to stop at the bound. The open Substitute below does the same for brackets.
        ExpectFailure(env, Repeat(u"(", depth));
        ExpectFailure(env, Repeat(u"-", depth) + u"1");
        ExpectFailure(env, Repeat(u"not ", depth) + u"1");
        ExpectFailure(env, Repeat(u"Abs ( ", depth) + u"1" + Repeat(u" )", depth));
        ExpectFailure(env, Repeat(u"Let ( x = ", depth) + u"1" + Repeat(u" ; x )", depth));
        ExpectFailure(env, Repeat(u"Substitute ( \"a\" ; [ ", depth));
    }
}

TEST(MalformedInputTest, LongFlatCalculationsAreNotNesting) {
    Env env;
    std::u16string sum = u"0";
    // 100000 operators side by side are one level, so the nesting bound must not count them, and
    // neither parsing nor evaluation may go one call deeper for each.
    for (int i = 0; i < 100000; ++i) sum += u" + 1";
    EXPECT_EQ(env.Eval(sum).value.text, u"100000");
    std::u16string text = u"\"\"";
    for (int i = 0; i < 50000; ++i) text += u" & \"ab\"";
    EXPECT_EQ(env.Eval(u"Length ( " + text + u" )").value.text, u"100000");
}

TEST(MalformedInputTest, RunawayGrowthIsOutOfRange) {
    Env env;
    // A text or a number doubled or squared over and over stops at the engine's bounds.
    std::u16string doubling = u"Let ( [ t = \"ab\"";
    // Each entry reads the t before it, so 2 units would become 2 to the 41st; the bound has to
    // stop this before memory runs out.
    for (int i = 0; i < 40; ++i) doubling += u" ; t = t & t";
    ExpectFailure(env, doubling + u" ] ; Length ( t ) )", 14);
    std::u16string squaring = u"Let ( [ n = 7";
    // The ninth squaring already gives 7 ^ 512, a number of 433 digits.
    for (int i = 0; i < 40; ++i) squaring += u" ; n = n * n";
    ExpectFailure(env, squaring + u" ] ; n )", 14);
    std::u16string tiny = u"Let ( [ n = 1 / 7";
    for (int i = 0; i < 40; ++i) tiny += u" ; n = n * n";
    // Squaring a number below 1 shrinks it, which is no error; only the code is checked, not the
    // digits.
    EXPECT_EQ(env.Eval(tiny + u" ] ; n )").code, 0);
    // The pairs work one after the other on the text so far, each making it eight times as long:
    // 4096 * 8 ^ 5 is 134217728 units.
    ExpectFailure(env, u"Substitute ( \"" + Repeat(u"a", 4096) + u"\" ; [ \"a\" ; \"aaaaaaaa\" ] ; [ \"a\" ; "
                       u"\"aaaaaaaa\" ] ; [ \"a\" ; \"aaaaaaaa\" ] ; [ \"a\" ; \"aaaaaaaa\" ] ; [ \"a\" ; \"aaaaaaaa\" ] )",
                  14);
    ExpectFailure(env, std::u16string(u"1").append(Repeat(u"0", 401)), 14);
    // 2 ^ 1000 has 302 digits and still fits. A result too small to hold becomes 0, but a root of
    // a negative number has no real value and is out of range.
    EXPECT_EQ(env.Eval(u"2 ^ 1000 > 0").value.text, u"1");
    EXPECT_EQ(env.Eval(u"0.5 ^ 100000").value.text, u"0");
    ExpectFailure(env, u"(-8) ^ 0.5", 14);
}

}  // namespace
