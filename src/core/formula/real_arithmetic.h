#pragma once

#include <cmath>
#include <limits>

namespace qv {

// The quotient of two real numbers in the formula language: a zero divisor gives NaN when the
// dividend is 0 or NaN, and otherwise an infinity whose sign follows the dividend alone.
inline double realQuotient(double a, double b)
{
    if (b == 0) {
        if (a == 0 || std::isnan(a))
            return std::numeric_limits<double>::quiet_NaN();
        return a > 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    }
    return a / b;
}

// The order of two reals that MAX and MIN use: -0 before 0, NaN after everything (NaNs tie).
inline int compareReals(double x, double y)
{
    const bool xn = std::isnan(x);
    const bool yn = std::isnan(y);
    if (xn || yn)
        return xn == yn ? 0 : (xn ? 1 : -1);
    if (x < y)
        return -1;
    if (x > y)
        return 1;
    if (x == 0 && y == 0 && std::signbit(x) != std::signbit(y))
        return std::signbit(x) ? -1 : 1;
    return 0;
}

} // namespace qv
