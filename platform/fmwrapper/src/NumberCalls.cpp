// The FixPt, DateTime, Locale, BinaryData and QuadChar families of the SDK stand-in.
// Numbers are exact decimals on GMP; the operations that round (multiply, divide,
// set precision) round half away from zero at the result's precision.
#include <limits>

#include "Sim.h"
#include "Values.h"

using fmx::FixPt;
using fmx::SdkError;

namespace {

// Lets a plug-in make, change, read and delete host objects through C functions. Each function
// first runs FMSIM_ENTER, which counts the call and may stop it with a fallback value; those that
// read or write through a pointer then refuse null with FMSIM_REQUIRE. Constructors raise the
// shared live-object count and Destroy lowers it, so an object must go back through its matching
// delete function exactly once. A number pairs an exact rational with a precision, and the
// precision of the receiving object governs a product or quotient.
constexpr int32_t kMaxPrecision = 400;

// Keeps a requested precision within 0 to 400: -5 becomes 0 and 1000 becomes 400.
int32_t ClampPrecision(int32_t precision) {
    return precision < 0 ? 0 : precision > kMaxPrecision ? kMaxPrecision : precision;
}

// Truncates toward zero and saturates at the limits of the integer type.
template <typename Int>
Int Truncated(const mpq_class& v) {
    mpz_class whole;
    // Dividing numerator by denominator with tdiv drops the fraction toward zero, so -7/2 gives
    // -3, not -4.
    mpz_tdiv_q(whole.get_mpz_t(), v.get_num_mpz_t(), v.get_den_mpz_t());
    static const mpz_class lowest(std::to_string(std::numeric_limits<Int>::min()));
    static const mpz_class highest(std::to_string(std::numeric_limits<Int>::max()));
    // Both limits are tested before get_si, which would silently keep only the low bits of a value
    // too large for it.
    if (whole < lowest) return std::numeric_limits<Int>::min();
    if (whole > highest) return std::numeric_limits<Int>::max();
    return static_cast<Int>(whole.get_si());
}

}  // namespace

// ---- FixPt -----------------------------------------------------------------------------------------
FMX_API FixPt* FM_FixPt_Constructor1(int32_t value, int32_t precision, SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    auto* n = new FixPt;
    n->value = value;
    n->precision = ClampPrecision(precision);
    fmsim::detail::Made();
    return n;
}

// When a fault fires here the object is not deleted and stays in the live count. Null is accepted
// and leaves code 0.
FMX_API void FM_FixPt_Delete(FixPt* number, SdkError* err) {
    FMSIM_ENTER(err, );
    fmsim::detail::Destroy(number);
}

FMX_API void FM_FixPt_AssignInt(FixPt* number, int32_t value, SdkError* err) {
    FMSIM_ENTER(err, );
    FMSIM_REQUIRE(number, err, );
    number->value = value;
}

FMX_API void FM_FixPt_AssignInt64(FixPt* number, int64_t value, SdkError* err) {
    FMSIM_ENTER(err, );
    FMSIM_REQUIRE(number, err, );
    // Goes through decimal text because gmpxx has no long long constructor, which int64_t may
    // need.
    number->value = mpz_class(std::to_string(value));
}

FMX_API void FM_FixPt_AssignFixPt(FixPt* number, const FixPt* source, SdkError* err) {
    FMSIM_ENTER(err, );
    FMSIM_REQUIRE(number && source, err, );
    // Only the value is copied. The target keeps its own precision and is not rounded to it, so it
    // can hold more digits than that precision until a rounding call.
    number->value = source->value;
}

FMX_API int32_t FM_FixPt_AsLong(const FixPt* number, SdkError* err) {
    FMSIM_ENTER(err, 0);
    FMSIM_REQUIRE(number, err, 0);
    // Out-of-range values saturate without an error: 2.9 gives 2, and 3000000000 gives 2147483647
    // with code 0.
    return Truncated<int32_t>(number->value);
}

FMX_API int64_t FM_FixPt_AsLong64(const FixPt* number, SdkError* err) {
    FMSIM_ENTER(err, 0);
    FMSIM_REQUIRE(number, err, 0);
    return Truncated<int64_t>(number->value);
}

FMX_API void FM_FixPt_Multiply(const FixPt* number, const FixPt* factor, FixPt* result, SdkError* err) {
    FMSIM_ENTER(err, );
    FMSIM_REQUIRE(number && factor && result, err, );
    // The product is complete before the assignment, so `result` may be one of the operands. With
    // precision 2, 1.25 * 0.5 = 0.625 is stored as 0.63.
    result->value = fmsim::RoundDecimal(number->value * factor->value, result->precision);
}

FMX_API int16_t FM_FixPt_Divide(const FixPt* number, const FixPt* divisor, FixPt* result, SdkError* err) {
    FMSIM_ENTER(err, -1);
    FMSIM_REQUIRE(number && divisor && result, err, -1);
    // Must come before the division, since GMP raises a fatal error on a zero divisor. The error
    // object still reads 0 here; only the return value tells, while -1 marks a fault or a null
    // argument.
    if (divisor->value == 0) return 15;  // the host's "divide by zero" code; result untouched
    result->value = fmsim::RoundDecimal(number->value / divisor->value, result->precision);
    return 0;
}

