#pragma once
// The 6-byte real of the save arithmetic and the extended (80-bit) operations
// it is computed with. A Real48 holds a value of the 6-byte format: a 40-bit
// significand, magnitudes from 2^-128 up to but not including 2^127, no
// infinities and no subnormal values.
#include <QString>
#include <limits>

namespace platform {

static_assert(std::numeric_limits<long double>::is_iec559 && std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "long double must be the x87 80-bit extended format");

// "Überlauf bei Fließkommaoperation"
QString floatOverflowMessage();
// "Fließkommadivision durch Null"
QString floatZeroDivideMessage();
// "Ungültige Gleitkommaoperation"
QString floatInvalidOpMessage();

class Real48 {
public:
    constexpr Real48() = default;
    // Rounds to the nearest 40-bit significand, ties away from zero; a result
    // below 2^-128 in magnitude becomes 0. EOverflow from 2^127 on, EInvalidOp
    // for a NaN.
    explicit Real48(long double value);

    // Exact.
    constexpr long double toExtended() const { return value_; }
    constexpr operator long double() const { return value_; }

private:
    long double value_ = 0;
};

// The constants of the save computation: 100 held as a 32-bit float, and the
// extended value nearest to one hundredth (2.03e-22 below it).
inline constexpr float hundred = 100.0f;
inline constexpr long double oneHundredth = static_cast<long double>(0xA3D70A3D70A3D70AULL) * 0x1p-70L;

// Extended arithmetic, round to nearest, ties to even. Overflow raises
// EOverflow, division by zero EZeroDivide; underflow and inexact results pass.
long double extendedAdd(long double a, long double b);
long double extendedSub(long double a, long double b);
long double extendedMul(long double a, long double b);
long double extendedDiv(long double a, long double b);

}  // namespace platform
