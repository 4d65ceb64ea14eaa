// The values a calculation works on while it runs: a native type and its content,
// with the language's conversions between them (text form, number reading, truth)
// and its comparison. Lighter than a host data value; converted at the edges.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "Values.h"

namespace fmsim::calc {

// An exact number that may be absent, read like an optional. Moving one hands its limbs over
// as they are: a moved exact number would otherwise leave behind a fresh zero, which costs two
// allocations, and values move at every step of an evaluation.
class MaybeNumber {
public:
    MaybeNumber() noexcept {}
    MaybeNumber(const MaybeNumber& o) {
        if (o.has_) Emplace(o.q_);
    }
    MaybeNumber(MaybeNumber&& o) noexcept { Take(o); }
    ~MaybeNumber() { reset(); }
    MaybeNumber& operator=(const MaybeNumber& o) {
        if (this == &o) return *this;
        if (!o.has_) {
            reset();
        } else if (has_) {
            q_ = o.q_;
        } else {
            Emplace(o.q_);
        }
        return *this;
    }
    MaybeNumber& operator=(MaybeNumber&& o) noexcept {
        if (this != &o) {
            reset();
            Take(o);
        }
        return *this;
    }
    MaybeNumber& operator=(mpq_class&& v) {
        if (has_) {
            mpq_swap(q_.get_mpq_t(), v.get_mpq_t());
        } else {
            Emplace(std::move(v));
        }
        return *this;
    }

    explicit operator bool() const noexcept { return has_; }
    bool has_value() const noexcept { return has_; }
    const mpq_class& operator*() const noexcept { return q_; }
    mpq_class& operator*() noexcept { return q_; }
    const mpq_class* operator->() const noexcept { return &q_; }
    mpq_class* operator->() noexcept { return &q_; }
    template <class... Args>
    mpq_class& emplace(Args&&... args) {
        reset();
        Emplace(std::forward<Args>(args)...);
        return q_;
    }
    void reset() noexcept {
        if (has_) q_.~mpq_class();
        has_ = false;
    }

private:
    template <class... Args>
    void Emplace(Args&&... args) {
        ::new (static_cast<void*>(&q_)) mpq_class(std::forward<Args>(args)...);
        has_ = true;
    }
    // Moves the number's limbs over unchanged; `o` is left without a number and frees nothing.
    void Take(MaybeNumber& o) noexcept {
        if (!o.has_) return;
        std::memcpy(static_cast<void*>(&q_), static_cast<const void*>(&o.q_), sizeof(mpq_class));
        has_ = true;
        o.has_ = false;
    }

    union {
        mpq_class q_;
    };
    bool has_ = false;
};

struct Val {
    int32_t type = fmx::textType;      // textType, numberType, dateType, timeType or timeStampType
    std::u16string text;               // textType: the text
    MaybeNumber number;                // number; date: day number; time: seconds since midnight;
                                       // timestamp: seconds since 0001-01-01 00:00:00 (a text has none,
                                       // which keeps texts free of number allocations)
    const mpq_class& num() const;      // `number`, or 0
};

Val TextVal(std::u16string text);
Val NumberVal(mpq_class v);
Val NumberVal(long v);  // a whole number, made in place
Val BoolVal(bool b);
Val DateVal(int64_t dayNumber);      // fails with "out of range" outside 0001-01-01 … 4000-12-31
Val TimeVal(mpq_class seconds);
Val TimestampVal(mpq_class seconds);  // fails with "out of range" outside the host's years

// The value's text as the host writes it (taken over from a temporary text value).
std::u16string TextOf(const Val& v);
std::u16string TextOf(Val&& v);
// The value read as a number: a text by the GetAsNumber rule (0 when it holds no digit),
// a date as its day number, a time or a timestamp as seconds.
mpq_class NumberOf(const Val& v);
// The number reading without a copy when the value is a number; `scratch` holds it otherwise.
const mpq_class& NumberRef(const Val& v, std::optional<mpq_class>& scratch);
// The number reading as a count or a position (ToCount).
int64_t CountOf(const Val& v);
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
