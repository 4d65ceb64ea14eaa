// The Data, DataVect and RowVect families of the SDK stand-in. The getters answer
// objects the value owns (its own member, or a cache filled from it); the setters
// convert to the native type asked for, and answer a host code.
#include "Sim.h"
#include "Values.h"

using fmx::Data;
using fmx::SdkError;

namespace {

// Answered when the text can't be read as the asked type, or the type is not one the setter
// handles. No Set function has run by then, so the target keeps its old type and contents. Success
// is 0.
constexpr int16_t kConversionFailed = 1;

// Rounds toward minus infinity, which plain integer division would not do: -1/2 gives -1, not 0.
// Days before the first one depend on this.
mpz_class FloorOf(const mpq_class& v) {
    mpz_class r;
    mpz_fdiv_q(r.get_mpz_t(), v.get_num_mpz_t(), v.get_den_mpz_t());
    return r;
}

// Day numbers start at 1: 0 seconds is day 1, kSecondsPerDay seconds is day 2, and -1 second
// floors to -1 and gives day 0.
int64_t DayOf(const mpq_class& seconds) { return FloorOf(mpq_class(seconds / fmsim::kSecondsPerDay)).get_si() + 1; }

// Takes the whole days off, keeping any fraction of a second. Because the days are floored, the
// result is at least 0 and below kSecondsPerDay even for negative input: -1 gives kSecondsPerDay -
// 1.
mpq_class TimeOfDay(const mpq_class& seconds) {
    return seconds - mpq_class(FloorOf(mpq_class(seconds / fmsim::kSecondsPerDay)) * fmsim::kSecondsPerDay);
}

// Stores a date, time or timestamp reading (`seconds`, of the kind `from`) as `nativeType`.
int16_t SetFromSeconds(Data& d, const mpq_class& seconds, int32_t from, int32_t nativeType) {
    // The cases that depend on `from` are time, number and text; date and timestamp treat the
    // seconds alike whatever they came from.
    switch (nativeType) {
        case fmx::dateType: fmsim::SetDate(d, DayOf(seconds)); return 0;
        // A time is a duration that may exceed a day or be negative, so it is stored whole. A date
        // or timestamp is cut down to its part since midnight.
        case fmx::timeType: fmsim::SetTime(d, from == fmx::timeType ? seconds : TimeOfDay(seconds)); return 0;
        case fmx::timeStampType: fmsim::SetTimestamp(d, seconds); return 0;
        case fmx::numberType:
            // A date counts as its day number, the other kinds as seconds: a reading of 0 seconds
            // becomes 1 from a date and 0 from a time.
            fmsim::SetNumber(d, from == fmx::dateType ? mpq_class(DayOf(seconds)) : seconds);
            return 0;
        case fmx::textType:
            fmsim::SetText(d, from == fmx::dateType   ? fmsim::DateToText(DayOf(seconds))
                              : from == fmx::timeType ? fmsim::TimeToText(seconds)
                                                      : fmsim::TimestampToText(seconds));
            return 0;
        // Boolean and binary end here too, so a date or time can't be stored as either.
        default: return kConversionFailed;
    }
}

// One object shared by all reads past the end of a vector. It lives until the program ends, so
// pointers to it or to its caches stay usable, but callers must not delete it.
const Data& EmptyData() {
    static const Data empty;
    return empty;
}

// Positions count from 0, so in a vector of two, position 2 already answers the empty value.
// `vect` must not be null; the callers check it first.
const Data* Item(const fmx::DataVect* vect, uint32_t position) {
    return position < vect->items.size() ? vect->items[position].get() : &EmptyData();
}

// GetNumber is called for its side effect of filling numberCache; its own result lacks the FixPt
// around it. The type test must match the one in GetNumber, or a cache that was never filled would
// be answered.
const fmx::FixPt* NumberOf(const Data& d) {
    fmsim::GetNumber(d);
    return d.type == fmx::numberType || d.type == fmx::booleanType ? &d.number : &d.numberCache;
}

// Works as NumberOf does: GetSeconds fills dateTimeCache unless the value is a date, time or
// timestamp, whose seconds are already in dateTime.
const fmx::DateTime* TimestampOf(const Data& d) {
    fmsim::GetSeconds(d);
    return d.type == fmx::dateType || d.type == fmx::timeType || d.type == fmx::timeStampType ? &d.dateTime
                                                                                             : &d.dateTimeCache;
}

const fmx::Text* TextOfData(const Data& d) {
    fmsim::GetText(d);
    return d.type == fmx::textType ? &d.text : &d.textCache;
}

}  // namespace

