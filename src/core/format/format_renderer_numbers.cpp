// Numbers: a compiled number section applied to a value, digits rounded on the value's shortest
// decimal digits, fractions by continued fractions, and the switch arguments that reshape digits.
#include "core/format/decimal_digits.h"
#include "core/format/format_renderer.h"
#include "core/format/format_renderer_internal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace qv {

using namespace format_detail;

namespace {

const char16_t *dbNumDigits(const QString &switchArgument)
{
    if (switchArgument == QLatin1String("[DBNum1]"))
        return u"○一二三四五六七八九";
    if (switchArgument == QLatin1String("[DBNum2]"))
        return u"零壹贰叁肆伍陆柒捌玖";
    if (switchArgument == QLatin1String("[DBNum3]"))
        return u"０１２３４５６７８９";
    return nullptr;
}

} // namespace

std::pair<std::int64_t, std::int64_t> approximateFraction(double x, std::int64_t limit)
{
    double b = std::fabs(x);
    std::int64_t h2 = 0, h1 = 1, k2 = 1, k1 = 0;
    std::int64_t num = 0, den = 0;
    bool stoppedOnRemainder = false;
    // Past 2^62 the whole part no longer fits the registers; such a value is its own numerator.
    if (b >= 4.0e18)
        return {std::int64_t(x < 0 ? -4.0e18 : 4.0e18), 1};
    while (k1 < limit) {
        const double fa = std::floor(b);
        const std::int64_t a = std::int64_t(fa);
        std::int64_t h = 0, k = 0, ah = 0, ak = 0;
        if (__builtin_mul_overflow(a, h1, &ah) || __builtin_add_overflow(ah, h2, &h)
            || __builtin_mul_overflow(a, k1, &ak) || __builtin_add_overflow(ak, k2, &k)) {
            // The next convergent does not fit: the last one is as close as 64 bits can say.
            if (k1 > 0) {
                num = h1;
                den = k1;
            }
            break;
        }
        num = h;
        den = k;
        if (b - fa < 5e-8) {
            stoppedOnRemainder = true;
            break;
        }
        b = 1.0 / (b - fa);
        if (b >= 4.0e18) { // the next term would overflow; the remainder is as good as zero
            stoppedOnRemainder = true;
            break;
        }
        h2 = h1;
        h1 = h;
        k2 = k1;
        k1 = k;
    }
    if (den > limit) {
        if (stoppedOnRemainder) {
            num = h1;
            den = k1;
        } else {
            num = h2;
            den = k2;
        }
    }
    if (x < 0)
        num = -num;
    return {num, den};
}

namespace format_detail {

bool applySwitchArgument(const QString &switchArgument, QString &text)
{
    if (switchArgument.isEmpty())
        return true;
    const char16_t *digits = dbNumDigits(switchArgument);
    if (!digits)
        return false;
    for (QChar &c : text)
        if (c.unicode() >= '0' && c.unicode() <= '9')
            c = QChar(digits[c.unicode() - '0']);
    return true;
}

} // namespace format_detail

