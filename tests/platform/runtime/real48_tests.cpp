/*
 * Checks Real48, which holds a 40-bit significand with magnitudes from 2^-128 up to just below
 * 2^127, and the extended-precision helpers beside it. Conversion rounds ties away from zero and
 * flushes values below range to +0. It throws EOverflow from 2^127 up and EInvalidOp for NaN.
 */
#include "platform/runtime/real48.h"

#include "platform/runtime/exceptions.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace platform;

namespace {

// Round-trips through Real48 so each check sees exactly the value that was stored.
long double r48(long double x) { return Real48(x).toExtended(); }
long double p2(int e) { return std::ldexp(1.0L, e); }

}  // namespace

TEST(Real48, RoundsToFortyBitsTiesAwayFromZero)
{
    // Example: 1+2^-40 lies exactly halfway between 1 and the next value, 1+2^-39, so it goes away
    // from zero. Subtracting 2^-63 puts it below half, so it drops to 1.
    const struct { long double in, out; } cases[] = {
        {1 + p2(-39), 1 + p2(-39)},                      // representable: exact
        {1 + p2(-40), 1 + p2(-39)},                      // tie: up
        {-(1 + p2(-40)), -(1 + p2(-39))},                // tie: away from zero
        {1 + p2(-39) + p2(-40), 1 + p2(-38)},            // tie on an odd significand: up
        {1 + p2(-40) - p2(-63), 1},                      // first dropped bit 0: down
        {1 + p2(-41), 1},
        {2 - p2(-40), 2},                                // carry into the exponent
        {0.1L, 0x1.999999999ap-4L},
        {0, 0},
        {p2(-128), p2(-128)},                            // smallest
        {p2(-128) * (1 - p2(-42)), p2(-128)},            // rounds up into range
        {p2(-129), 0},                                   // below range
        {-p2(-130), 0},
        {std::numeric_limits<long double>::denorm_min(), 0},
        {(2 - p2(-39)) * p2(126), (2 - p2(-39)) * p2(126)},  // largest
    };
    for (const auto& c : cases) EXPECT_EQ(r48(c.in), c.out) << double(c.in);
    // A negative value below range becomes +0, not -0.
    EXPECT_FALSE(std::signbit(r48(-p2(-130))));
}

TEST(Real48, OverflowFromTwoToThe127)
{
    // (2-2^-41)*2^126 is below 2^127 but rounds up to it, so the range check has to come after
    // rounding.
    for (long double x : {p2(127), -p2(127), (2 - p2(-41)) * p2(126), 1e39L,
                          std::numeric_limits<long double>::infinity()}) {
        try {
            Real48 r(x);
            FAIL() << double(x);
        } catch (const EOverflow& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Überlauf bei Fließkommaoperation"));
        }
    }
    EXPECT_THROW(Real48(std::numeric_limits<long double>::quiet_NaN()), EInvalidOp);
}

TEST(Real48, Constants)
{
    static_assert(sizeof(hundred) == 4 && hundred == 100);
    EXPECT_EQ(oneHundredth, 0.01L);  // the nearest extended value
    // Scaling by 2^70 turns the constant into a 64-bit integer, so every significand bit is
    // compared.
    EXPECT_EQ(std::ldexp(oneHundredth, 70), 0xA3D70A3D70A3D70AULL * 1.0L);
}

TEST(Real48, ExtendedArithmeticErrors)
{
    const long double max = std::numeric_limits<long double>::max();
    try {
        extendedDiv(1, 0);
        FAIL();
    } catch (const EZeroDivide& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Fließkommadivision durch Null"));
    }
    EXPECT_THROW(extendedDiv(0, 0), EZeroDivide);
    EXPECT_THROW(extendedMul(max, 2), EOverflow);
    EXPECT_THROW(extendedAdd(max, max), EOverflow);
    EXPECT_THROW(extendedSub(-max, max), EOverflow);
    EXPECT_THROW(extendedDiv(max, 0.5L), EOverflow);
    // Underflow and inexact results pass; ties go to even.
    EXPECT_EQ(extendedMul(p2(-16000), p2(-16000)), 0);
    EXPECT_EQ(extendedAdd(1, p2(-64)), 1);
    // 1+2^-63 has an odd last bit, so adding half a unit is a tie that goes to the even 1+2^-62.
    EXPECT_EQ(extendedAdd(1 + p2(-63), p2(-64)), 1 + p2(-62));
    EXPECT_EQ(extendedDiv(1, 3), 1.0L / 3);
}