// ---- Data -------------------------------------------------------------------------------------------
FMX_API Data* FM_Data_Constructor1(SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    fmsim::detail::Made();
    return new Data;
}

FMX_API void FM_Data_Delete(Data* data, SdkError* err) {
    FMSIM_ENTER(err, );
    fmsim::detail::Destroy(data);
}

FMX_API int32_t FM_Data_GetNativeType(const Data* data, SdkError* err) {
    FMSIM_ENTER(err, fmx::invalidType);
    FMSIM_REQUIRE(data, err, fmx::invalidType);
    return data->type;
}

FMX_API const fmx::Locale* FM_Data_GetLocale(const Data* data, SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    FMSIM_REQUIRE(data, err, nullptr);
    return &data->locale;
}

// The text belongs to `data`. Setting the value again clears or outdates it, so a caller that
// needs it longer must copy it.
FMX_API const fmx::Text* FM_Data_GetAsText(const Data* data, SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    FMSIM_REQUIRE(data, err, nullptr);
    return TextOfData(*data);
}

FMX_API const fmx::FixPt* FM_Data_GetAsNumber(const Data* data, SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    FMSIM_REQUIRE(data, err, nullptr);
    return NumberOf(*data);
}

// Dates, times and timestamps have separate caches, so a caller can hold the date and the time of
// one timestamp value together without the second read overwriting the first.
FMX_API const fmx::DateTime* FM_Data_GetAsDate(const Data* data, SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    FMSIM_REQUIRE(data, err, nullptr);
    fmsim::GetDateSeconds(*data);
    return data->type == fmx::dateType ? &data->dateTime : &data->dateCache;
}

FMX_API const fmx::DateTime* FM_Data_GetAsTime(const Data* data, SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    FMSIM_REQUIRE(data, err, nullptr);
    fmsim::GetTimeSeconds(*data);
    return data->type == fmx::timeType ? &data->dateTime : &data->timeCache;
}

FMX_API const fmx::DateTime* FM_Data_GetAsTimeStamp(const Data* data, SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    FMSIM_REQUIRE(data, err, nullptr);
    return TimestampOf(*data);
}

FMX_API bool FM_Data_GetAsBoolean(const Data* data, SdkError* err) {
    FMSIM_ENTER(err, false);
    FMSIM_REQUIRE(data, err, false);
    // Any number other than 0 is true, including negatives and fractions. Text that is not a
    // number reads as 0 and so is false, while a date is judged by its day number.
    return fmsim::GetNumber(*data) != 0;
}

FMX_API const fmx::BinaryData* FM_Data_GetBinaryData(const Data* data, SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    FMSIM_REQUIRE(data, err, nullptr);
    // No conversion is made: a value set to another type answers the byte list that Reset emptied.
    return &data->binary;
}

