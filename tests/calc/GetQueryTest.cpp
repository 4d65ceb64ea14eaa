// The Get ( … ) queries: the current file and front window as the environment was
// last filled, and the clock.
#include <stdlib.h>
#include <time.h>

#include <string>

#include "CalcTestSupport.h"

namespace {

using calc_test::Env;

// The queries that depend on the filled context. The clock queries are left out, as they answer
// without one.
const char16_t* const kWindowQueries[] = {
    u"FileName", u"WindowName", u"WindowMode", u"WindowWidth", u"WindowHeight", u"WindowTop", u"WindowLeft",
    u"WindowZoomLevel", u"TextRulerVisible", u"StatusAreaState", u"LayoutViewState",
};

TEST(GetQueryTest, AnEnvironmentNeverFilledAnswersEmptyTexts) {
    // The default constructor makes an environment but does not call FillEnv.
    Env env;
    for (const char16_t* q : kWindowQueries) {
        SCOPED_TRACE(fmsim::ToUtf8(q));
        fmsim::EvalResult r = env.Eval(u"Get ( " + std::u16string(q) + u" )");
        EXPECT_EQ(r.code, 0);
        // Text even for queries such as WindowMode, which answer a number once the environment is
        // filled.
        EXPECT_EQ(r.value.type, fmx::textType);
        EXPECT_EQ(r.value.text, u"");
    }
    EXPECT_EQ(env.Eval(u"IsEmpty ( Get ( WindowMode ) )").value.text, u"1");
}

TEST(GetQueryTest, AFilledEnvironmentAnswersItsContext) {
    fmsim::EnvContext c;
    c.fileName = u"Sales";
    c.windowName = u"Sales - Report";
    c.windowMode = 4;
    c.windowWidth = 1024;
    c.windowHeight = 768;
    // Negative, to check that the sign survives into the answer.
    c.windowTop = -8;
    c.windowLeft = 12;
    // The zoom level is a text in the context too, hence textType below even though it reads as a
    // number.
    c.windowZoomLevel = u"200";
    c.textRulerVisible = 1;
    c.statusAreaState = 2;
    c.layoutViewState = 1;
    Env env(c);
    struct Answer {
        const char16_t* query;
        const char16_t* text;
        int32_t type;
    };
    const Answer answers[] = {
        {u"FileName", u"Sales", fmx::textType},
        {u"WindowName", u"Sales - Report", fmx::textType},
        {u"WindowMode", u"4", fmx::numberType},
        {u"WindowWidth", u"1024", fmx::numberType},
        {u"WindowHeight", u"768", fmx::numberType},
        {u"WindowTop", u"-8", fmx::numberType},
        {u"WindowLeft", u"12", fmx::numberType},
        {u"WindowZoomLevel", u"200", fmx::textType},
        {u"TextRulerVisible", u"1", fmx::numberType},
        {u"StatusAreaState", u"2", fmx::numberType},
        {u"LayoutViewState", u"1", fmx::numberType},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(fmsim::ToUtf8(a.query));
        fmsim::EvalResult r = env.Eval(u"Get ( " + std::u16string(a.query) + u" )");
        EXPECT_EQ(r.value.text, a.text);
        EXPECT_EQ(r.value.type, a.type);
    }
    // The watchers' own calculations.
    EXPECT_EQ(env.Eval(u"Get ( WindowWidth ) & \"|\" & Get ( WindowHeight )").value.text, u"1024|768");
    EXPECT_EQ(env.Eval(u"Get ( WindowTop ) & \"|\" & Get ( WindowLeft )").value.text, u"-8|12");
    // Refilling replaces the context.
    c.fileName = u"Orders";
    // Fills the same environment a second time, so the answer must come from the new context and
    // not from the one given to the constructor.
    fmsim::FillEnv(env.get(), c);
    EXPECT_EQ(env.Eval(u"Get ( FileName )").value.text, u"Orders");
}

// The local date and time as texts, read from the C library for comparison.
std::u16string LocalText(time_t t, bool date, bool clock) {
    struct tm local {};
    localtime_r(&t, &local);
    char buffer[64];
    std::string s;
    if (date) {
        // tm_mon counts from 0 and tm_year from 1900, hence the additions. Month and day carry no
        // leading zero: 1/3/2020.
        snprintf(buffer, sizeof buffer, "%d/%d/%d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
        s += buffer;
    }
    if (clock) {
        // The space is written just when a date stands before it. The hour is not padded, minutes
        // and seconds are: 0:05:09.
        snprintf(buffer, sizeof buffer, "%s%d:%02d:%02d", date ? " " : "", local.tm_hour, local.tm_min, local.tm_sec);
        s += buffer;
    }
    return fmsim::FromUtf8(s);
}

TEST(GetQueryTest, TheClockQueriesReadLocalTime) {
    // One zone at UTC, one behind it and one 14 hours ahead, so an answer in UTC would show a
    // wrong hour and, for much of the day, a wrong date.
    for (const char* zone : {"UTC0", "America/New_York", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        // localtime_r need not look at TZ again by itself, so the change has to be announced.
        tzset();
        Env env;  // the clock does not need a filled environment
        struct Query {
            const char16_t* calculation;
            bool date, clock;
            int32_t type;
        };
        const Query queries[] = {
            {u"Get ( CurrentDate )", true, false, fmx::dateType},
            {u"Get ( CurrentTime )", false, true, fmx::timeType},
            {u"Get ( CurrentTimestamp )", true, true, fmx::timeStampType},
        };
        for (const Query& q : queries) {
            SCOPED_TRACE(fmsim::ToUtf8(q.calculation));
            // Read before and after, so that a second boundary between them cannot fail the test.
            time_t before = time(nullptr);
            fmsim::EvalResult r = env.Eval(std::u16string(q.calculation));
            time_t after = time(nullptr);
            EXPECT_EQ(r.value.type, q.type);
            // A second may pass during the evaluation, so the answer may match either reading.
            EXPECT_TRUE(r.value.text == LocalText(before, q.date, q.clock) ||
                        r.value.text == LocalText(after, q.date, q.clock))
                << fmsim::ToUtf8(r.value.text);
        }
        // Subtraction comes before the comparison. The two reads may straddle a second, giving 0
        // or -1, both below 2.
        EXPECT_EQ(env.Eval(u"Get ( CurrentTimestamp ) - Get ( CurrentTimestamp ) < 2").value.text, u"1");
        // Day numbers count from the first day of year 1, where a day in 2019 is about 737000. A
        // count from 1970 would be near 20000 and fail.
        EXPECT_EQ(env.Eval(u"GetAsNumber ( Get ( CurrentDate ) ) > 739000").value.text, u"1");
    }
    // Later tests in this process would otherwise run in the last zone of the loop.
    unsetenv("TZ");
    tzset();
}

}  // namespace