FMX_API void FM_FixPt_Increment(FixPt* number, int32_t by, SdkError* err) {
    FMSIM_ENTER(err, );
    FMSIM_REQUIRE(number, err, );
    // The sum stays exact whatever the precision: 0.25 plus 1 is 1.25 even at precision 0. A
    // negative `by` subtracts.
    number->value += by;
}

FMX_API void FM_FixPt_SetPrecision(FixPt* number, int32_t precision, SdkError* err) {
    FMSIM_ENTER(err, );
    FMSIM_REQUIRE(number, err, );
    number->precision = ClampPrecision(precision);
    // Rounds with the clamped precision stored just above. Digits lost here do not return: 1.005
    // set to 2 becomes 1.01, and raising the precision to 4 later leaves 1.01.
    number->value = fmsim::RoundDecimal(number->value, number->precision);
}

FMX_API int32_t FM_FixPt_GetPrecision(const FixPt* number, SdkError* err) {
    FMSIM_ENTER(err, 0);
    FMSIM_REQUIRE(number, err, 0);
    return number->precision;
}

// Compares the exact values and ignores precision. A fault or a null argument answers false for
// every operator, NE included, so a caller has to read the error code to tell that from a real
// false.
#define FMSIM_FIXPT_COMPARISON(NAME, OP)                                                \
    FMX_API bool FM_FixPt_operator##NAME(const FixPt* a, const FixPt* b, SdkError* err) { \
        FMSIM_ENTER(err, false);                                                        \
        FMSIM_REQUIRE(a && b, err, false);                                              \
        return a->value OP b->value;                                                    \
    }
FMSIM_FIXPT_COMPARISON(EQ, ==)
FMSIM_FIXPT_COMPARISON(NE, !=)
FMSIM_FIXPT_COMPARISON(LT, <)
FMSIM_FIXPT_COMPARISON(LE, <=)
FMSIM_FIXPT_COMPARISON(GT, >)
FMSIM_FIXPT_COMPARISON(GE, >=)

// ---- Locale ----------------------------------------------------------------------------------------
FMX_API fmx::Locale* FM_Locale_Constructor1(int32_t inputType, SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    auto* l = new fmx::Locale;
    l->type = inputType;
    fmsim::detail::Made();
    return l;
}

FMX_API void FM_Locale_Delete(fmx::Locale* locale, SdkError* err) {
    FMSIM_ENTER(err, );
    fmsim::detail::Destroy(locale);
}

// ---- DateTime ---------------------------------------------------------------------------------------
FMX_API fmx::DateTime* FM_DateTime_Constructor1(SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    fmsim::detail::Made();
    return new fmx::DateTime;
}

FMX_API void FM_DateTime_Delete(fmx::DateTime* dateTime, SdkError* err) {
    FMSIM_ENTER(err, );
    fmsim::detail::Destroy(dateTime);
}

FMX_API void FM_DateTime_GetSecondsSinceEpoch(const fmx::DateTime* dateTime, FixPt* result, SdkError* err) {
    FMSIM_ENTER(err, );
    FMSIM_REQUIRE(dateTime && result, err, );
    // Copied unrounded, so fractions of a second survive even when `result` has precision 0.
    result->value = dateTime->seconds;
}

FMX_API void FM_DateTime_SetSecondsSinceEpoch(fmx::DateTime* dateTime, const FixPt* seconds, SdkError* err) {
    FMSIM_ENTER(err, );
    FMSIM_REQUIRE(dateTime && seconds, err, );
    dateTime->seconds = seconds->value;
}

// ---- BinaryData -------------------------------------------------------------------------------------
FMX_API fmx::BinaryData* FM_BinaryData_Constructor1(SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    fmsim::detail::Made();
    return new fmx::BinaryData;
}

FMX_API void FM_BinaryData_Delete(fmx::BinaryData* binary, SdkError* err) {
    FMSIM_ENTER(err, );
    fmsim::detail::Destroy(binary);
}

// ---- QuadChar ---------------------------------------------------------------------------------------
FMX_API fmx::QuadChar* FM_QuadChar_Constructor2(char c0, char c1, char c2, char c3, SdkError* err) {
    FMSIM_ENTER(err, nullptr);
    auto* q = new fmx::QuadChar;
    // The four characters are kept in argument order with no closing NUL, so the array cannot be
    // used as a C string.
    q->c[0] = c0;
    q->c[1] = c1;
    q->c[2] = c2;
    q->c[3] = c3;
    fmsim::detail::Made();
    return q;
}

FMX_API void FM_QuadChar_Delete(fmx::QuadChar* id, SdkError* err) {
    FMSIM_ENTER(err, );
    fmsim::detail::Destroy(id);
}
