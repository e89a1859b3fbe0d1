#pragma once

#include <QString>

#include <charconv>
#include <cstdint>

namespace qv {

// Appends `v` in decimal: a "-" when it is negative, then at least `minDigits` digits, zero-padded
// ("7" with 2 digits is "07", -7 is "-07"). Every number a date-time or a format code shows is
// written with it. Inline: renders call it for each field of each value.
inline void appendPaddedNumber(QString &out, std::int64_t v, int minDigits = 1)
{
    char buf[24];
    // Unsigned magnitude: the minimum int64 has no positive counterpart.
    const std::uint64_t magnitude = v < 0 ? 0 - std::uint64_t(v) : std::uint64_t(v);
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude);
    if (v < 0)
        out += QLatin1Char('-');
    for (int i = int(res.ptr - buf); i < minDigits; ++i)
        out += QLatin1Char('0');
    out += QLatin1String(buf, qsizetype(res.ptr - buf));
}

} // namespace qv
