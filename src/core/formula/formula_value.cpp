/*
 * Builds list and map values, converts values between kinds, compares them and takes medians. Text
 * becomes a number through readDecimalNumber, and a real becomes text through plainNumberText,
 * which plainText and toText both build on. A conversion has three outcomes: a value, the default
 * Conversion for an empty value, and failed() for a kind or text that does not fit. The list
 * conversions leave out items that give nothing usable.
 */
#include "core/formula/formula_value.h"

#include "core/datetime/civil_time.h"
#include "core/datetime/date_parse.h"
#include "core/datetime/date_template.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace qv {

FormulaValue FormulaValue::list(FormulaList items)
{
    return sharedList(std::make_shared<const FormulaList>(std::move(items)));
}

// A null pointer is replaced by an empty list, so a list value built here has a list behind it.
// The in-place index must match the position of the list in Storage, as must the one in map().
FormulaValue FormulaValue::sharedList(std::shared_ptr<const FormulaList> items)
{
    if (!items)
        items = std::make_shared<const FormulaList>();
    return FormulaValue(Storage(std::in_place_index<6>, std::move(items)));
}

FormulaValue FormulaValue::map(FormulaMapEntries entries)
{
    return FormulaValue(Storage(std::in_place_index<7>, std::make_shared<const FormulaMapEntries>(std::move(entries))));
}

namespace {

// White space around a number: ASCII tab, line breaks, vertical tab, form feed, space, the no-break
// space, the byte-order mark and every other Unicode space separator, and the line and paragraph
// separators.
bool isNumberSpace(char16_t c)
{
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0xFEFF:
    case 0x2028:
    case 0x2029: return true;
    default: return c > 0x7F && QChar::category(c) == QChar::Separator_Space;
    }
}

// Accepts ASCII digits only, so the casts to char in readDecimalNumber lose nothing.
bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// ICU's root locale keeps the result independent of the user's language. The length may change, as
// when the German sharp s becomes SS.
QString upperCased(const QString &text)
{
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() > 0x7F) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toUpper();
    icu::UnicodeString u(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    u.toUpper(icu::Locale::getRoot());
    return QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
}

// Pads but never cuts: 7 at width 2 gives "07", and 12345 at width 4 stays whole. Zeros would land
// in front of a minus sign, so callers pass values without one.
void appendPadded(QString &out, std::int64_t v, int width)
{
    QString digits = QString::number(v);
    if (digits.size() < width)
        out += QString(width - digits.size(), QLatin1Char('0'));
    out += digits;
}

} // namespace

