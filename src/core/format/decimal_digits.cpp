/*
 * Turns doubles into fixed, scientific, significant-digit and plain decimal text. A double is
 * first reduced to its shortest digits that read back as the same value, plus the position of the
 * decimal point. Rounding then works on those decimal digits, halves going away from zero, and the
 * append functions lay out the result. So 1.005 at two places gives "1.01", although the binary
 * value lies slightly below 1.005. NaN and the infinities have no digits, so the functions taking
 * a double write them before any extraction.
 */
#include "core/format/decimal_digits.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace qv {

// The value is 0.DIGITS times 10^pointPos: 150 becomes digits "15" with pointPos 3. Zero has no
// digits and loses its sign here. `x` must be finite, since the parsing expects the form below.
DecimalDigits DecimalDigits::of(double x)
{
    DecimalDigits d;
    d.negative = std::signbit(x) && x != 0.0;
    if (x == 0.0)
        return d;
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    const char *p = buf;
    const char *end = res.ptr;
    // "d[.ddd]e[+-]xx"
    d.digits[d.count++] = *p++;
    if (p < end && *p == '.') {
        ++p;
        while (p < end && *p != 'e')
            d.digits[d.count++] = *p++;
    }
    int exponent = 0;
    if (p < end && *p == 'e') {
        ++p;
        // from_chars rejects a leading '+', so it is stepped over; a '-' is read as part of the
        // number.
        std::from_chars(*p == '+' ? p + 1 : p, end, exponent);
    }
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
    d.pointPos = exponent + 1;
    return d;
}

// Keeps the first `keep` digits, judging by the first dropped digit alone. Zeros at the end are
// trimmed again, so a count of 0 still means zero.
static void roundKeeping(DecimalDigits &d, int keep)
{
    if (d.count == 0 || keep >= d.count)
        return;
    // The first digit lies at least one place below the rounding place, so the value is under half
    // a unit: 0.04 to no places. With `keep` 0 the first digit still decides, and 0.06 at one
    // place becomes 0.1.
    if (keep < 0) {
        d.count = 0;
        d.pointPos = 0;
        return;
    }
    const bool up = d.digits[keep] >= '5';
    d.count = keep;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9') {
            --i;
        }
        // All kept digits were nines, or none were kept: 9.996 at two places becomes digit "1"
        // with pointPos 2, which is 10.
        if (i < 0) {
            d.digits[0] = '1';
            d.count = 1;
            d.pointPos += 1;
        } else {
            d.digits[i] = char(d.digits[i] + 1);
            d.count = i + 1;
        }
    }
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
    if (d.count == 0)
        d.pointPos = 0;
}

void DecimalDigits::roundToFraction(int fractionDigits)
{
    // pointPos digits stand before the point; it is negative for values below 0.1, which makes the
    // sum fall short of `fractionDigits`.
    roundKeeping(*this, pointPos + fractionDigits);
}

void DecimalDigits::roundToSignificant(int significant)
{
    roundKeeping(*this, significant);
}

