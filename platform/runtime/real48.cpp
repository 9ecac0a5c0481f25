#include "platform/runtime/real48.h"

#include "platform/runtime/exceptions.h"

#include <cmath>

namespace platform {

QString floatOverflowMessage() { return QStringLiteral("Überlauf bei Fließkommaoperation"); }
QString floatZeroDivideMessage() { return QStringLiteral("Fließkommadivision durch Null"); }
QString floatInvalidOpMessage() { return QStringLiteral("Ungültige Gleitkommaoperation"); }

namespace {

constexpr int significandBits = 40;
constexpr long double smallest = 0x1p-128L;  // exponent byte 1
constexpr long double limit = 0x1p127L;      // first value beyond the format

[[noreturn]] void overflow() { throw EOverflow(floatOverflowMessage()); }

long double checked(long double result, long double a, long double b)
{
    if (std::isnan(result) && !std::isnan(a) && !std::isnan(b))
        throw EInvalidOp(floatInvalidOpMessage());
    if (std::isinf(result) && std::isfinite(a) && std::isfinite(b))
        overflow();
    return result;
}

}  // namespace

Real48::Real48(long double value)
{
    if (std::isnan(value))
        throw EInvalidOp(floatInvalidOpMessage());
    if (std::isinf(value))
        overflow();
    if (value == 0)
        return;
    // |value| = f * 2^e with f in [0.5, 1); f * 2^40 holds the kept bits in
    // its integer part and at most 24 dropped bits below, so adding one half
    // and cutting off is exact and rounds ties away from zero.
    int e = 0;
    const long double f = std::frexp(std::fabs(value), &e);
    const long double kept = std::floor(std::ldexp(f, significandBits) + 0.5L);
    const long double magnitude = std::ldexp(kept, e - significandBits);
    if (magnitude >= limit)
        overflow();
    if (magnitude < smallest)
        return;
    value_ = std::signbit(value) ? -magnitude : magnitude;
}

long double extendedAdd(long double a, long double b) { return checked(a + b, a, b); }
long double extendedSub(long double a, long double b) { return checked(a - b, a, b); }
long double extendedMul(long double a, long double b) { return checked(a * b, a, b); }

long double extendedDiv(long double a, long double b)
{
    if (b == 0)
        throw EZeroDivide(floatZeroDivideMessage());
    return checked(a / b, a, b);
}

}  // namespace platform
