// Exact decimal numbers of the SDK stand-in: division and multiplication rounded
// at the result's precision, truncation to integers, comparisons.
#include <gtest/gtest.h>

#include "FMWrapper/FMSim.h"
#include "FMWrapper/FMWrapper.h"
#include "Values.h"

namespace {

// Owns one number for the length of a scope. The error record is declared before the pointer
// because members are initialized in declaration order and the constructor call writes to it. Pass
// it by reference, since a copy would share the pointer and delete it twice.
struct Num {
    fmx::SdkError err{1, 0};
    fmx::FixPt* n;
    explicit Num(int32_t v, int32_t precision = 16) : n(FM_FixPt_Constructor1(v, precision, &err)) {}
    ~Num() { FM_FixPt_Delete(n, &err); }
    // Reads the stored value directly, without a counted SDK call.
    std::string text() const { return fmsim::ToUtf8(fmsim::NumberToText(n->value)); }
};

TEST(FixPtTest, DivisionRoundsAtTheQuotientsPrecision) {
    struct Case {
        int32_t a, b, precision;
        const char* quotient;
    } cases[] = {
        {1, 60, 3, "0.017"},
        {1, 60, 16, "0.0166666666666667"},
        {100, 60, 16, "1.6666666666666667"},
        {30, 60, 3, "0.5"},
        {90, 60, 16, "1.5"},
        {-1, 60, 3, "-0.017"},  // half away from zero, on both sides
        {1, 8, 2, "0.13"},
        {-1, 8, 2, "-0.13"},
        {2, 3, 0, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + "/" + std::to_string(c.b) + " at " + std::to_string(c.precision));
        Num a(c.a), b(c.b), q(0, 16);
        fmx::SdkError err{1, 0};
        // Only the quotient's precision changes while both operands stay at 16 digits. At 3 digits
        // 1/60 becomes 0.017, and 30/60 prints as 0.5 with no trailing zeros.
        FM_FixPt_SetPrecision(q.n, c.precision, &err);
        EXPECT_EQ(FM_FixPt_Divide(a.n, b.n, q.n, &err), 0);
        EXPECT_EQ(err.code, 0u);
        EXPECT_EQ(q.text(), c.quotient);
    }
}

TEST(FixPtTest, DivisionByZeroAnswersACodeAndLeavesTheResult) {
    Num a(5), zero(0), q(7);
    fmx::SdkError err{1, 0};
    // The failure is told by the return value alone, and the quotient keeps its earlier 7.
    EXPECT_NE(FM_FixPt_Divide(a.n, zero.n, q.n, &err), 0);
    EXPECT_EQ(err.code, 0u) << "a host code, not an SDK failure";
    EXPECT_EQ(q.text(), "7");
}

TEST(FixPtTest, AsLongTruncatesTowardZeroAndSaturates) {
    struct Case {
        const char* value;
        int32_t asLong;
    } cases[] = {
        {"1.9", 1},          {"-1.9", -1},          {"0.5", 0},         {"-0.5", 0},
        {"2147483647", 2147483647}, {"2147483648.5", 2147483647}, {"-2147483649", INT32_MIN},
        {"-7", -7},
    };
    fmx::SdkError err{1, 0};
    for (const Case& c : cases) {
        Num n(0);
        // Set directly because the constructor only takes integers. The text must be a valid
        // decimal, as the parse result is dereferenced unchecked.
        n.n->value = *fmsim::ParseDecimal(c.value);
        EXPECT_EQ(FM_FixPt_AsLong(n.n, &err), c.asLong) << c.value;
    }
    Num big(0);
    // One below INT64_MIN, which no 64-bit literal can express, so it is parsed from text and must
    // clamp.
    big.n->value = *fmsim::ParseDecimal("-9223372036854775809");
    EXPECT_EQ(FM_FixPt_AsLong64(big.n, &err), INT64_MIN);
}

TEST(FixPtTest, AssignIncrementMultiplyCompare) {
    fmx::SdkError err{1, 0};
    Num a(0), b(0), p(0, 2);
    FM_FixPt_AssignInt(a.n, -3, &err);
    FM_FixPt_Increment(a.n, 1, &err);
    EXPECT_EQ(FM_FixPt_AsLong(a.n, &err), -2);
    FM_FixPt_AssignInt64(b.n, 5000000000LL, &err);
    EXPECT_EQ(FM_FixPt_AsLong64(b.n, &err), 5000000000LL);
    // Five billion does not fit in 32 bits, so the narrow read clamps while the 64-bit read above
    // is exact.
    EXPECT_EQ(FM_FixPt_AsLong(b.n, &err), INT32_MAX);

    Num third(1), three(3), q(0);
    FM_FixPt_Divide(third.n, three.n, q.n, &err);  // 0.3333333333333333
    // The exact product is 0.9999999999999999; rounded at the two digits of p it becomes 1.
    FM_FixPt_Multiply(q.n, three.n, p.n, &err);
    EXPECT_EQ(p.text(), "1");
    FM_FixPt_AssignFixPt(a.n, q.n, &err);
    EXPECT_EQ(FM_FixPt_GetPrecision(a.n, &err), 16) << "assigning copies the value only";
    EXPECT_TRUE(FM_FixPt_operatorEQ(a.n, q.n, &err));
    // Lowering the precision rounds the value already stored. At 0.333 it is now slightly below q,
    // which is why the comparisons below give less-than and no longer equality.
    FM_FixPt_SetPrecision(a.n, 3, &err);
    EXPECT_EQ(a.text(), "0.333");
    EXPECT_TRUE(FM_FixPt_operatorLE(a.n, q.n, &err));
    EXPECT_TRUE(FM_FixPt_operatorLT(a.n, q.n, &err));
    EXPECT_FALSE(FM_FixPt_operatorGE(a.n, q.n, &err));
    EXPECT_TRUE(FM_FixPt_operatorGT(three.n, q.n, &err));
    EXPECT_TRUE(FM_FixPt_operatorNE(three.n, q.n, &err));
    EXPECT_EQ(err.code, 0u);
}

}  // namespace