namespace decimal {

static inline char digitAt(const DecimalDigits &d, int i)
{
    return (i >= 0 && i < d.count) ? d.digits[i] : '0';
}

// Ignores the sign, which callers write themselves. `width` covers the whole text, point included:
// 3.14159 with 2 places and width 6 gives "003.14".
void appendFixedPadded(std::string &out, const DecimalDigits &magnitude, int fractionDigits, int width)
{
    DecimalDigits d = magnitude;
    if (fractionDigits < 0)
        fractionDigits = 0;
    // Must come before the lengths are taken, since a carry can add an integer digit: 9.99 at one
    // place is "10.0".
    d.roundToFraction(fractionDigits);
    const bool hasInteger = d.count > 0 && d.pointPos > 0;
    const int intLen = hasInteger ? d.pointPos : 1;
    const int len = intLen + (fractionDigits > 0 ? 1 + fractionDigits : 0);
    const int pad = width > len ? width - len : 0;
    // One resize and plain stores: this runs for most numbers a file holds.
    const std::size_t at = out.size();
    out.resize(at + std::size_t(pad + len));
    char *p = out.data() + at;
    std::memset(p, '0', std::size_t(pad + len));
    p += pad;
    if (hasInteger) {
        // 1500 holds only the digits "15"; the remaining integer places keep the zeros already
        // filled in.
        const int shown = d.count < d.pointPos ? d.count : d.pointPos;
        std::memcpy(p, d.digits, std::size_t(shown));
    }
    p += intLen;
    if (fractionDigits > 0) {
        *p++ = '.';
        // Digits after the point: those of d from pointPos on, zeros elsewhere.
        for (int i = 0; i < fractionDigits; ++i) {
            // Negative for the zeros right after the point: 0.05 has pointPos -1, so its 5 lands
            // in the second place.
            const int k = d.pointPos + i;
            if (k >= d.count)
                break;
            if (k >= 0)
                p[i] = d.digits[k];
        }
    }
}

static void appendExponent(std::string &out, int e, int minDigits)
{
    out.push_back(e < 0 ? '-' : '+');
    char buf[12];
    const auto res = std::to_chars(buf, buf + sizeof buf, e < 0 ? -e : e);
    for (int i = int(res.ptr - buf); i < minDigits; ++i)
        out.push_back('0');
    out.append(buf, res.ptr);
}

// The digits rounded to `fractionDigits` + 1 significant ones as d.ddd, then `marker` and the
// exponent with at least `exponentWidth` digits; no sign of the mantissa.
static void appendMantissaAndExponent(std::string &out, DecimalDigits d, int fractionDigits, char marker,
                                      int exponentWidth)
{
    if (fractionDigits < 0)
        fractionDigits = 0;
    d.roundToSignificant(fractionDigits + 1);
    // Read after rounding, which may have raised it: 9.99 with one fraction digit is 1.0 with
    // exponent 1.
    const int e = d.count > 0 ? d.pointPos - 1 : 0;
    out.push_back(digitAt(d, 0));
    if (fractionDigits > 0) {
        out.push_back('.');
        for (int i = 1; i <= fractionDigits; ++i)
            out.push_back(digitAt(d, i));
    }
    out.push_back(marker);
    appendExponent(out, e, exponentWidth);
}

void appendScientific(std::string &out, const DecimalDigits &magnitude, int fractionDigits)
{
    appendMantissaAndExponent(out, magnitude, fractionDigits, 'E', 2);
}

// Returns true when it has written the text, and the caller must then skip digit extraction.
static bool appendNonFinite(std::string &out, double x)
{
    if (std::isnan(x)) {
        out += "NaN";
        return true;
    }
    if (std::isinf(x)) {
        out += x < 0 ? "-Infinity" : "Infinity";
        return true;
    }
    return false;
}

// Writes every digit held, without rounding. Whole numbers below 10^21 end in ".0", and values
// from 10^-6 up stay positional; outside that range the exponent form is used, so 10^21 is "1e+21"
// and 10^-7 is "1e-7".
void appendPlain(std::string &out, const DecimalDigits &d)
{
    if (d.count == 0) {
        out += d.negative ? "-0.0" : "0.0";
        return;
    }
    if (d.negative)
        out.push_back('-');
    const int k = d.count;
    const int n = d.pointPos;
    if (k <= n && n <= 21) {
        out.append(d.digits, size_t(k));
        out.append(size_t(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        out.append(d.digits, size_t(n));
        out.push_back('.');
        out.append(d.digits + n, size_t(k - n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(size_t(-n), '0');
        out.append(d.digits, size_t(k));
    } else {
        out.push_back(d.digits[0]);
        if (k > 1) {
            out.push_back('.');
            out.append(d.digits + 1, size_t(k - 1));
        }
        out.push_back('e');
        appendExponent(out, n - 1, 1);
    }
}

void appendFixed(std::string &out, const DecimalDigits &d, int fractionDigits)
{
    // Checked before the sign is written, because appendPlain writes its own. `fractionDigits` has
    // no effect here.
    if (d.count > 0 && d.pointPos > 21) { // 10^21 and above
        appendPlain(out, d);
        return;
    }
    // The sign is settled before rounding, so -0.004 at two places gives "-0.00".
    if (d.negative)
        out.push_back('-');
    appendFixedPadded(out, d, fractionDigits, 0);
}

void appendPrecision(std::string &out, const DecimalDigits &digits, int significant)
{
    if (significant < 1)
        significant = 1;
    DecimalDigits d = digits;
    if (d.negative)
        out.push_back('-');
    // Rounding comes before the choice of layout: 999.9 with 3 digits becomes 1000, whose exponent
    // 3 no longer fits, giving "1.00e+3".
    d.roundToSignificant(significant);
    const int e = d.count > 0 ? d.pointPos - 1 : 0;
    if (e < -6 || e >= significant) {
        appendMantissaAndExponent(out, d, significant - 1, 'e', 1); // rounding again changes nothing
        return;
    }
    if (e >= 0) {
        for (int i = 0; i <= e; ++i)
            out.push_back(digitAt(d, i));
        if (e + 1 < significant) {
            out.push_back('.');
            for (int i = e + 1; i < significant; ++i)
                out.push_back(digitAt(d, i));
        }
    } else {
        // The zeros between the point and the first digit don't count as significant: 0.00001234
        // with 2 digits has exponent -5, so four zeros precede "12".
        out += "0.";
        for (int i = 0; i < -(e + 1); ++i)
            out.push_back('0');
        for (int i = 0; i < significant; ++i)
            out.push_back(digitAt(d, i));
    }
}

void appendExponential(std::string &out, const DecimalDigits &digits, int fractionDigits)
{
    if (digits.negative)
        out.push_back('-');
    appendMantissaAndExponent(out, digits, fractionDigits, 'e', 1);
}

std::string fixed(double x, int fractionDigits)
{
    std::string out;
    if (!appendNonFinite(out, x))
        appendFixed(out, DecimalDigits::of(x), fractionDigits);
    return out;
}

std::string precision(double x, int significant)
{
    std::string out;
    if (!appendNonFinite(out, x))
        appendPrecision(out, DecimalDigits::of(x), significant);
    return out;
}

std::string exponential(double x, int fractionDigits)
{
    std::string out;
    if (!appendNonFinite(out, x))
        appendExponential(out, DecimalDigits::of(x), fractionDigits);
    return out;
}

std::string plainNumberText(double x)
{
    std::string out;
    if (appendNonFinite(out, x))
        return out;
    DecimalDigits d = DecimalDigits::of(x);
    // Puts back the sign that extraction drops for zero, so negative zero reads "-0.0" here but
    // "0.0" from `fixed` with one place.
    d.negative = std::signbit(x);
    appendPlain(out, d);
    return out;
}

} // namespace decimal

} // namespace qv
