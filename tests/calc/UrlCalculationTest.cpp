// The URL calculation that the listener fills with a request line: built here from
// its pieces, evaluated with recording stand-ins of the two functions it calls.
#include <string>
#include <vector>

#include "CalcTestSupport.h"
#include "support/UrlCalculation.h"

namespace {

using calc_test::Env;
using velcast_test::JoinedUrlPieces;
using velcast_test::kUrlPieces;

// The request line as the listener places it: quotes and backslashes escaped, at unit 18.
std::u16string WithRequestLine(const std::u16string& line) {
    std::u16string escaped;
    for (char16_t c : line) {
        // The request text a"b\c becomes a\"b\\c, which the calculation reads back as the original
        // value. An unescaped quote would end the literal.
        if (c == u'"' || c == u'\\') escaped.push_back(u'\\');
        escaped.push_back(c);
    }
    std::u16string calc = JoinedUrlPieces();
    // Units 17 and 18 of the joined pieces are the two quotes of an empty literal, so text
    // inserted at 18 lands between them. Changing the length of what stands before them moves this
    // place.
    calc.insert(18, escaped);
    return calc;
}

// Runs the URL calculation with handlers that share the fixture's state: Twk_Velcast stores its
// arguments in calls_ and their number in lastError_, and twk_vc_LastErrNum answers with that
// number. The handlers capture this, so TearDown has to unregister them before the fixture is
// destroyed.
class UrlCalculationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The script start answers "started" and leaves the number of its parameters as the
        // last error, so the result shows which form ran and that the error was read after it.
        fmsim::RegisterHostFunction(u"Twk_Velcast", 1, 4,
                                    [this](const fmx::ExprEnv&, const fmx::DataVect& p, fmx::Data& result) {
                                        calls_.push_back(calc_test::ValuesOf(p));
                                        // A start with two arguments thus makes the whole
                                        // calculation answer "started2".
                                        lastError_ = static_cast<int>(p.items.size());
                                        fmsim::SetText(result, u"started");
                                        return int16_t(0);
                                    });
        fmsim::RegisterHostFunction(u"twk_vc_LastErrNum", 0, 0,
                                    [this](const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data& result) {
                                        fmsim::SetNumber(result, lastError_);
                                        return int16_t(0);
                                    });
        // Registered so that a call smuggled into the calculation by a request line would really
        // run and be counted.
        fmsim::RegisterHostFunction(u"Twk_Other", 0, 4, [this](const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data&) {
            ++otherCalls_;
            return int16_t(0);
        });
    }
    void TearDown() override {
        fmsim::UnregisterHostFunction(u"Twk_Velcast");
        fmsim::UnregisterHostFunction(u"twk_vc_LastErrNum");
        fmsim::UnregisterHostFunction(u"Twk_Other");
    }

    // Each request gets a new Env whose file name is "Sales", the value expected wherever a line
    // names no file.
    fmsim::EvalResult Request(const std::u16string& line) {
        fmsim::EnvContext context;
        context.fileName = u"Sales";
        Env env(context);
        return env.Eval(WithRequestLine(line));
    }

    std::vector<std::vector<fmsim::Value>> calls_;
    // No call can have -1 parameters, so an error number read before the first start would show up
    // in the result.
    int lastError_ = -1;
    int otherCalls_ = 0;
};

TEST_F(UrlCalculationTest, PiecesHaveTheirLengthsAndTheLiteralSitsAtUnit18) {
    // Asserted because the loop below indexes 27 pieces; its message counts them from 1.
    ASSERT_EQ(std::size(kUrlPieces), 27u);
    for (size_t i = 0; i < 27; ++i)
        EXPECT_EQ(std::u16string(kUrlPieces[i].text).size(), kUrlPieces[i].length) << "piece " << i + 1;
    std::u16string calc = JoinedUrlPieces();
    EXPECT_EQ(calc[17], u'"');
    EXPECT_EQ(calc[18], u'"');
    EXPECT_EQ(std::count(calc.begin(), calc.end(), u'\u00B6'), 4);
}

struct UrlCase {
    const char* name;
    std::u16string line;
    // The size matters as much as the values: it is the expected number of parameters and the
    // number at the end of the result.
    std::vector<std::u16string> arguments;  // script, file [, parameter [, control]]
};

