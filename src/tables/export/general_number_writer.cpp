#include "tables/export/general_number_writer.h"

#include "core/format/decimal_digits.h"
#include "core/format/general_number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace qv {

char *writeGeneralNumber(char *out, double x)
{
    const double magnitude = std::fabs(x);
    if (!(magnitude >= 1.0 && magnitude < 1e9)) {
        const std::string &text = generalNumberText(x);
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }
    // In this range the General text is positional, at most 11 characters and a sign: the shortest
    // digits that read back as x when they fit, else those digits rounded to 10 significant ones;
    // never a trailing zero after the point.
    const int limit = x < 0 ? 12 : 11;
    const std::to_chars_result shortest = std::to_chars(out, out + kGeneralNumberRoom, x, std::chars_format::fixed);
    if (shortest.ec == std::errc() && shortest.ptr - out <= limit)
        return shortest.ptr;
    DecimalDigits d = DecimalDigits::of(x);
    d.roundToSignificant(10); // trims the zeros it leaves
    char *p = out;
    if (d.negative)
        *p++ = '-';
    // pointPos is 1 to 10 here (10 once 999999999.99... rounds up).
    for (int i = 0; i < d.pointPos; ++i)
        *p++ = i < d.count ? d.digits[i] : '0';
    if (d.count > d.pointPos) {
        *p++ = '.';
        const int n = d.count - d.pointPos;
        std::memcpy(p, d.digits + d.pointPos, std::size_t(n));
        p += n;
    }
    return p;
}

} // namespace qv
