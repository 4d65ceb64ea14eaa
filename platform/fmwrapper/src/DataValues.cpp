// Host data values: setting a value of each type, copying, and the readings of a
// value as text, number and date or time, kept in the value's caches so that the
// getters can answer objects the value owns.
#include "Values.h"

namespace fmsim {
namespace {

// Each setter starts here, so that only the member belonging to the new type carries content. The
// locale is left as it is. An argument that refers into `d` is wiped by this call, so it must be
// copied before.
void Reset(fmx::Data& d, int32_t type) {
    d.type = type;
    d.text.s.clear();
    d.number.value = 0;
    d.number.precision = 16;
    d.dateTime.seconds = 0;
    d.binary.bytes.clear();
    // The old cache contents stay, but each getter tests its flag before using them. A new cache
    // needs its flag cleared here, or readings would outlive the value they came from.
    d.textCacheValid = d.numberCacheValid = d.dateTimeCacheValid = false;
    d.dateCacheValid = d.timeCacheValid = false;
}

// Multiplies the denominator instead of dividing first, so one floored integer division gives the
// exact day count. Half a second before the epoch is -1 / (2 * kSecondsPerDay), which floors to
// -1.
mpz_class FloorDays(const mpq_class& seconds) {
    mpz_class days;
    mpz_class den = seconds.get_den() * kSecondsPerDay;
    mpz_fdiv_q(days.get_mpz_t(), seconds.get_num_mpz_t(), den.get_mpz_t());
    return days;
}

mpq_class Midnight(const mpq_class& seconds) { return mpq_class(FloorDays(seconds) * kSecondsPerDay); }

// Day 1 is 0 seconds and day 3 is 2 * kSecondsPerDay. It goes through a string because mpz_class
// has no constructor for long long, which int64_t is on some platforms.
mpq_class DaySeconds(int64_t dayNumber) { return mpq_class(mpz_class(std::to_string(dayNumber - 1)) * kSecondsPerDay); }

mpz_class Floor(const mpq_class& v) {
    mpz_class r;
    mpz_fdiv_q(r.get_mpz_t(), v.get_num_mpz_t(), v.get_den_mpz_t());
    return r;
}

}  // namespace

// `text` is passed by value, so it survives the reset even when it was copied from `d` itself.
void SetText(fmx::Data& d, std::u16string text) {
    Reset(d, fmx::textType);
    d.text.s = std::move(text);
}

// `v` is read after the reset, so it must not refer to the number inside `d`. `type` lets a
// boolean share this storage.
void SetNumber(fmx::Data& d, const mpq_class& v, int32_t type) {
    Reset(d, type);
    d.number.value = v;
}

// A date is held as the seconds at its midnight, in the same member as times and timestamps; the
// type tells them apart.
void SetDate(fmx::Data& d, int64_t dayNumber) {
    Reset(d, fmx::dateType);
    d.dateTime.seconds = DaySeconds(dayNumber);
}

// No range is enforced: times over a day or below zero are stored as given.
void SetTime(fmx::Data& d, const mpq_class& secondsSinceMidnight) {
    Reset(d, fmx::timeType);
    d.dateTime.seconds = secondsSinceMidnight;
}

void SetTimestamp(fmx::Data& d, const mpq_class& secondsSinceEpoch) {
    Reset(d, fmx::timeStampType);
    d.dateTime.seconds = secondsSinceEpoch;
}

void SetBinary(fmx::Data& d, std::vector<uint8_t> bytes) {
    Reset(d, fmx::binaryType);
    d.binary.bytes = std::move(bytes);
}

void CopyData(fmx::Data& to, const fmx::Data& from) {
    // Without this test, copying a value onto itself would reset the source before it was read.
    if (&to == &from) return;
    // Leaves the target's caches marked invalid; they are not copied but filled again when first
    // asked for.
    Reset(to, from.type);
    to.locale = from.locale;
    to.text = from.text;
    to.number = from.number;
    to.dateTime = from.dateTime;
    to.binary = from.binary;
}

// The conversion is made once and kept until the next reset. A reading therefore writes to `d`
// although it is const.
const std::u16string& GetText(const fmx::Data& d) {
    if (d.type == fmx::textType) return d.text.s;
    if (!d.textCacheValid) {
        switch (d.type) {
            case fmx::numberType:
            case fmx::booleanType: d.textCache.s = NumberToText(d.number.value); break;
            case fmx::dateType: d.textCache.s = DateToText(FloorDays(d.dateTime.seconds).get_si() + 1); break;
            case fmx::timeType: d.textCache.s = TimeToText(d.dateTime.seconds); break;
            case fmx::timeStampType: d.textCache.s = TimestampToText(d.dateTime.seconds); break;
            // Binary and other types read as empty text, which is cached like any other result.
            default: d.textCache.s.clear(); break;
        }
        d.textCacheValid = true;
    }
    return d.textCache.s;
}

// Tells a real 0 from the 0 that GetNumber gives when there is no number to read. Text is parsed
// anew on each call.
bool HasNumber(const fmx::Data& d) {
    switch (d.type) {
        case fmx::numberType:
        case fmx::booleanType:
        case fmx::dateType:
        case fmx::timeType:
        case fmx::timeStampType: return true;
        case fmx::textType: return TextToNumber(d.text.s).has_value();
        default: return false;
    }
}

const mpq_class& GetNumber(const fmx::Data& d) {
    if (d.type == fmx::numberType || d.type == fmx::booleanType) return d.number.value;
    if (!d.numberCacheValid) {
        mpq_class v = 0;
        switch (d.type) {
            case fmx::textType: v = TextToNumber(d.text.s).value_or(0); break;
            // A date reads as its day number, so 0 seconds gives 1; times and timestamps read as
            // seconds.
            case fmx::dateType: v = FloorDays(d.dateTime.seconds) + 1; break;
            case fmx::timeType:
            case fmx::timeStampType: v = d.dateTime.seconds; break;
            default: break;
        }
        d.numberCache.value = v;
        d.numberCache.precision = 16;
        d.numberCacheValid = true;
    }
    return d.numberCache.value;
}

const mpq_class& GetSeconds(const fmx::Data& d) {
    if (d.type == fmx::dateType || d.type == fmx::timeType || d.type == fmx::timeStampType) return d.dateTime.seconds;
    if (!d.dateTimeCacheValid) {
        mpq_class v = 0;
        if (d.type == fmx::numberType || d.type == fmx::booleanType) {
            // Here a number counts as seconds, whereas GetDateSeconds takes it as a day number.
            v = d.number.value;
        } else if (d.type == fmx::textType) {
            // The first reader that accepts the text wins, so the order decides for text that
            // several would accept. If none does, the result is 0.
            if (auto ts = TextToTimestamp(d.text.s)) v = *ts;
            else if (auto date = TextToDate(d.text.s)) v = DaySeconds(*date);
            else if (auto time = TextToTime(d.text.s)) v = *time;
            else v = TextToNumber(d.text.s).value_or(0);
        }
        d.dateTimeCache.seconds = v;
        d.dateTimeCacheValid = true;
    }
    return d.dateTimeCache.seconds;
}

const mpq_class& GetDateSeconds(const fmx::Data& d) {
    if (d.type == fmx::dateType) return d.dateTime.seconds;
    if (!d.dateCacheValid) {
        mpq_class v = 0;
        switch (d.type) {
            case fmx::timeStampType: v = Midnight(d.dateTime.seconds); break;
            case fmx::numberType:
            // Day number to midnight: 3.7 floors to day 3, which is 2 * kSecondsPerDay.
            case fmx::booleanType: v = mpq_class((Floor(d.number.value) - 1) * kSecondsPerDay); break;
            case fmx::textType:
                // A date is tried first; timestamp text also serves, with its time of day dropped.
                if (auto date = TextToDate(d.text.s)) v = DaySeconds(*date);
                else if (auto ts = TextToTimestamp(d.text.s)) v = Midnight(*ts);
                break;
            // A time has no date, so it gives 0, the same seconds as day 1.
            default: break;
        }
        d.dateCache.seconds = v;
        d.dateCacheValid = true;
    }
    return d.dateCache.seconds;
}

const mpq_class& GetTimeSeconds(const fmx::Data& d) {
    if (d.type == fmx::timeType) return d.dateTime.seconds;
    if (!d.timeCacheValid) {
        mpq_class v = 0;
        switch (d.type) {
            // Midnight is floored, so the remainder is never negative, even for timestamps before
            // the epoch.
            case fmx::timeStampType: v = d.dateTime.seconds - Midnight(d.dateTime.seconds); break;
            case fmx::numberType:
            case fmx::booleanType: v = d.number.value; break;
            case fmx::textType:
                if (auto time = TextToTime(d.text.s)) v = *time;
                else if (auto ts = TextToTimestamp(d.text.s)) v = *ts - Midnight(*ts);
                break;
            // A date ends here and reads as midnight, 0.
            default: break;
        }
        d.timeCache.seconds = v;
        d.timeCacheValid = true;
    }
    return d.timeCache.seconds;
}

// Reads an exact fraction without floating point. "-1.25" gives digits "125" and two decimals, so
// 125/100, reduced to 5/4 and negated. "5." and ".5" are accepted; spaces, exponents and a second
// point are not.
std::optional<mpq_class> ParseDecimal(const std::string& s) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    std::string digits;
    size_t fraction = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            digits.push_back(s[i]);
            if (point) ++fraction;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    // Refuses empty text, a lone sign and a lone point.
    if (digits.empty()) return std::nullopt;
    mpz_class scale;
    mpz_ui_pow_ui(scale.get_mpz_t(), 10, fraction);
    // Base 10 is named because the default would take a leading zero as octal. GMP needs the
    // fraction in lowest terms for arithmetic and comparison, hence canonicalize.
    mpq_class v(mpz_class(digits, 10), scale);
    v.canonicalize();
    return negative ? mpq_class(-v) : v;
}

}  // namespace fmsim
