// The language's values: constructors, conversions, truth and comparison.
#include "CalcValue.h"

#include "CalcErrors.h"

namespace fmsim::calc {

namespace {

// Builds, reads, compares and converts the values of a calculation. A value keeps a text in `text`
// and anything else as an exact fraction in `num`, so precision is lost only where a step rounds
// on purpose. NumberOf and TextOf are the two readings that truth and comparison rest on. Values
// beyond the host's range leave as a thrown CalcFailure. ToData and FromData form the border to
// host data, and FromData checks the bounds again because a registered function may answer
// anything.
constexpr int64_t kLastDay = 1460970;  // 4000-12-31
// An exclusive bound: day 1 starts at second 0, so the last day ends just before this second.
const mpq_class kLastSecond(mpz_class(kLastDay) * kSecondsPerDay);

const mpz_class& Limit() {
    static const mpz_class limit = [] {
        mpz_class l;
        mpz_ui_pow_ui(l.get_mpz_t(), 10, 400);
        return l;
    }();
    return limit;
}

// A plain decimal number, as a person writes one: optional blanks, an optional minus, digits
// with at most one point. Only such texts compare with a number as numbers.
bool IsPlainNumber(const std::u16string& s) {
    // Accepts " -3.5 " but not "+3", "1e5" or "3 4". A lone "-" or "." passes the loop yet fails
    // at the end, as no digit was seen.
    size_t i = 0, n = s.size();
    while (i < n && s[i] == u' ') ++i;
    while (n > i && s[n - 1] == u' ') --n;
    if (i < n && s[i] == u'-') ++i;
    bool digit = false, point = false;
    for (; i < n; ++i) {
        if (s[i] >= u'0' && s[i] <= u'9') {
            digit = true;
        } else if (s[i] == u'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

bool IsNumeric(int32_t type) { return type != fmx::textType; }

// Dates count in days, timestamps in seconds; compared with each other a date is its midnight.
mpq_class ComparableNumber(const Val& v, const Val& other) {
    // Day 1 begins at second 0, hence the minus one. Against another date or a plain number, a
    // date keeps its day number.
    if (v.type == fmx::dateType && other.type == fmx::timeStampType)
        return (v.num - 1) * kSecondsPerDay;
    return NumberOf(v);
}

int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// A value of a numeric type.
Val Numeric(int32_t type, mpq_class n) {
    Val v;
    v.type = type;
    v.num = std::move(n);
    return v;
}

}  // namespace

Val TextVal(std::u16string text) {
    Val v;
    v.text = std::move(text);
    return v;
}

Val NumberVal(mpq_class n) { return Numeric(fmx::numberType, std::move(n)); }

Val BoolVal(bool b) { return NumberVal(b ? 1 : 0); }

Val DateVal(int64_t dayNumber) {
    // The range is tested here so that TextOf and ToData can later take the numerator as a whole
    // day number that fits.
    if (dayNumber < 1 || dayNumber > kLastDay) throw CalcFailure{kErrOutOfRange};
    return Numeric(fmx::dateType, mpq_class(mpz_class(static_cast<long>(dayNumber))));
}

Val TimeVal(mpq_class seconds) { return Numeric(fmx::timeType, std::move(seconds)); }

Val TimestampVal(mpq_class seconds) {
    if (seconds < 0 || seconds >= kLastSecond) throw CalcFailure{kErrOutOfRange};
    return Numeric(fmx::timeStampType, std::move(seconds));
}

std::u16string TextOf(const Val& v) {
    switch (v.type) {
        case fmx::textType: return v.text;
        case fmx::dateType: return DateToText(v.num.get_num().get_si());
        case fmx::timeType: return TimeToText(v.num);
        case fmx::timeStampType: return TimestampToText(v.num);
        default: return NumberToText(v.num);
    }
}

mpq_class NumberOf(const Val& v) {
    if (v.type != fmx::textType) return v.num;
    auto n = TextToNumber(v.text);
    return n ? *n : mpq_class(0);
}

bool HasNumber(const Val& v) {
    return v.type != fmx::textType || TextToNumber(v.text).has_value();
}

bool TruthOf(const Val& v) { return sgn(NumberOf(v)) != 0; }

bool IsEmptyVal(const Val& v) { return v.type == fmx::textType && v.text.empty(); }

int Compare(const Val& a, const Val& b) {
    bool an = IsNumeric(a.type), bn = IsNumeric(b.type);
    // 5 and "5.0" compare as numbers, 5 and "5 apples" as texts. Two texts never compare as
    // numbers, so "10" sorts before "9".
    if ((an && bn) || (an && IsPlainNumber(b.text)) || (bn && IsPlainNumber(a.text)))
        return Sign(cmp(ComparableNumber(a, b), ComparableNumber(b, a)));
    std::u16string fa = FoldCase(TextOf(a)), fb = FoldCase(TextOf(b));
    return Sign(fa.compare(fb));
}

void CheckNumber(mpq_class& v) {
    // 10^400 needs 1329 bits: a smaller numerator cannot reach it.
    if (mpz_sizeinbase(v.get_num_mpz_t(), 2) > 1328 && abs(v) > mpq_class(Limit()))
        throw CalcFailure{kErrOutOfRange};
    // Exact fractions grow with every operation: 1/3^1300 has a denominator of 2061 bits, and is
    // rounded here to keep later steps affordable.
    if (mpz_sizeinbase(v.get_den_mpz_t(), 2) > 2048) v = RoundDecimal(v, 400);
}

int64_t ToCount(const mpq_class& v) {
    constexpr int64_t kMax = int64_t(1) << 53;
    // Clamping happens on the big integer, before get_si, which would otherwise cut off high bits.
    // -2.7 gives -2.
    mpz_class t(v);  // truncates toward zero
    if (t > kMax) return kMax;
    if (t < -kMax) return -kMax;
    return t.get_si();
}

void ToData(const Val& v, fmx::Data& d) {
    switch (v.type) {
        case fmx::textType: SetText(d, v.text); break;
        case fmx::dateType: SetDate(d, v.num.get_num().get_si()); break;
        case fmx::timeType: SetTime(d, v.num); break;
        case fmx::timeStampType: SetTimestamp(d, v.num); break;
        default: SetNumber(d, v.num); break;
    }
}

// A registered function's result, held to the same bounds as the engine's own values.
Val FromData(const fmx::Data& d) {
    switch (d.type) {
        case fmx::textType: return TextVal(d.text.s);
        case fmx::numberType:
        case fmx::booleanType: {
            mpq_class v = d.number.value;
            CheckNumber(v);
            return NumberVal(std::move(v));
        }
        case fmx::dateType: {
            mpz_class days;
            mpz_class perDay = d.dateTime.seconds.get_den() * kSecondsPerDay;
            // Floor division drops the time of day and, unlike truncation, keeps a moment before
            // day 1 negative, so that the range test refuses it. One and a half days of seconds
            // give 1, which is day number 2.
            mpz_fdiv_q(days.get_mpz_t(), d.dateTime.seconds.get_num_mpz_t(), perDay.get_mpz_t());
            if (days < 0 || days >= kLastDay) throw CalcFailure{kErrOutOfRange};
            return DateVal(days.get_si() + 1);
        }
        case fmx::timeType: {
            mpq_class v = d.dateTime.seconds;
            CheckNumber(v);
            return TimeVal(std::move(v));
        }
        case fmx::timeStampType: return TimestampVal(d.dateTime.seconds);
        case fmx::invalidType: return TextVal(u"");
        default: return TextVal(GetText(d));
    }
}

}  // namespace fmsim::calc
