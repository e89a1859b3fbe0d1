#include "tables/export/general_number_writer.h"

#include "core/format/decimal_digits.h"
#include "core/format/general_number_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

// The hundredths D nearest to x, when |x * 100| is below `bound` and |D| is at least 100 (x is at
// least about 1 away from zero): an integer near x * 100 (whichever is taken, its users check it),
// its sign, and its digits, which end at end().
struct Hundredths {
    long long rounded = 0;
    bool negative = false;
    char text[24];
    const char *first = nullptr;
    int digits = 0; // integer digits of D

    const char *end() const { return text + sizeof text; }

    bool nearestTo(double x, double bound)
    {
        const double scaled = x * 100;
        if (!(std::fabs(scaled) < bound))
            return false;
        rounded = static_cast<long long>(scaled + (scaled < 0 ? -0.5 : 0.5));
        negative = x < 0;
        const std::uint64_t k = std::uint64_t(negative ? -rounded : rounded);
        if (k < 100)
            return false;
        first = decimalDigits(k, text + sizeof text);
        digits = int(end() - first) - 2;
        return true;
    }
};

// Writes the hundredths D whose digits run from `first` to `textEnd`: the integer digits, then the
// hundredths without their trailing zeros. False, writing nothing, when that is wider than `limit`.
bool writeHundredths(char *&out, bool negative, const char *first, const char *textEnd, int limit)
{
    const int digits = int(textEnd - first) - 2;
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
    Hundredths d;
    if (!d.nearestTo(x, 1e17))
        return false;
    const long long rounded = d.rounded;
    const int digits = d.digits;
    if (double(rounded) / 100 != x) {
        if (digits > 8)
            return false; // D is off the grid of 10 significant digits
        // Exact: x times 100 takes at most 60 bits, and the difference from the integer is small.
        const long double off = static_cast<long double>(x) * 100.0L - static_cast<long double>(rounded);
        const double quarterUnit = 0.25 * kPowersOfTen[11 - digits]; // of the 10th digit, one place finer
        if (!(double(std::fabs(off)) / 100 + std::fabs(x) * 2.3e-16 < quarterUnit))
            return false;
    }
    return writeHundredths(out, d.negative, d.first, d.end(), limit);
}

// 10^n and 10^-n for n from 0.
constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr double kFractions[] = {1e0,  1e-1, 1e-2, 1e-3,  1e-4,  1e-5,  1e-6,
                                 1e-7, 1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13};

// The full text of x when its shortest digits, rounded to 15 significant ones, are its hundredths D
// (1 <= |D / 100| < 10^13): sums of amounts and the amounts themselves.
//  - When D / 100 reads back as x, D is the shortest decimal that does (see writeNearHundredths),
//    and it has at most 15 digits.
//  - Otherwise the shortest digits S lie within half an ulp of x, at most |x| 2^-53 away; when S is
//    within 0.4 of a 15th-digit unit of D, which lies on the 15-digit grid, S rounds to D.
bool writeFullNearHundredths(char *&out, double x)
{
    Hundredths d;
    if (!d.nearestTo(x, 1e15))
        return false;
    const long long rounded = d.rounded;
    const int digits = d.digits; // 1 to 13
    const double scaled = x * 100;
    if (double(rounded) / 100 != x) {
        // x's integer digits: D's, or one fewer when D is the power of ten that x lies just below.
        const int n = std::fabs(x) < kPowers[digits - 1] ? digits - 1 : digits;
        // Exact: x times 100 takes at most 60 bits, and the difference from the integer is small.
        const long double off = static_cast<long double>(x) * 100.0L - static_cast<long double>(rounded);
        // In hundredths, the 15th significant digit's unit is 10^(n - 13).
        if (!(double(std::fabs(off)) + std::fabs(scaled) * 1.12e-16 < 0.4 * kFractions[13 - n]))
            return false;
    }
    return writeHundredths(out, d.negative, d.first, d.end(), std::numeric_limits<int>::max());
}

// The full text of a finite, non-zero x: its shortest digits rounded to 15 significant ones.
char *writeFullDigits(char *out, double x)
{
    char shortest[32];
    const std::to_chars_result r = std::to_chars(shortest, shortest + sizeof shortest, x, std::chars_format::scientific);
    // "[-]d[.ddd]e[+-]dd"
    const char *p = shortest;
    char *o = out;
    if (*p == '-') {
        *o++ = '-';
        ++p;
    }
    char digits[24];
    int count = 0;
    digits[count++] = *p++;
    if (*p == '.')
        for (++p; *p != 'e'; ++p)
            digits[count++] = *p;
    ++p; // the 'e'
    const bool negativeExponent = *p++ == '-';
    int exponent = 0;
    for (; p < r.ptr; ++p)
        exponent = exponent * 10 + (*p - '0');
    if (negativeExponent)
        exponent = -exponent;
    if (count > kSpreadsheetDigits) {
        // Half away from zero at the first dropped digit, as the format codes round.
        const bool up = digits[kSpreadsheetDigits] >= '5';
        count = kSpreadsheetDigits;
        if (up) {
            int i = count - 1;
            while (i >= 0 && digits[i] == '9')
                --i;
            if (i < 0) {
                digits[0] = '1';
                count = 1;
                ++exponent;
            } else {
                ++digits[i];
                count = i + 1;
            }
        }
        while (count > 1 && digits[count - 1] == '0')
            --count;
    }
    if (exponent >= -4 && exponent < kSpreadsheetDigits) {
        if (exponent < 0) {
            *o++ = '0';
            *o++ = '.';
            for (int i = -1; i > exponent; --i)
                *o++ = '0';
            std::memcpy(o, digits, std::size_t(count));
            return o + count;
        }
        const int whole = exponent + 1;
        if (count <= whole) {
            std::memcpy(o, digits, std::size_t(count));
            o += count;
            std::memset(o, '0', std::size_t(whole - count));
            return o + (whole - count);
        }
        std::memcpy(o, digits, std::size_t(whole));
        o += whole;
        *o++ = '.';
        std::memcpy(o, digits + whole, std::size_t(count - whole));
        return o + (count - whole);
    }
    *o++ = digits[0];
    if (count > 1) {
        *o++ = '.';
        std::memcpy(o, digits + 1, std::size_t(count - 1));
        o += count - 1;
    }
    *o++ = 'E';
    *o++ = exponent < 0 ? '-' : '+';
    int e = exponent < 0 ? -exponent : exponent;
    if (e >= 100) {
        *o++ = char('0' + e / 100);
        e %= 100;
    }
    *o++ = char('0' + e / 10);
    *o++ = char('0' + e % 10);
    return o;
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

char *writeFullNumber(char *out, double x)
{
    if (x == 0.0) { // either zero
        *out = '0';
        return out + 1;
    }
    if (!std::isfinite(x)) {
        const std::string &text = generalNumberText(x);
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }
    if (writeFullNearHundredths(out, x))
        return out;
    return writeFullDigits(out, x);
}

QString fullNumberText(double x)
{
    char text[kGeneralNumberRoom];
    return QString::fromLatin1(text, writeFullNumber(text, x) - text);
}

} // namespace qv
