// The values a calculation works on while it runs: a native type and its content,
// with the language's conversions between them (text form, number reading, truth)
// and its comparison. Lighter than a host data value; converted at the edges.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <string>

#include "Values.h"

namespace fmsim::calc {

struct Val {
    int32_t type = fmx::textType;  // textType, numberType, dateType, timeType or timeStampType
    std::u16string text;           // textType: the text
    mpq_class num;                 // number; date: day number; time: seconds since midnight;
                                   // timestamp: seconds since 0001-01-01 00:00:00
};

Val TextVal(std::u16string text);
Val NumberVal(mpq_class v);
Val BoolVal(bool b);
Val DateVal(int64_t dayNumber);      // fails with "out of range" outside 0001-01-01 … 4000-12-31
Val TimeVal(mpq_class seconds);
Val TimestampVal(mpq_class seconds);  // fails with "out of range" outside the host's years

// The value's text as the host writes it.
std::u16string TextOf(const Val& v);
// The value read as a number: a text by the GetAsNumber rule (0 when it holds no digit),
// a date as its day number, a time or a timestamp as seconds.
mpq_class NumberOf(const Val& v);
// Whether the value reads as a number at all (false for a text without digits).
bool HasNumber(const Val& v);
// Whether the value counts as true in a test: a non-zero number reading.
bool TruthOf(const Val& v);
bool IsEmptyVal(const Val& v);

// The language's comparison: numbers as numbers, texts ignoring case; a number and a text
// as numbers when the text is a plain number, else as texts. Answers <0, 0 or >0.
int Compare(const Val& a, const Val& b);

// Keeps a computed number within what the host holds: fails with "out of range" beyond
// 10^400, and rounds a fraction whose exact form has grown too long.
void CheckNumber(mpq_class& v);

// A number truncated toward zero and clamped to ±2^53, for counts and positions.
int64_t ToCount(const mpq_class& v);

// Into and out of host data values.
void ToData(const Val& v, fmx::Data& d);
Val FromData(const fmx::Data& d);

}  // namespace fmsim::calc
