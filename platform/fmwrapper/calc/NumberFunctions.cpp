// Number, date and time functions.
#include "Builtins.h"
#include "CalcErrors.h"
#include "Evaluator.h"

namespace fmsim::calc {

namespace {

mpz_class Truncated(const mpq_class& v) { return mpz_class(v); }

Val GetAsNumber(Evaluator& ev, const Node& call) {
    Val v = ev.Arg(call, 0);
    if (!HasNumber(v)) return TextVal(u"");
    return NumberVal(NumberOf(v));
}

Val Int(Evaluator& ev, const Node& call) {
    Val v = ev.Arg(call, 0);
    if (!HasNumber(v)) return TextVal(u"");
    return NumberVal(mpq_class(Truncated(NumberOf(v))));
}

Val Abs(Evaluator& ev, const Node& call) {
    Val v = ev.Arg(call, 0);
    if (!HasNumber(v)) return TextVal(u"");
    if (v.type == fmx::timeType) return TimeVal(abs(v.num));
    return NumberVal(abs(NumberOf(v)));
}

// Half away from zero; negative places round to tens, hundreds…
Val Round(Evaluator& ev, const Node& call) {
    Val v = ev.Arg(call, 0);
    if (!HasNumber(v)) return TextVal(u"");
    int64_t places = ToCount(NumberOf(ev.Arg(call, 1)));
    if (places > 400) places = 400;
    if (places < -400) places = -400;
    mpq_class n = NumberOf(v);
    if (places >= 0) return NumberVal(RoundDecimal(n, static_cast<int32_t>(places)));
    mpz_class scale;
    mpz_ui_pow_ui(scale.get_mpz_t(), 10, static_cast<unsigned long>(-places));
    mpq_class r = RoundDecimal(n / scale, 0) * scale;
    return NumberVal(std::move(r));
}

// n − d·Floor ( n / d ): the result has the sign of the divisor.
Val Mod(Evaluator& ev, const Node& call) {
    mpq_class n = NumberOf(ev.Arg(call, 0));
    mpq_class d = NumberOf(ev.Arg(call, 1));
    if (sgn(d) == 0) throw CalcFailure{kErrDivideByZero};
    mpq_class q = n / d;
    mpz_class floor;
    mpz_fdiv_q(floor.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t());
    return NumberVal(n - d * mpq_class(floor));
}

// An argument of a date function: decimals dropped, bounded so that carrying stays exact.
int64_t Part(Evaluator& ev, const Node& call, size_t i) {
    int64_t v = ToCount(NumberOf(ev.Arg(call, i)));
    if (v > 100000000 || v < -100000000) throw CalcFailure{kErrOutOfRange};
    return v;
}

// Date ( month ; day ; year ): months and days past their end carry over, as do zero and negatives.
Val Date(Evaluator& ev, const Node& call) {
    int64_t month = Part(ev, call, 0);
    int64_t day = Part(ev, call, 1);
    int64_t year = Part(ev, call, 2);
    if (year < 1 || year > 4000) throw CalcFailure{kErrOutOfRange};
    return DateVal(DayNumber(year, month, day));
}

// Time ( hours ; minutes ; seconds ): fractions and overflow carry over.
Val Time(Evaluator& ev, const Node& call) {
    mpq_class h = NumberOf(ev.Arg(call, 0));
    mpq_class m = NumberOf(ev.Arg(call, 1));
    mpq_class s = NumberOf(ev.Arg(call, 2));
    mpq_class total = h * 3600 + m * 60 + s;
    CheckNumber(total);
    return TimeVal(std::move(total));
}

// The day number of a date argument: a date, a timestamp's day, a date text or a number.
int64_t DayOf(const Val& v) {
    switch (v.type) {
        case fmx::dateType: return v.num.get_num().get_si();
        case fmx::timeStampType: {
            mpz_class days;
            mpz_class perDay = v.num.get_den() * kSecondsPerDay;
            mpz_fdiv_q(days.get_mpz_t(), v.num.get_num_mpz_t(), perDay.get_mpz_t());
            return days.get_si() + 1;
        }
        case fmx::textType:
            if (auto d = TextToDate(v.text)) return *d;
            break;
        default: break;
    }
    return ToCount(NumberOf(v));
}

// Seconds since midnight of a time argument: a time, a timestamp's clock, a time text or a number.
mpq_class SecondsOf(const Val& v) {
    switch (v.type) {
        case fmx::timeType: return v.num;
        case fmx::timeStampType: {
            mpq_class days(mpz_class(DayOf(v) - 1));
            return v.num - days * kSecondsPerDay;
        }
        case fmx::textType:
            if (auto t = TextToTime(v.text)) return *t;
            break;
        default: break;
    }
    return NumberOf(v);
}

// Timestamp ( date ; time ): the time carries over into the following days.
Val Timestamp(Evaluator& ev, const Node& call) {
    int64_t day = DayOf(ev.Arg(call, 0));
    mpq_class seconds = SecondsOf(ev.Arg(call, 1));
    CheckNumber(seconds);
    mpq_class total = mpq_class(mpz_class(static_cast<long>(day)) - 1) * kSecondsPerDay + seconds;
    return TimestampVal(std::move(total));
}

const Builtin kNumbers[] = {
    {u"getasnumber", 1, 1, GetAsNumber},
    {u"int", 1, 1, Int},
    {u"abs", 1, 1, Abs},
    {u"round", 2, 2, Round},
    {u"mod", 2, 2, Mod},
    {u"date", 3, 3, Date},
    {u"time", 3, 3, Time},
    {u"timestamp", 2, 2, Timestamp},
};

}  // namespace

std::span<const Builtin> NumberBuiltins() { return kNumbers; }

}  // namespace fmsim::calc
