// Inside of the SDK stand-in: what its opaque host objects hold, and the host's
// value conversions (number, date and time texts; text to number). Shared by the
// C functions and the calculation engine, which work on these directly and so
// are never counted by fault injection.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FMWrapper/FMSim.h"
#include "FMWrapper/FMWrapper.h"

namespace fmx {

struct Text {
    std::u16string s;
};

struct Locale {
    int32_t type = kLocale_System;
};

// An exact decimal: the value is a rational kept rounded to `precision` digits after the point
// by the operations that round (divide, multiply, set precision); literals stay exact.
struct FixPt {
    mpq_class value;
    int32_t precision = 16;
};

// Seconds since 0001-01-01 00:00:00 (a date is its midnight; a time counts from midnight).
struct DateTime {
    mpq_class seconds;
};

struct BinaryData {
    std::vector<uint8_t> bytes;
};

// A typed value. `type` says which member holds the value; the others are caches that the
// getters fill on demand (hence mutable), so that a getter can answer an object it owns.
struct Data {
    int32_t type = invalidType;
    Locale locale;
    Text text;                      // textType: the value
    FixPt number;                   // numberType, booleanType: the value
    DateTime dateTime;              // dateType, timeType, timeStampType: the value
    BinaryData binary;              // binaryType: the value
    mutable Text textCache;         // text form of a non-text value
    mutable bool textCacheValid = false;
    mutable FixPt numberCache;      // number reading of a non-number value
    mutable bool numberCacheValid = false;
    mutable DateTime dateTimeCache; // date/time reading of a non-date value
    mutable bool dateTimeCacheValid = false;
    mutable DateTime dateCache;     // the date part (its midnight), for GetAsDate
    mutable bool dateCacheValid = false;
    mutable DateTime timeCache;     // the time of day, for GetAsTime
    mutable bool timeCacheValid = false;
};

struct DataVect {
    std::vector<std::unique_ptr<Data>> items;
};

struct RowVect {
    std::vector<std::unique_ptr<DataVect>> rows;
};

struct QuadChar {
    char c[4] = {0, 0, 0, 0};
};

struct ExprEnv {
    std::optional<fmsim::EnvContext> context;  // empty until filled
};

}  // namespace fmx

namespace fmsim {

constexpr int64_t kSecondsPerDay = 86400;

// ---- Conversions (the host's own formats) ------------------------------------------------------
// A number as text: plain decimal, minus sign, no grouping, no exponent, no trailing zeros after
// the point, "0.5" for a fraction; a value that is no finite decimal is rounded at 16 digits.
FMSIM_API std::u16string NumberToText(const mpq_class& v);
// Reads a text by the GetAsNumber rule (every non-digit dropped but the first point; negative
// when the first digits follow "-" or sit in "( )"); nullopt when the text holds no digit.
FMSIM_API std::optional<mpq_class> TextToNumber(const std::u16string& text);
// Day number (0001-01-01 is day 1) of a proleptic Gregorian date; month and day carry over.
FMSIM_API int64_t DayNumber(int64_t year, int64_t month, int64_t day);
FMSIM_API void CivilFromDayNumber(int64_t dayNumber, int64_t& year, int64_t& month, int64_t& day);
// Texts of dates and times: M/D/YYYY, H:MM:SS (24-hour, fractions kept), M/D/YYYY H:MM:SS.
FMSIM_API std::u16string DateToText(int64_t dayNumber);
FMSIM_API std::u16string TimeToText(const mpq_class& secondsSinceMidnight);
FMSIM_API std::u16string TimestampToText(const mpq_class& secondsSinceEpoch);
// Reads those texts back; nullopt when the text is not of that form.
FMSIM_API std::optional<int64_t> TextToDate(const std::u16string& text);
FMSIM_API std::optional<mpq_class> TextToTime(const std::u16string& text);
FMSIM_API std::optional<mpq_class> TextToTimestamp(const std::u16string& text);
// Rounds half away from zero to `digits` after the point.
FMSIM_API mpq_class RoundDecimal(const mpq_class& v, int32_t digits);

// ---- Data values ------------------------------------------------------------------------------
FMSIM_API void SetText(fmx::Data& d, std::u16string text);
FMSIM_API void SetNumber(fmx::Data& d, const mpq_class& v, int32_t type = fmx::numberType);
FMSIM_API void SetDate(fmx::Data& d, int64_t dayNumber);
FMSIM_API void SetTime(fmx::Data& d, const mpq_class& secondsSinceMidnight);
FMSIM_API void SetTimestamp(fmx::Data& d, const mpq_class& secondsSinceEpoch);
FMSIM_API void CopyData(fmx::Data& to, const fmx::Data& from);
FMSIM_API const std::u16string& GetText(const fmx::Data& d);     // the value's text form
FMSIM_API const mpq_class& GetNumber(const fmx::Data& d);        // the number reading (0 when it has none)
FMSIM_API bool HasNumber(const fmx::Data& d);                   // false for a text without digits
FMSIM_API const mpq_class& GetSeconds(const fmx::Data& d);       // the date/time reading, in seconds
FMSIM_API const mpq_class& GetDateSeconds(const fmx::Data& d);   // the date reading: its midnight, in seconds
FMSIM_API const mpq_class& GetTimeSeconds(const fmx::Data& d);   // the time-of-day reading, in seconds
FMSIM_API void SetBinary(fmx::Data& d, std::vector<uint8_t> bytes);
// Reads a plain decimal ("7", "-1.5", ".25"); nullopt for anything else.
FMSIM_API std::optional<mpq_class> ParseDecimal(const std::string& s);

// ---- Unicode ----------------------------------------------------------------------------------
FMSIM_API std::u16string Lowercase(const std::u16string& s);  // ICU full lower-casing
FMSIM_API std::u16string FoldCase(const std::u16string& s);   // ICU case folding, for the language's comparisons

// ---- The calculation engine (calc/) --------------------------------------------------------------
// Evaluates `calculation` in `env`, writing the value into `result`; answers 0 or the error code.
// Never throws: a plug-in function that throws makes the result "?".
FMSIM_API int16_t EvaluateCalculation(const fmx::ExprEnv& env, const std::u16string& calculation, fmx::Data& result);

}  // namespace fmsim