// Checks the grammar by hand while copying the number into an ASCII buffer, then lets from_chars
// compute the value. Empty or blank text, a lone sign and trailing characters give nullopt, so
// "12abc" is no number, while " +.5 " reads as 0.5.
std::optional<double> readDecimalNumber(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isNumberSpace(text[b].unicode()))
        ++b;
    while (e > b && isNumberSpace(text[e - 1].unicode()))
        --e;
    if (b == e)
        return std::nullopt;
    // The sign is taken off here because from_chars rejects a leading plus. A second sign then
    // fails for want of digits.
    bool negative = false;
    if (text[b] == u'+' || text[b] == u'-') {
        negative = text[b] == u'-';
        ++b;
    }
    const QStringView body = text.mid(b, e - b);
    if (body == u"Infinity")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (body == u"NaN")
        return std::numeric_limits<double>::quiet_NaN();

    // digits [ "." digits* ] | "." digits, then an optional exponent.
    std::string ascii;
    ascii.reserve(size_t(body.size()) + 4);
    qsizetype i = 0;
    const qsizetype n = body.size();
    qsizetype intDigits = 0;
    while (i < n && isDigit(body[i].unicode())) {
        ascii.push_back(char(body[i].unicode()));
        ++i;
        ++intDigits;
    }
    qsizetype fracDigits = 0;
    if (i < n && body[i] == u'.') {
        ++i;
        // Both sides of the point are filled in, so ".5" becomes "0.5" and "5." becomes "5.0".
        if (intDigits == 0)
            ascii.push_back('0');
        ascii.push_back('.');
        while (i < n && isDigit(body[i].unicode())) {
            ascii.push_back(char(body[i].unicode()));
            ++i;
            ++fracDigits;
        }
        if (fracDigits == 0)
            ascii.push_back('0');
    }
    if (intDigits == 0 && fracDigits == 0)
        return std::nullopt;
    std::int64_t exponent = 0;
    if (i < n && (body[i] == u'e' || body[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (body[i] == u'+' || body[i] == u'-')) {
            expNegative = body[i] == u'-';
            ++i;
        }
        qsizetype expDigits = 0;
        ascii.push_back('e');
        if (expNegative)
            ascii.push_back('-');
        while (i < n && isDigit(body[i].unicode())) {
            ascii.push_back(char(body[i].unicode()));
            // Stops growing at nine digits, so a very long exponent cannot overflow the counter;
            // the buffer still receives each digit.
            if (exponent < 100000000)
                exponent = exponent * 10 + (body[i].unicode() - u'0');
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;

    double value = 0;
    const auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity and underflow as zero, as the shortest-form printer expects.
        std::int64_t firstSignificant = -1; // index among all mantissa digits
        std::int64_t idx = 0;
        for (char c : ascii) {
            if (c == 'e')
                break;
            if (c == '.')
                continue;
            if (c != '0' && firstSignificant < 0)
                firstSignificant = idx;
            ++idx;
        }
        // from_chars gives no value when out of range, so the sign of the decimal magnitude picks
        // the result. "1e400" gives 400 + 1 - 0 = 401 and reads as infinity; "0.001e-400" gives
        // -400 + 1 - 3 = -402 and reads as zero.
        const std::int64_t magnitude = exponent + intDigits - firstSignificant;
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (res.ec != std::errc() || res.ptr != ascii.data() + ascii.size()) {
        return std::nullopt;
    }
    // Negating at the end keeps the sign of zero, so "-0" gives negative zero.
    return negative ? -value : value;
}

// Prints the shortest digits that read back as the same double, with at least one decimal in plain
// notation. Plain notation covers magnitudes from 1e-6 up to but not including 1e21; others use an
// exponent.
QString plainNumberText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (v == 0)
        return std::signbit(v) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string s(buf, res.ptr);
    // s is "[-]d[.ddd]e(+|-)xx": the shortest digits that read back as v.
    const bool negative = s[0] == '-';
    const size_t ePos = s.find('e');
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < ePos; ++i)
        if (s[i] != '.')
            digits.push_back(s[i]);
    const int exp10 = std::atoi(s.c_str() + ePos + 1);
    const int k = int(digits.size());
    const int n = exp10 + 1; // position of the decimal point after the first digit run

    std::string out;
    if (negative)
        out.push_back('-');
    // Whole numbers: 100 has the single digit "1" and n = 3, so two zeros and ".0" follow, giving
    // "100.0".
    if (k <= n && n <= 21) {
        out += digits;
        out.append(size_t(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 123.45 has digits "12345" and n = 3.
        out += digits.substr(0, size_t(n));
        out.push_back('.');
        out += digits.substr(size_t(n));
    } else if (-6 < n && n <= 0) {
        // Small fractions: 0.0012 has digits "12" and n = -2, so two zeros go between the point
        // and the digits.
        out += "0.";
        out.append(size_t(-n), '0');
        out += digits;
    } else {
        // Exponent form, without padding in the exponent: 1e21 prints as "1e+21" and 1e-7 as
        // "1e-7".
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        out.push_back(n - 1 >= 0 ? '+' : '-');
        out += std::to_string(std::abs(n - 1));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

static QString dateTimePlainText(const FormulaDateTime &dt)
{
    const CivilDateTime c = microsToCivil(dt.micros, dt.utc);
    QString out;
    out.reserve(28);
    // The sign is written apart from the padded digits, so year -44 reads "-0044".
    if (c.year < 0) {
        out += QLatin1Char('-');
        appendPadded(out, -c.year, 4);
    } else {
        appendPadded(out, c.year, 4);
    }
    out += QLatin1Char('-');
    appendPadded(out, c.month, 2);
    out += QLatin1Char('-');
    appendPadded(out, c.day, 2);
    out += QLatin1Char(' ');
    appendPadded(out, c.hour, 2);
    out += QLatin1Char(':');
    appendPadded(out, c.minute, 2);
    out += QLatin1Char(':');
    appendPadded(out, c.second, 2);
    out += QLatin1Char('.');
    appendPadded(out, c.microsecond / 1000, 3);
    // Milliseconds are always shown, microseconds only when they are not zero: 120000 gives ".120"
    // and 120045 gives ".120045".
    if (c.microsecond % 1000 != 0)
        appendPadded(out, c.microsecond % 1000, 3);
    if (dt.utc)
        out += QLatin1Char('Z');
    return out;
}

// Spells out the kind of thing a value is: an empty value reads "null", a whole real keeps its
// ".0", and lists and maps are written in brackets, recursively. toText gives the shorter form.
QString plainText(const FormulaValue &value)
{
    switch (value.kind()) {
    case FormulaValue::Kind::empty: return QStringLiteral("null");
    case FormulaValue::Kind::boolean: return value.asBoolean() ? QStringLiteral("true") : QStringLiteral("false");
    case FormulaValue::Kind::integer: return QString::number(value.asInteger());
    case FormulaValue::Kind::real: return plainNumberText(value.asReal());
    case FormulaValue::Kind::text: return value.asText();
    case FormulaValue::Kind::dateTime: return dateTimePlainText(value.asDateTime());
    case FormulaValue::Kind::list: {
        QString out = QStringLiteral("[");
        bool first = true;
        for (const FormulaValue &item : value.asList()) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            out += plainText(item);
        }
        out += QLatin1Char(']');
        return out;
    }
    case FormulaValue::Kind::map: {
        QString out = QStringLiteral("{");
        bool first = true;
        for (const auto &[key, item] : value.asMap()) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            out += key;
            out += QStringLiteral(": ");
            out += plainText(item);
        }
        out += QLatin1Char('}');
        return out;
    }
    }
    return {};
}

// Differs from plainText for empty values, reals, booleans and lists; other kinds share its text.
// A list is joined with bare commas.
Conversion<QString> FormulaValue::toText() const
{
    switch (kind()) {
    case Kind::empty: return {};
    case Kind::real: {
        QString s = plainNumberText(asReal());
        // A whole real loses its decimal, so 3.0 gives "3"; 2.5 and "1e+21" do not end in ".0" and
        // stay as they are.
        if (s.endsWith(QLatin1String(".0")))
            s.chop(2);
        return {std::move(s), true};
    }
    case Kind::boolean: return {asBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), true};
    case Kind::list: return {toTextList().join(QLatin1Char(',')), true};
    default: return {plainText(*this), true};
    }
}

// A nested list arrives already joined as one item: 1, [2, 3] and an empty value give "1" and
// "2,3". A value that is not a list gives an empty result, not a failure.
QStringList FormulaValue::toTextList() const
{
    QStringList out;
    if (!isList())
        return out;
    for (const FormulaValue &item : asList()) {
        Conversion<QString> t = item.toText();
        // Empty items and empty nested lists leave no trace.
        if (t.value && !t.value->isEmpty())
            out.push_back(std::move(*t.value));
    }
    return out;
}

// Numbers are true unless zero, and NaN is true. Text must be TRUE or FALSE in any letter case; it
// is not trimmed, and "1" fails.
Conversion<bool> FormulaValue::toBool() const
{
    switch (kind()) {
    case Kind::real: return {asReal() != 0 || std::isnan(asReal()), true};
    case Kind::integer: return {asInteger() != 0, true};
    case Kind::boolean: return {asBoolean(), true};
    case Kind::empty: return {};
    case Kind::text: {
        const QString upper = upperCased(asText());
        if (upper == QLatin1String("TRUE"))
            return {true, true};
        if (upper == QLatin1String("FALSE"))
            return {false, true};
        return Conversion<bool>::failed();
    }
    default: return Conversion<bool>::failed();
    }
}

// Booleans count as 1 and 0, and text must be a complete decimal number. Dates, lists and maps
// fail.
Conversion<double> FormulaValue::toNumber() const
{
    switch (kind()) {
    case Kind::real: return {asReal(), true};
    case Kind::integer: return {double(asInteger()), true};
    case Kind::boolean: return {asBoolean() ? 1.0 : 0.0, true};
    case Kind::empty: return {};
    case Kind::text: {
        std::optional<double> d = readDecimalNumber(asText());
        if (!d)
            return Conversion<double>::failed();
        return {*d, true};
    }
    default: return Conversion<double>::failed();
    }
}

// Only dates and text convert; a number fails. An empty template falls back to the default one,
// and a date read from text is marked as not UTC.
Conversion<FormulaDateTime> FormulaValue::toDate(const QString &dateTemplate) const
{
    switch (kind()) {
    case Kind::empty: return {};
    case Kind::dateTime: return {asDateTime(), true};
    case Kind::text: {
        const std::optional<qint64> micros =
            parseDateWithFormat(dateTemplate.isEmpty() ? kDefaultDateTemplate : dateTemplate, asText());
        if (!micros)
            return Conversion<FormulaDateTime>::failed();
        return {FormulaDateTime{*micros, false}, true};
    }
    default: return Conversion<FormulaDateTime>::failed();
    }
}

// Items that do not convert are skipped without an error: 2, "3", TRUE, "x" and an empty value
// give 2, 3 and 1. Nested lists are skipped as well, not flattened.
std::vector<double> FormulaValue::toNumberList() const
{
    std::vector<double> out;
    if (!isList())
        return out;
    for (const FormulaValue &item : asList()) {
        Conversion<double> n = item.toNumber();
        if (n.ok && n.value)
            out.push_back(*n.value);
    }
    return out;
}

// Numbers compare across integer and real, while any other pair of different kinds is unequal. NaN
// does not equal itself.
bool valuesEqual(const FormulaValue &a, const FormulaValue &b)
{
    using K = FormulaValue::Kind;
    if (a.isNumeric() && b.isNumeric()) {
        // Two integers are compared as integers because a double cannot tell neighbours apart
        // beyond 2^53.
        if (a.isInteger() && b.isInteger())
            return a.asInteger() == b.asInteger();
        return a.numericValue() == b.numericValue();
    }
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case K::empty: return true;
    case K::text: return a.asText() == b.asText();
    case K::boolean: return a.asBoolean() == b.asBoolean();
    case K::dateTime: return a.asDateTime() == b.asDateTime();
    // Lists and maps are equal only when they share the same storage; two lists built separately
    // from the same items differ.
    case K::list: return a.listPointer() == b.listPointer();
    case K::map: return &a.asMap() == &b.asMap();
    default: return false;
    }
}

// Sorts the caller's vector in place, so its order is changed afterwards. An empty vector has no
// median.
std::optional<double> medianOf(std::vector<double> &numbers)
{
    if (numbers.empty())
        return std::nullopt;
    // Total order: -0 before 0, NaN after everything else.
    std::sort(numbers.begin(), numbers.end(), [](double x, double y) {
        // std::sort needs a consistent order, which plain < does not give once NaN is present.
        if (std::isnan(x))
            return false;
        if (std::isnan(y))
            return true;
        if (x == y)
            return std::signbit(x) && !std::signbit(y);
        return x < y;
    });
    // With 5, 1, 3 the middle index is 1 and the median 3. With 4, 1, 3, 2 it is 2, and the items
    // at 1 and 2 average to 2.5.
    const size_t m = numbers.size() / 2;
    if (numbers.size() % 2 == 1)
        return numbers[m];
    return (numbers[m - 1] + numbers[m]) / 2;
}

} // namespace qv