FMX_API int16_t FM_Data_SetAsText(Data* data, const fmx::Text* text, const fmx::Locale* locale, int32_t nativeType,
                                  SdkError* err) {
    FMSIM_ENTER(err, -1);
    FMSIM_REQUIRE(data && text, err, -1);
    std::u16string s = text->s;  // `text` may be the value's own cache
    // A null locale keeps the current one. The choice is applied at the end and only on success,
    // so a failed conversion leaves the locale alone too.
    fmx::Locale keep = locale ? *locale : data->locale;
    int16_t answer = 0;
    switch (nativeType) {
        case fmx::textType: fmsim::SetText(*data, std::move(s)); break;
        case fmx::numberType:
        case fmx::booleanType:
            // Parsing comes before setting, so unreadable text leaves the old value in place. A
            // boolean keeps the parsed number as it is; it is not reduced to 0 or 1.
            if (auto v = fmsim::TextToNumber(s)) fmsim::SetNumber(*data, *v, nativeType);
            else answer = kConversionFailed;
            break;
        case fmx::dateType:
            if (auto day = fmsim::TextToDate(s)) fmsim::SetDate(*data, *day);
            else answer = kConversionFailed;
            break;
        case fmx::timeType:
            if (auto t = fmsim::TextToTime(s)) fmsim::SetTime(*data, *t);
            else answer = kConversionFailed;
            break;
        case fmx::timeStampType:
            if (auto t = fmsim::TextToTimestamp(s)) fmsim::SetTimestamp(*data, *t);
            else answer = kConversionFailed;
            break;
        default: answer = kConversionFailed; break;
    }
    if (answer == 0) data->locale = keep;
    return answer;
}

FMX_API int16_t FM_Data_SetAsNumber(Data* data, const fmx::FixPt* number, int32_t nativeType, SdkError* err) {
    FMSIM_ENTER(err, -1);
    FMSIM_REQUIRE(data && number, err, -1);
    // `number` may be this value's own number. SetNumber takes a reference and resets the value
    // first, so without this copy a stored 5 would be zeroed before it was read, and 0 would be
    // stored.
    mpq_class v = number->value;
    switch (nativeType) {
        case fmx::numberType:
        case fmx::booleanType: fmsim::SetNumber(*data, v, nativeType); return 0;
        case fmx::textType: fmsim::SetText(*data, fmsim::NumberToText(v)); return 0;
        // The number is a day number, rounded down: 3.7 is day 3. For a time or timestamp it is a
        // count of seconds.
        case fmx::dateType: fmsim::SetDate(*data, FloorOf(v).get_si()); return 0;
        case fmx::timeType: fmsim::SetTime(*data, v); return 0;
        case fmx::timeStampType: fmsim::SetTimestamp(*data, v); return 0;
        default: return kConversionFailed;
    }
}

FMX_API int16_t FM_Data_SetAsBoolean(Data* data, bool value, int32_t nativeType, SdkError* err) {
    FMSIM_ENTER(err, -1);
    FMSIM_REQUIRE(data, err, -1);
    switch (nativeType) {
        case fmx::numberType:
        case fmx::booleanType: fmsim::SetNumber(*data, mpq_class(value ? 1 : 0), nativeType); return 0;
        // Written as digits so that the text can be read back as a number, and through that as a
        // boolean.
        case fmx::textType: fmsim::SetText(*data, value ? u"1" : u"0"); return 0;
        default: return kConversionFailed;
    }
}

FMX_API int16_t FM_Data_SetAsDate(Data* data, const fmx::DateTime* date, int32_t nativeType, SdkError* err) {
    FMSIM_ENTER(err, -1);
    FMSIM_REQUIRE(data && date, err, -1);
    // Copied because `date` may be the value's own dateTime, which Reset zeroes before the new
    // seconds are stored.
    mpq_class seconds = date->seconds;
    return SetFromSeconds(*data, seconds, fmx::dateType, nativeType);
}

FMX_API int16_t FM_Data_SetAsTime(Data* data, const fmx::DateTime* time, int32_t nativeType, SdkError* err) {
    FMSIM_ENTER(err, -1);
    FMSIM_REQUIRE(data && time, err, -1);
    // As with a date, the source may lie inside `data`, so its seconds are taken out first.
    mpq_class seconds = time->seconds;
    return SetFromSeconds(*data, seconds, fmx::timeType, nativeType);
}

FMX_API int16_t FM_Data_SetAsTimeStamp(Data* data, const fmx::DateTime* timeStamp, int32_t nativeType,
                                       SdkError* err) {
    FMSIM_ENTER(err, -1);
    FMSIM_REQUIRE(data && timeStamp, err, -1);
    mpq_class seconds = timeStamp->seconds;
    // With `from` a timestamp, storing as a time drops the days: one day and 5 seconds becomes 5.
    return SetFromSeconds(*data, seconds, fmx::timeStampType, nativeType);
}

