#include "tables/export/general_number_view.h"

#include "core/format/decimal_digits.h"
#include "core/format/general_number_format.h"

#include <cmath>
#include <cstring>
#include <string>

namespace qv {

std::string_view generalNumberView(double x, char (&room)[kGeneralNumberRoom])
{
    const double magnitude = std::fabs(x);
    if (!(magnitude >= 1.0 && magnitude < 1e9)) {
        const std::string &text = generalNumberText(x);
        return std::string_view(text);
    }
    // In this range the General text is positional, at most 11 characters and a sign: the shortest
    // digits that read back as x when they fit and have at most 12 fraction digits, else those
    // digits rounded to 10 significant ones; never a trailing zero after the point.
    DecimalDigits d = DecimalDigits::of(x);
    const int limit = d.negative ? 12 : 11;
    const int fraction = d.count > d.pointPos ? d.count - d.pointPos : 0;
    const int length = (d.negative ? 1 : 0) + d.pointPos + (fraction > 0 ? 1 + fraction : 0);
    if (fraction > 12 || length > limit)
        d.roundToSignificant(10); // trims the zeros it leaves
    char *p = room;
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
    return std::string_view(room, std::size_t(p - room));
}

} // namespace qv
