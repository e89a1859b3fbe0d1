#include "core/format/general_number_format.h"

#include "core/format/decimal_digits.h"

#include <cmath>
#include <limits>
#include <string>

namespace qv {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// At `dot`, a match of "(?:\.0*|(\.\d*[1-9])0+)" followed by the end of the text (toEnd) or by an
// exponent letter: the end of the zeros and the length of the kept part (group 1, or 0).
bool trailingZerosAt(const std::string &t, size_t dot, bool toEnd, size_t &matchEnd, size_t &keep)
{
    size_t i = dot + 1;
    size_t lastNonZero = std::string::npos;
    while (i < t.size() && isDigit(t[i])) {
        if (t[i] != '0')
            lastNonZero = i;
        ++i;
    }
    const bool followed = toEnd ? i == t.size() : (i < t.size() && (t[i] == 'E' || t[i] == 'e'));
    if (!followed)
        return false;
    if (lastNonZero == std::string::npos) {
        keep = 0;
    } else {
        if (lastNonZero == i - 1)
            return false; // nothing to drop
        keep = lastNonZero + 1 - dot;
    }
    matchEnd = i;
    return true;
}

void stripZeros(std::string &t)
{
    for (size_t dot = t.find('.'); dot != std::string::npos; dot = t.find('.', dot + 1)) {
        size_t end = 0, keep = 0;
        if (trailingZerosAt(t, dot, true, end, keep)) {
            t.resize(dot + keep);
            return;
        }
    }
}

void normalizeExp(std::string &t)
{
    if (t.find('E') == std::string::npos)
        return;
    std::string out;
    out.reserve(t.size() + 1);
    size_t i = 0;
    while (i < t.size()) {
        size_t end = 0, keep = 0;
        if (t[i] == '.' && trailingZerosAt(t, i, false, end, keep)) {
            out.append(t, i, keep);
            out.push_back('E');
            i = end + 1;
            continue;
        }
        out.push_back(t[i++]);
    }
    // "(E[+-])(\d)$": a single exponent digit gets a leading zero.
    const size_t n = out.size();
    if (n >= 3 && isDigit(out[n - 1]) && (out[n - 2] == '+' || out[n - 2] == '-') && out[n - 3] == 'E')
        out.insert(n - 1, 1, '0');
    t.swap(out);
}

std::string latin1(const QString &s)
{
    return s.toStdString();
}

QString text(const std::string &s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

void appendFixedText(std::string &out, double x, const DecimalDigits &d, int f)
{
    if (!std::isfinite(x))
        out += decimal::plainNumberText(x);
    else
        decimal::appendFixed(out, d, f);
}

void midRange(std::string &t, double x, const DecimalDigits &d)
{
    const size_t limit = x < 0 ? 12 : 11;
    // With at most 12 digits after the point, fixed(x, 12) rounds nothing, and without its trailing
    // zeros it is the shortest digits themselves: when those are too long, skip writing them.
    const bool exact = d.count > 0 && d.pointPos <= 21 && d.count - d.pointPos <= 12;
    const int fraction = d.count > d.pointPos ? d.count - d.pointPos : 0;
    const size_t exactLength =
        size_t(d.negative ? 1 : 0) + size_t(d.pointPos > 0 ? d.pointPos : 1) + size_t(fraction > 0 ? 1 + fraction : 0);
    if (!exact || exactLength <= limit) {
        appendFixedText(t, x, d, 12);
        stripZeros(t);
        if (t.size() <= limit)
            return;
    }
    t.clear();
    decimal::appendPrecision(t, d, 10);
    if (t.size() <= limit)
        return;
    t.clear();
    decimal::appendExponential(t, d, 5);
}

void wideRange(std::string &t, double x, const DecimalDigits &d)
{
    const size_t limit = x < 0 ? 12 : 11;
    appendFixedText(t, x, d, 11);
    stripZeros(t);
    if (t.size() <= limit && t != "0" && t != "-0")
        return;
    t.clear();
    if (!std::isfinite(x))
        t = decimal::plainNumberText(x);
    else
        decimal::appendPrecision(t, d, 6);
}

} // namespace

QString stripTrailingZeros(const QString &value)
{
    std::string t = latin1(value);
    stripZeros(t);
    return text(t);
}

QString normalizeExponent(const QString &value)
{
    std::string t = latin1(value);
    normalizeExp(t);
    return text(t);
}

QString formatGeneralMidRange(double x)
{
    std::string t;
    midRange(t, x, std::isfinite(x) ? DecimalDigits::of(x) : DecimalDigits());
    return text(t);
}

QString formatGeneralWideRange(double x)
{
    std::string t;
    wideRange(t, x, std::isfinite(x) ? DecimalDigits::of(x) : DecimalDigits());
    return text(t);
}

QString formatGeneralNumber(double x)
{
    const std::string &t = generalNumberText(x);
    return text(t);
}

const std::string &generalNumberText(double x)
{
    // Negative zero shows as "0", as a cell does.
    if (x == 0.0)
        x = 0.0;
    const double quotient = std::log(std::fabs(x)) / 2.302585092994046;
    // The floating-point logarithm puts some exact powers of ten one below their exponent
    // (1000 -> 2); the ranges below are chosen with that in mind.
    const double e = std::isfinite(quotient) ? std::floor(quotient) : -std::numeric_limits<double>::infinity();
    const DecimalDigits d = std::isfinite(x) ? DecimalDigits::of(x) : DecimalDigits();
    thread_local std::string t;
    t.clear();
    if (e >= -4 && e <= -1) {
        decimal::appendPrecision(t, d, 10 + int(e));
    } else if (std::fabs(e) <= 9) {
        midRange(t, x, d);
    } else if (e == 10) {
        appendFixedText(t, x, d, 10);
        if (t.size() > 12)
            t.resize(12);
    } else {
        wideRange(t, x, d);
    }
    for (char &c : t)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    normalizeExp(t);
    stripZeros(t);
    return t;
}

} // namespace qv