namespace {

// x in units of 1/denominator (only its fraction part unless `withWhole`), rounded half away from
// zero on the shortest decimal digits of x: 0.285 in hundredths is 29, where the binary product
// says 28.4999... None when the numerator does not fit 64 bits.
std::optional<std::int64_t> fractionNumerator(double x, std::int64_t denominator, bool withWhole)
{
    const DecimalDigits d = DecimalDigits::of(std::fabs(x));
    if (withWhole && d.pointPos > 17) {
        // Far beyond any visible fraction; 2^63 is the first double no int64 holds.
        const double product = std::fabs(x) * double(denominator);
        if (!(product < 9223372036854775808.0))
            return std::nullopt;
        return std::int64_t(product);
    }
    const int from = withWhole ? 0 : std::max(d.pointPos, 0);
    if (from >= d.count || denominator <= 0)
        return 0;
    const int places = d.count - d.pointPos; // digits after the point
    if (places > 37)
        return 0;
    __int128 f = 0;
    for (int i = from; i < d.count; ++i)
        f = f * 10 + (d.digits[i] - '0');
    __int128 product = f * denominator;
    for (int k = places; k < 0; ++k)
        product *= 10;
    __int128 q = product;
    if (places > 0) {
        __int128 scale = 1;
        for (int k = 0; k < places; ++k)
            scale *= 10;
        q = product / scale;
        if ((product % scale) * 2 >= scale)
            ++q;
    }
    if (q > std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    return std::int64_t(q);
}

void insertThousandsSeparators(const std::string &in, std::string &out)
{
    out.clear();
    size_t intEnd = in.find('.');
    if (intEnd == std::string::npos)
        intEnd = in.size();
    size_t digitsEnd = intEnd;
    while (digitsEnd > 0 && in[digitsEnd - 1] == '%')
        --digitsEnd;
    for (size_t i = 0; i < digitsEnd; ++i) {
        out.push_back(in[i]);
        const size_t remaining = digitsEnd - i - 1;
        if (remaining > 0 && remaining % 3 == 0)
            out.push_back(',');
    }
    out.append(in, digitsEnd, std::string::npos);
}

} // namespace

namespace format_detail {

bool renderNumber(const NumberPlan &plan, double number, bool negativePrefix, QString &out)
{
    if (plan.unrenderable || !std::isfinite(number))
        return false;
    const double magnitude = std::fabs(number);
    DecimalDigits mag = DecimalDigits::of(magnitude);
    // Widths come from the positional digits of the value (a whole number counts one fraction
    // digit, as its plain text "100.0" does), never from an exponent form.
    const int intLen = (mag.count > 0 && mag.pointPos > 0) ? mag.pointPos : 1;
    int fracLen = std::max(mag.count - mag.pointPos, 0);
    if (fracLen == 0)
        fracLen = 1;
    const int ihc = std::min(plan.integerHashCount, intLen);
    const int wi = std::max(intLen, ihc + plan.integerZeroCount);
    const int d = std::max(plan.fractionZeroCount, std::min(fracLen, plan.fractionHashCount + plan.fractionZeroCount));
    const int w = wi + d + (d > 0 ? 1 : 0);

    // Percent scales the decimal digits themselves, so 0.285 is 28.5% exactly.
    mag.negative = false;
    mag.shift(2 * plan.percentCount);

    double fraction = 0.0;
    thread_local std::string digits;
    thread_local std::string grouped;
    digits.clear();
    if (plan.useExponent) {
        if (plan.exponentDigits != 2)
            return false;
        decimal::appendScientific(digits, mag, d);
    } else {
        if (plan.useFraction) {
            fraction = plan.improperFraction ? magnitude : std::fabs(number - std::trunc(number));
            double whole = std::floor(magnitude * std::pow(100.0, plan.percentCount));
            // Past 2^62 no numerator of a fraction holds the value: General shows it instead.
            if (!std::isfinite(whole) || fraction >= 4.0e18)
                return false;
            if (!plan.improperFraction) {
                // A fraction that rounds up to a whole carries into the integer part.
                for (const NumberPiece &p : plan.pieces) {
                    if (p.type == NumberPiece::Type::fraction) {
                        const auto [n, den] = approximateFraction(fraction, p.value);
                        if (den > 0 && n >= den) {
                            whole += 1;
                            fraction = 0;
                        }
                        break;
                    }
                    if (p.type == NumberPiece::Type::denominator) {
                        if (p.value > 0 && fractionNumerator(magnitude, p.value, false).value_or(0) >= p.value) {
                            whole += 1;
                            fraction = 0;
                        }
                        break;
                    }
                }
            }
            mag = DecimalDigits::of(whole);
        }
        decimal::appendFixedPadded(digits, mag, d, w);
    }
    digits.append(size_t(plan.percentCount), '%');
    const std::string *text = &digits;
    if (plan.useThousands) {
        insertThousandsSeparators(digits, grouped);
        text = &grouped;
    }

    out.reserve(out.size() + qsizetype(text->size()) + 8);
    if (negativePrefix)
        out += QLatin1Char('-');
    for (const NumberPiece &p : plan.pieces) {
        switch (p.type) {
        case NumberPiece::Type::text: out += p.text; break;
        case NumberPiece::Type::digits: out += QLatin1String(text->data(), qsizetype(text->size())); break;
        case NumberPiece::Type::fraction: {
            const auto [n, den] = approximateFraction(fraction, p.value);
            appendPaddedNumber(out, n);
            out += QLatin1Char('/');
            appendPaddedNumber(out, den);
            break;
        }
        case NumberPiece::Type::denominator: {
            const std::optional<std::int64_t> n =
                fraction == 0.0 ? 0 : fractionNumerator(number, p.value, plan.improperFraction);
            if (!n)
                return false;
            appendPaddedNumber(out, *n);
            out += QLatin1Char('/');
            appendPaddedNumber(out, p.value);
            break;
        }
        }
    }
    return applySwitchArgument(plan.switchArgument, out);
}

} // namespace format_detail

} // namespace qv
