#include "tables/export/general_number_writer.h"

#include "core/format/decimal_digits.h"
#include "core/format/general_number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace qv {

namespace {

// 10^-n for n from 0: the unit of a significant digit.
constexpr double kPowersOfTen[] = {1, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10, 1e-11, 1e-12};

// The decimal digits of k, two at a time, ending at `end`; gives where they begin.
char *decimalDigits(std::uint64_t k, char *end)
{
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
    char *p = end;
    while (k >= 100) {
        p -= 2;
        std::memcpy(p, pairs + 2 * (k % 100), 2);
        k /= 100;
    }
    if (k >= 10) {
        p -= 2;
        std::memcpy(p, pairs + 2 * k, 2);
    } else {
        *--p = char('0' + k);
    }
    return p;
}

// Most table numbers are amounts of at most two decimals, or sums and products of them: the
// hundredths D nearest to x tell their text without the shortest digits being made.
//  - When D reads back as x (D / 100 as a double is x), D is the shortest decimal that does: two
//    decimals of at most two places lie 0.01 apart, far more than x's rounding interval below 10^9.
//  - Otherwise, when x lies so near D that its shortest digits S round to D at the 10th significant
//    digit (|S - D| < a quarter of that digit's unit, S being within half an ulp of x), the text is
//    the 10 digits' text, which is D's.
// False where neither holds, or D's text is wider than the General width.
bool writeNearHundredths(char *&out, double x, int limit)
{
    const double scaled = x * 100;
    if (!(std::fabs(scaled) < 1e17))
        return false;
    // Any integer near x * 100 will do: whichever is taken is checked below.
    const auto rounded = static_cast<long long>(scaled + (scaled < 0 ? -0.5 : 0.5));
    const bool negative = x < 0;
    const std::uint64_t k = std::uint64_t(negative ? -rounded : rounded);
    if (k < 100)
        return false;
    char text[24];
    char *const textEnd = text + sizeof text;
    const char *first = decimalDigits(k, textEnd);
    const int digits = int(textEnd - first) - 2; // integer digits of D
    if (double(rounded) / 100 != x) {
        if (digits > 8)
            return false; // D is off the grid of 10 significant digits
        // Exact: x times 100 takes at most 60 bits, and the difference from the integer is small.
        const long double off = static_cast<long double>(x) * 100.0L - static_cast<long double>(rounded);
        const double quarterUnit = 0.25 * kPowersOfTen[11 - digits]; // of the 10th digit, one place finer
        if (!(double(std::fabs(off)) / 100 + std::fabs(x) * 2.3e-16 < quarterUnit))
            return false;
    }
    // D's text: the integer digits, then the hundredths without their trailing zeros.
    const int fraction = textEnd[-1] != '0' ? 2 : textEnd[-2] != '0' ? 1 : 0;
    const int length = (negative ? 1 : 0) + digits + (fraction > 0 ? 1 + fraction : 0);
    if (length > limit)
        return false;
    char *p = out;
    if (negative)
        *p++ = '-';
    std::memcpy(p, first, std::size_t(digits));
    p += digits;
    if (fraction > 0) {
        *p++ = '.';
        std::memcpy(p, textEnd - 2, std::size_t(fraction));
        p += fraction;
    }
    out = p;
    return true;
}

} // namespace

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
    if (writeNearHundredths(out, x, limit))
        return out;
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
