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

} // namespace qv
