// The host's value formats: numbers as plain decimal text, text read as a number,
// day numbers of the proleptic Gregorian calendar, and the texts of dates, times
// and timestamps (M/D/YYYY, H:MM:SS, M/D/YYYY H:MM:SS).
#include <cctype>

#include "Values.h"

namespace fmsim {
namespace {

// Exact 10^n for each n a caller passes, so scaling by it never rounds as a floating-point power
// would.
mpz_class Pow10(uint32_t n) {
    mpz_class r;
    mpz_ui_pow_ui(r.get_mpz_t(), 10, n);
    return r;
}

// C++ division cuts toward zero; the extra term takes one off when the signs differ and a
// remainder is left. FloorDiv(-1, 12) is -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1970-01-01, negative before it. Years are counted from March 1, so January and
// February belong to the year before and the leap day comes last. 1970-01-01 gives y = 1969, era
// 4, yoe 369, doy 306 and doe 135080, hence 584388 + 135080 - 719468 = 0.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr int64_t kDayOneOffset = 719163;  // day number of 1970-01-01 minus its days since 1970

// Needs v in lowest terms: 3/8 passes, but an unreduced 3/6 would fail on its factor 3.
bool IsFiniteDecimal(const mpq_class& v) {
    mpz_class d = v.get_den();
    mpz_class two(2), five(5);
    mpz_remove(d.get_mpz_t(), d.get_mpz_t(), two.get_mpz_t());
    mpz_remove(d.get_mpz_t(), d.get_mpz_t(), five.get_mpz_t());
    return d == 1;
}

// Rounds a value that has no finite decimal form at 16 digits after the point.
mpq_class Displayable(const mpq_class& v) { return IsFiniteDecimal(v) ? v : RoundDecimal(v, 16); }

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Takes non-negative values only, as zeros would go in front of a minus sign. `width` is a
// minimum; longer numbers stay whole.
std::string Padded(const mpz_class& v, size_t width) {
    std::string s = v.get_str();
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    return s;
}

// Reads an unsigned decimal integer of 1 to `maxDigits` digits at `i`.
bool ReadUnsigned(const std::u16string& t, size_t& i, size_t maxDigits, int64_t& out) {
    size_t start = i;
    out = 0;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9' && i - start < maxDigits) out = out * 10 + (t[i++] - u'0');
    // A digit left over after `maxDigits` is a failure, so "123" read with a limit of 2 is refused
    // rather than split.
    return i > start && !(i < t.size() && t[i] >= u'0' && t[i] <= u'9');
}

std::u16string Trimmed(const std::u16string& t) {
    size_t a = 0, b = t.size();
    while (a < b && (t[a] == u' ' || t[a] == u'\t')) ++a;
    while (b > a && (t[b - 1] == u' ' || t[b - 1] == u'\t')) --b;
    return t.substr(a, b - a);
}

// `m` must be 1 to 12, since it indexes the table unchecked.
int64_t DaysInMonth(int64_t y, int64_t m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

// Rounds half away from zero in exact arithmetic. Negative `digits` round left of the point: 1250
// at -2 becomes 12.5, then 13, then 1300.
mpq_class RoundDecimal(const mpq_class& v, int32_t digits) {
    mpz_class scale = Pow10(static_cast<uint32_t>(digits < 0 ? -static_cast<int64_t>(digits) : digits));
    mpq_class x = digits >= 0 ? mpq_class(v * scale) : mpq_class(v / scale);
    bool negative = x < 0;
    // The sign is set aside so that adding a half and flooring works on the magnitude: -2.5 at 0
    // digits gives -3.
    if (negative) x = -x;
    x += mpq_class(1, 2);
    mpz_class whole;
    mpz_fdiv_q(whole.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
    mpq_class r(negative ? mpz_class(-whole) : whole);
    r = digits >= 0 ? mpq_class(r / scale) : mpq_class(r * scale);
    r.canonicalize();
    return r;
}

std::u16string NumberToText(const mpq_class& value) {
    mpq_class v = Displayable(value);
    // The fewest digits after the point that make v whole.
    uint32_t digits = 0;
    mpz_class den = v.get_den();
    // Ends only because Displayable left a denominator made of 2s and 5s. For 1/8 the loop passes
    // 10 and 100 and stops at 1000, with digits = 3.
    while (den != 1) {
        ++digits;
        mpz_class scaled = Pow10(digits);
        if (mpz_divisible_p(scaled.get_mpz_t(), den.get_mpz_t())) break;
    }
    mpz_class scaled = v.get_num() * Pow10(digits) / v.get_den();
    bool negative = scaled < 0;
    if (negative) scaled = -scaled;
    // Built front to back (sign, whole part, point, fraction): inserting in front makes GCC 12
    // at -O3 warn falsely of overlapping copies.
    const std::string padded = Padded(scaled, digits + 1);
    // Padding to digits + 1 leaves at least one digit before the point: 1/20 has scaled = 5 and
    // digits = 2, is padded to "005" and becomes "0.05".
    const size_t point = padded.size() - digits;
    std::string s = negative ? "-" : "";
    s.append(padded, 0, point);
    if (digits > 0) s.append(".").append(padded, point, digits);
    return Ascii(s);
}

// Gathers the digits wherever they stand and skips other characters, so "12x3.4.5" reads as
// 123.45, only the first point counting. A minus or opening parenthesis counts only before the
// first digit or point: "(5)" is -5, "5-3" is 53.
std::optional<mpq_class> TextToNumber(const std::u16string& text) {
    std::string digits;
    size_t pointAt = std::string::npos;
    bool negative = false, signSeen = false, pointOrDigitSeen = false;
    for (char16_t c : text) {
        if (c >= u'0' && c <= u'9') {
            if (digits.empty()) negative = signSeen;
            digits.push_back(static_cast<char>(c));
            pointOrDigitSeen = true;
        } else if (c == u'.') {
            if (pointAt == std::string::npos) pointAt = digits.size();
            pointOrDigitSeen = true;
        } else if ((c == u'-' || c == u'(') && !pointOrDigitSeen) {
            signSeen = true;
        }
    }
    if (digits.empty()) return std::nullopt;
    size_t fraction = pointAt == std::string::npos ? 0 : digits.size() - pointAt;
    // Base 10 is given because GMP's default would read a leading zero as octal.
    mpq_class v(mpz_class(digits, 10), Pow10(static_cast<uint32_t>(fraction)));
    v.canonicalize();
    if (negative) v = -v;
    return v;
}

// Months and days outside their range roll over: month 14 of 2023 is February 2024, and day 0 of a
// month is the last day of the month before.
int64_t DayNumber(int64_t year, int64_t month, int64_t day) {
    int64_t m0 = month - 1;
    year += FloorDiv(m0, 12);
    m0 -= FloorDiv(m0, 12) * 12;
    return DaysFromCivil(year, m0 + 1, 1) + (day - 1) + kDayOneOffset;
}

void CivilFromDayNumber(int64_t dayNumber, int64_t& year, int64_t& month, int64_t& day) {
    int64_t z = dayNumber - kDayOneOffset + 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. On doe 1460, the leap day closing the first
    // four years, this gives year 3, where a plain division would give 4.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = yoe + era * 400 + (month <= 2);
}

std::u16string DateToText(int64_t dayNumber) {
    int64_t y, m, d;
    CivilFromDayNumber(dayNumber, y, m, d);
    std::string s = std::to_string(m) + "/" + std::to_string(d) + "/";
    // The sign is written apart so that the padding follows it, as in "-0005".
    if (y < 0) s += "-";
    s += Padded(mpz_class(std::to_string(y < 0 ? -y : y)), 4);
    return Ascii(s);
}

std::u16string TimeToText(const mpq_class& secondsSinceMidnight) {
    // Rounding comes before the split, so seconds that round up to 60 carry into the minutes.
    mpq_class t = Displayable(secondsSinceMidnight);
    bool negative = t < 0;
    if (negative) t = -t;
    mpz_class whole;
    mpz_fdiv_q(whole.get_mpz_t(), t.get_num_mpz_t(), t.get_den_mpz_t());
    mpz_class hours = whole / 3600, minutes = (whole % 3600) / 60;
    mpq_class seconds = t - mpq_class(hours * 3600 + minutes * 60);
    // Appended in turn rather than joined onto a literal, which makes GCC 12 at -O3 warn falsely.
    std::string head = negative ? "-" : "";
    // Hours are neither padded nor wrapped at 24: 90061.5 seconds is "25:01:01.5".
    head.append(hours.get_str()).append(":").append(Padded(minutes, 2)).append(":");
    if (seconds < 10) head += "0";
    return Ascii(head) + NumberToText(seconds);
}

std::u16string TimestampToText(const mpq_class& secondsSinceEpoch) {
    mpq_class t = Displayable(secondsSinceEpoch);
    mpz_class days;
    mpz_class perDay(kSecondsPerDay);
    mpz_class num = t.get_num(), den = t.get_den() * perDay;
    // Floors, so a moment before the epoch falls on an earlier day with a non-negative time of
    // day.
    mpz_fdiv_q(days.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
    mpq_class rest = t - mpq_class(days * perDay);
    return DateToText(days.get_si() + 1) + u" " + TimeToText(rest);
}

// The year is taken as written, so "1/2/24" is in year 24. Years past four digits or below 1,
// which DateToText can write, are not read back.
std::optional<int64_t> TextToDate(const std::u16string& text) {
    std::u16string t = Trimmed(text);
    size_t i = 0;
    int64_t m, d, y;
    if (!ReadUnsigned(t, i, 2, m) || i >= t.size() || t[i++] != u'/') return std::nullopt;
    if (!ReadUnsigned(t, i, 2, d) || i >= t.size() || t[i++] != u'/') return std::nullopt;
    if (!ReadUnsigned(t, i, 4, y) || i != t.size()) return std::nullopt;
    // The month is checked before DaysInMonth uses it as an index.
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return std::nullopt;
    return DayNumber(y, m, d);
}

// Seconds may be left out and hours may pass 24: "25:30" is 91800. A sign is refused.
std::optional<mpq_class> TextToTime(const std::u16string& text) {
    std::u16string t = Trimmed(text);
    size_t i = 0;
    int64_t h, m, s = 0;
    if (!ReadUnsigned(t, i, 9, h) || i >= t.size() || t[i++] != u':') return std::nullopt;
    if (!ReadUnsigned(t, i, 2, m) || m > 59) return std::nullopt;
    mpq_class fraction = 0;
    if (i < t.size()) {
        if (t[i++] != u':' || !ReadUnsigned(t, i, 2, s) || s > 59) return std::nullopt;
        if (i < t.size()) {
            if (t[i++] != u'.') return std::nullopt;
            size_t start = i;
            while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') ++i;
            if (i == start || i != t.size()) return std::nullopt;
            std::string digits(t.begin() + static_cast<long>(start), t.end());
            // The digit count sets the scale, so leading zeros matter: ".05" is 5/100.
            fraction = mpq_class(mpz_class(digits, 10), Pow10(static_cast<uint32_t>(digits.size())));
            fraction.canonicalize();
        }
    }
    return mpq_class(h * 3600 + m * 60 + s) + fraction;
}

std::optional<mpq_class> TextToTimestamp(const std::u16string& text) {
    // Trimmed first, or a leading space would be taken for the one between date and time.
    std::u16string t = Trimmed(text);
    size_t space = t.find(u' ');
    if (space == std::u16string::npos) return std::nullopt;
    auto date = TextToDate(t.substr(0, space));
    auto time = TextToTime(t.substr(space + 1));
    if (!date || !time) return std::nullopt;
    // Day number 1 starts at second 0, hence the minus one.
    return mpq_class((*date - 1) * kSecondsPerDay) + *time;
}

}  // namespace fmsim