FMX_API int16_t FM_Data_SetBinaryData(Data* data, const fmx::BinaryData* binary, bool, SdkError* err) {
    FMSIM_ENTER(err, -1);
    FMSIM_REQUIRE(data && binary, err, -1);
    // Taken before the target is reset, so a value can be given its own bytes. The bool parameter
    // is ignored.
    std::vector<uint8_t> bytes = binary->bytes;
    fmsim::SetBinary(*data, std::move(bytes));
    return 0;
}

// ---- DataVect ---------------------------------------------------------------------------------------
FMX_API fmx::DataVect* FM_DataVect_Constructor1(SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    fmsim::detail::Made();
    return new fmx::DataVect;
}

FMX_API void FM_DataVect_Delete(fmx::DataVect* vect, SdkError* err) {
    FMSIM_ENTER(err, );
    fmsim::detail::Destroy(vect);
}

FMX_API uint32_t FM_DataVect_Size(const fmx::DataVect* vect, SdkError* err) {
    FMSIM_ENTER(err, 0);
    FMSIM_REQUIRE(vect, err, 0);
    return static_cast<uint32_t>(vect->items.size());
}

FMX_API const Data* FM_DataVect_At(const fmx::DataVect* vect, uint32_t position, SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    FMSIM_REQUIRE(vect, err, nullptr);
    // A position past the end answers the shared empty value, not null; null is kept for a missing
    // vector.
    return Item(vect, position);
}

FMX_API const fmx::Text* FM_DataVect_AtAsText(const fmx::DataVect* vect, uint32_t position, SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    FMSIM_REQUIRE(vect, err, nullptr);
    return TextOfData(*Item(vect, position));
}

FMX_API const fmx::FixPt* FM_DataVect_AtAsNumber(const fmx::DataVect* vect, uint32_t position, SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    FMSIM_REQUIRE(vect, err, nullptr);
    return NumberOf(*Item(vect, position));
}

FMX_API const fmx::DateTime* FM_DataVect_AtAsTimeStamp(const fmx::DataVect* vect, uint32_t position,
                                                       SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    FMSIM_REQUIRE(vect, err, nullptr);
    return TimestampOf(*Item(vect, position));
}

FMX_API bool FM_DataVect_AtAsBoolean(const fmx::DataVect* vect, uint32_t position, SdkError* err) {
    FMSIM_ENTER(err, false);
    FMSIM_REQUIRE(vect, err, false);
    return fmsim::GetNumber(*Item(vect, position)) != 0;
}

FMX_API void FM_DataVect_PushBack(fmx::DataVect* vect, const Data* data, SdkError* err) {
    FMSIM_ENTER(err, );
    FMSIM_REQUIRE(vect && data, err, );
    // The vector owns a copy, so the caller keeps `data` and may change or delete it. Items are
    // held by pointer, so addresses answered earlier stay valid when the list grows.
    auto copy = std::make_unique<Data>();
    fmsim::CopyData(*copy, *data);
    vect->items.push_back(std::move(copy));
}

// ---- RowVect ----------------------------------------------------------------------------------------
FMX_API fmx::RowVect* FM_RowVect_Constructor1(SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    fmsim::detail::Made();
    return new fmx::RowVect;
}

FMX_API void FM_RowVect_Delete(fmx::RowVect* rows, SdkError* err) {
    FMSIM_ENTER(err, );
    fmsim::detail::Destroy(rows);
}

FMX_API uint32_t FM_RowVect_Size(const fmx::RowVect* rows, SdkError* err) {
    FMSIM_ENTER(err, 0);
    FMSIM_REQUIRE(rows, err, 0);
    return static_cast<uint32_t>(rows->rows.size());
}

FMX_API const fmx::DataVect* FM_RowVect_At(const fmx::RowVect* rows, uint32_t row, SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    FMSIM_REQUIRE(rows, err, nullptr);
    // Lets calls be chained: a row past the end gives a vector of size 0, and any position in that
    // gives the shared empty value.
    static const fmx::DataVect empty;
    return row < rows->rows.size() ? rows->rows[row].get() : &empty;
}
