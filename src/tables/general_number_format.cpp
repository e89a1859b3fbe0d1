#include "tables/general_number_format.h"

#include "tables/decimal_digits.h"

#include <cmath>
#include <limits>

namespace qv {

namespace {

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Where a match of "(?:\.0*|(\.\d*[1-9])0+)" that is followed by `end` (an exponent letter, or the
// end of the text when `end` is null) begins at `dot`: returns the length of the match and the
// length of the part kept (group 1, or 0), or -1 when there is no match there.
int trailingZerosMatch(const QString &t, qsizetype dot, bool toEnd, qsizetype *matchEnd, qsizetype *keep)
{
    if (t.at(dot) != QLatin1Char('.'))
        return -1;
    qsizetype i = dot + 1;
    qsizetype lastNonZero = -1;
    while (i < t.size() && isDigit(t.at(i))) {
        if (t.at(i) != QLatin1Char('0'))
            lastNonZero = i;
        ++i;
    }
    const bool followed = toEnd ? i == t.size()
                                : (i < t.size() && (t.at(i) == QLatin1Char('E') || t.at(i) == QLatin1Char('e')));
    if (!followed)
        return -1;
    if (lastNonZero < 0) {
        *keep = 0;
    } else {
        if (lastNonZero == i - 1)
            return -1; // no trailing zeros to drop
        *keep = lastNonZero + 1 - dot;
    }
    *matchEnd = i;
    return 0;
}

} // namespace

QString stripTrailingZeros(const QString &text)
{
    if (!text.contains(QLatin1Char('.')))
        return text;
    for (qsizetype dot = 0; dot < text.size(); ++dot) {
        qsizetype end = 0, keep = 0;
        if (text.at(dot) == QLatin1Char('.') && trailingZerosMatch(text, dot, true, &end, &keep) == 0)
            return text.left(dot + keep);
    }
    return text;
}

QString normalizeExponent(const QString &text)
{
    if (!text.contains(QLatin1Char('E')))
        return text;
    QString out;
    out.reserve(text.size() + 1);
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = 0, keep = 0;
        if (text.at(i) == QLatin1Char('.') && trailingZerosMatch(text, i, false, &end, &keep) == 0) {
            out += QStringView(text).mid(i, keep);
            out += QLatin1Char('E');
            i = end + 1;
            continue;
        }
        out += text.at(i);
        ++i;
    }
    // "(E[+-])(\d)$": one exponent digit gets a leading zero.
    const qsizetype n = out.size();
    if (n >= 3 && isDigit(out.at(n - 1)) && (out.at(n - 2) == QLatin1Char('+') || out.at(n - 2) == QLatin1Char('-'))
        && out.at(n - 3) == QLatin1Char('E'))
        out.insert(n - 1, QLatin1Char('0'));
    return out;
}

static QString q(const std::string &s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

QString formatGeneralMidRange(double x)
{
    const qsizetype limit = x < 0 ? 12 : 11;
    QString t = stripTrailingZeros(q(decimal::fixed(x, 12)));
    if (t.size() <= limit)
        return t;
    QString p = q(decimal::precision(x, 10));
    if (p.size() <= limit)
        return p;
    return q(decimal::exponential(x, 5));
}

QString formatGeneralWideRange(double x)
{
    const qsizetype limit = x < 0 ? 12 : 11;
    QString t = stripTrailingZeros(q(decimal::fixed(x, 11)));
    if (t.size() <= limit && t != QLatin1String("0") && t != QLatin1String("-0"))
        return t;
    return q(decimal::precision(x, 6));
}

QString formatGeneralNumber(double x)
{
    // Negative zero shows as "0", as a cell does.
    if (x == 0.0)
        x = 0.0;
    const double m = std::fabs(x);
    const double quotient = std::log(m) / 2.302585092994046;
    // The floating-point logarithm puts some exact powers of ten one below their exponent
    // (1000 -> 2); the rules below are tuned to that.
    const double e = std::isfinite(quotient) ? std::floor(quotient) : -std::numeric_limits<double>::infinity();
    QString t;
    if (e >= -4 && e <= -1)
        t = q(decimal::precision(x, 10 + int(e)));
    else if (std::fabs(e) <= 9)
        t = formatGeneralMidRange(x);
    else if (e == 10)
        t = q(decimal::fixed(x, 10)).left(12);
    else
        t = formatGeneralWideRange(x);
    return stripTrailingZeros(normalizeExponent(t.toUpper()));
}

} // namespace qv