TEST_F(UrlCalculationTest, RequestLinesCallTheScriptStartWithTheirValues) {
    // An absent or empty file gives the current file, and an absent or empty parameter is left
    // out. If a control follows, an empty text keeps the third place, because the control is
    // recognized by being fourth. In the row with scriptControl first, the search for the script
    // must not stop at a longer name that merely begins with "script".
    const UrlCase cases[] = {
        {"script only: two arguments, current file", u"GET /run?script=Report HTTP/1.1", {u"Report", u"Sales"}},
        {"file, script, parameter: three arguments",
         u"GET /run?file=Orders&script=Report&scriptParameter=7 HTTP/1.1", {u"Report", u"Orders", u"7"}},
        {"control: four arguments, empty parameter", u"GET /run?script=Report&scriptControl=resume HTTP/1.1",
         {u"Report", u"Sales", u"", u"resume"}},
        {"all four", u"GET /run?file=F&script=S&scriptParameter=p&scriptControl=halt HTTP/1.1",
         {u"S", u"F", u"p", u"halt"}},
        {"order does not matter", u"GET /x?scriptControl=exit&scriptParameter=p&file=F&script=S HTTP/1.0",
         {u"S", u"F", u"p", u"exit"}},
        {"first occurrence only", u"GET /x?script=A&file=F1&script=B&file=F2 HTTP/1.1", {u"A", u"F1"}},
        {"no question mark", u"GET /run HTTP/1.1", {u"", u"Sales"}},
        {"no blank at all", u"GET", {u"", u"Sales"}},
        {"empty file falls back", u"GET /x?file=&script=R HTTP/1.1", {u"R", u"Sales"}},
        {"empty parameter is absent", u"GET /x?script=R&scriptParameter=&file=F HTTP/1.1", {u"R", u"F"}},
        {"query ends at the next question mark", u"GET /x?script=A?file=B HTTP/1.1", {u"A", u"Sales"}},
        {"no decoding", u"GET /x?script=My%20Script&file=a+b HTTP/1.1", {u"My%20Script", u"a+b"}},
        {"path and method are not looked at", u"POST /a/b/c?script=S HTTP/1.1", {u"S", u"Sales"}},
        {"quotes and backslashes stay in the value", u"GET /x?script=a\"b\\c&file=F HTTP/1.1",
         {u"a\"b\\c", u"F"}},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls add up over the rows, so the list is emptied to let the checks look at this
        // request alone.
        calls_.clear();
        fmsim::EvalResult r = Request(c.line);
        EXPECT_EQ(r.code, 0);
        // These two asserts protect the indexing in the loop below.
        ASSERT_EQ(calls_.size(), 1u);
        ASSERT_EQ(calls_[0].size(), c.arguments.size());
        for (size_t i = 0; i < c.arguments.size(); ++i) {
            EXPECT_EQ(calls_[0][i].type, fmx::textType) << "argument " << i;
            EXPECT_EQ(calls_[0][i].text, c.arguments[i]) << "argument " << i;
        }
        EXPECT_EQ(r.value.text, u"started" + fmsim::FromUtf8(std::to_string(c.arguments.size())));
    }
}

TEST_F(UrlCalculationTest, ARequestLineCannotChangeTheCalculationAroundIt) {
    // Each line contains quotes or backslashes that could end the literal. The second brings its
    // own backslash: if only quotes were escaped, \" would become \\", an escaped backslash
    // followed by a real closing quote. Escaping both gives \\\" and the literal goes on.
    const std::u16string lines[] = {
        u"GET /x?script=\"&Twk_Other(1)&\"&file=F HTTP/1.1",
        u"GET /x?script=\\\"&Twk_Other(1)&\\\"&file=F HTTP/1.1",
        u"GET /x?script=S\\ HTTP/1.1",
        u"GET /x?script=\"\";Twk_Other(2);\"\" HTTP/1.1",
        u"GET /x?script=\" ) ] ; Twk_Other ( 3 ) ; Let ( [ a = \" HTTP/1.1",
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(fmsim::ToUtf8(line));
        calls_.clear();
        fmsim::EvalResult r = Request(line);
        EXPECT_EQ(r.code, 0);
        // otherCalls_ is not reset between the lines, so it must stay 0 over the whole loop.
        EXPECT_EQ(otherCalls_, 0);
        ASSERT_EQ(calls_.size(), 1u);
    }
    calls_.clear();
    Request(u"GET /x?script=\"&Twk_Other(1)&\"&file=F HTTP/1.1");
    ASSERT_EQ(calls_.size(), 1u);
    // The script value ends at the first "&", which leaves just the quote. The call text becomes a
    // query part that is ignored, and the file after it is still found.
    EXPECT_EQ(calls_[0][0].text, u"\"");
    EXPECT_EQ(calls_[0][1].text, u"F");
}

TEST_F(UrlCalculationTest, TheCalculationRunsOnlyWhileTheFunctionsAreRegistered) {
    // The request itself is a good one and the other two functions stay registered, so the failure
    // comes from the missing script start alone. TearDown will unregister this name a second time.
    fmsim::UnregisterHostFunction(u"Twk_Velcast");
    fmsim::EvalResult r = Request(u"GET /x?script=S HTTP/1.1");
    EXPECT_EQ(r.value.text, u"?");
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(calls_.empty());
}

}  // namespace
