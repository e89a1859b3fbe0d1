/*
 * Reads a plain decimal in one pass, gathering all digits into one integer and counting those
 * after the point, then scales once by a power of ten.
 */
#include "tables/csv/csv_plain_number.h"

#include <cstdint>

namespace qv {

std::optional<double> readPlainDecimal(QUtf8StringView field)
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char *p = field.data();
    const char *const end = p + field.size();
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    std::uint64_t digits = 0;
    int count = 0;
    int fraction = -1; // digits after the point; -1 before any point
    for (; p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            // Leading zeros count towards the 15 too.
            if (++count > 15)
                return std::nullopt;
            digits = digits * 10 + std::uint64_t(c - '0');
            if (fraction >= 0)
                ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return std::nullopt;
        }
    }
    // Refuses empty text, a lone sign and a lone point.
    if (count == 0)
        return std::nullopt;
    // "-12.50" gives digits 1250 and fraction 2, so 1250 / 100 = 12.5, then negated.
    const double value = double(digits) / kPowers[fraction > 0 ? fraction : 0];
    return negative ? -value : value;
}

} // namespace qv
