/*
 * Builds the list and map values of the formula language, converts values from one kind to another
 * and compares them. A conversion branches on the kind and ends in one of three ways: a result,
 * nothing with `ok` true for an empty value, or a failure. Texts of lists are made by toText and
 * toTextList calling each other down the nesting, while plainText walks lists and maps by itself.
 * The input is left unchanged, except that medianOf sorts the numbers it is given.
 */
#include "core/table/formula_value.h"

#include "core/datetime/civil_time.h"
#include "core/datetime/date_parse.h"
#include "core/datetime/date_template.h"
#include "core/format/decimal_digits.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace qv {

// Clocks of one kind are compared as they stand. Only a mixed pair goes through instantOf, since a
// local clock and a UTC clock have no common scale before that.
int compareDateTimes(const FormulaDateTime &a, const FormulaDateTime &b)
{
    const std::int64_t x = a.utc == b.utc ? a.micros : instantOf(a.micros, a.utc);
    const std::int64_t y = a.utc == b.utc ? b.micros : instantOf(b.micros, b.utc);
    return x < y ? -1 : (x > y ? 1 : 0);
}

FormulaValue FormulaValue::list(FormulaList items)
{
    return sharedList(std::make_shared<const FormulaList>(std::move(items)));
}

FormulaValue FormulaValue::sharedList(std::shared_ptr<const FormulaList> items)
{
    // A null pointer becomes an empty list, because asList() dereferences the pointer without a
    // test.
    if (!items)
        items = std::make_shared<const FormulaList>();
    // The index has to be the place of the type in Storage and of its name in Kind: kind() is a
    // plain cast of the variant's index.
    return FormulaValue(Storage(std::in_place_index<6>, std::move(items)));
}

FormulaValue FormulaValue::map(FormulaMapEntries entries)
{
    return FormulaValue(Storage(std::in_place_index<7>, std::make_shared<const FormulaMapEntries>(std::move(entries))));
}

namespace {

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
    // ICU's root locale keeps the result independent of the machine's language. The upper-case
    // text can be longer than the source ("ß" becomes "SS"), so the length is read from the
    // result.
    icu::UnicodeString u(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    u.toUpper(icu::Locale::getRoot());
    return QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
}

} // namespace

QString plainNumberText(double v)
{
    const std::string text = decimal::plainNumberText(v);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Every kind has a text here, empty included: a list of the real 1, the text a and an empty value
// gives "[1.0, a, null]". toText differs for empty values, reals, booleans and lists.
QString plainText(const FormulaValue &value)
{
    switch (value.kind()) {
    case FormulaValue::Kind::empty: return QStringLiteral("null");
    case FormulaValue::Kind::boolean: return value.asBoolean() ? QStringLiteral("true") : QStringLiteral("false");
    case FormulaValue::Kind::integer: return QString::number(value.asInteger());
    case FormulaValue::Kind::real: return plainNumberText(value.asReal());
    case FormulaValue::Kind::text: return value.asText();
    case FormulaValue::Kind::dateTime: {
        const FormulaDateTime &dt = value.asDateTime();
        return civilDateTimeText(microsToCivil(dt.micros, dt.utc), dt.utc);
    }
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

Conversion<QString> FormulaValue::toText() const
{
    switch (kind()) {
    case Kind::empty: return {};
    case Kind::real: {
        QString s = plainNumberText(asReal());
        // A whole real loses its ".0" here: 100.0 gives "100", while 1.5 stays as it is.
        if (s.endsWith(QLatin1String(".0")))
            s.chop(2);
        return {std::move(s), true};
    }
    case Kind::boolean: return {asBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), true};
    // Nested lists come out flat, because an inner list is joined with the same comma: [1, [2, 3],
    // a] gives "1,2,3,a".
    case Kind::list: return {toTextList().join(QLatin1Char(',')), true};
    default: return {plainText(*this), true};
    }
}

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

Conversion<bool> FormulaValue::toBool() const
{
    switch (kind()) {
    // Both zeros are false and NaN is true.
    case Kind::real: return {asReal() != 0 || std::isnan(asReal()), true};
    case Kind::integer: return {asInteger() != 0, true};
    case Kind::boolean: return {asBoolean(), true};
    case Kind::empty: return {};
    case Kind::text: {
        // The comparison ignores case but not spaces: "True" is accepted, " true" fails.
        const QString upper = upperCased(asText());
        if (upper == QLatin1String("TRUE"))
            return {true, true};
        if (upper == QLatin1String("FALSE"))
            return {false, true};
        return Conversion<bool>::failed();
    }
    // Date-times, lists and maps have no truth value.
    default: return Conversion<bool>::failed();
    }
}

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
        // A date read from text is marked as local, whatever the text says.
        return {FormulaDateTime{*micros, false}, true};
    }
    default: return Conversion<FormulaDateTime>::failed();
    }
}

// Items that are empty or fail to convert are left out, so the result can be shorter than the list
// and its positions need not match. Booleans count: [1, empty, true] gives {1, 1}. A value that is
// not a list gives no numbers.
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

bool valuesEqual(const FormulaValue &a, const FormulaValue &b)
{
    using K = FormulaValue::Kind;
    // Numbers are tested before the kinds are compared, or the integer 1 and the real 1.0 would
    // differ by kind.
    if (a.isNumeric() && b.isNumeric()) {
        // Two integers are not compared as doubles, which would make 9007199254740992 and
        // 9007199254740993 equal.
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
    // Two lists built apart are unequal even with equal items; copies of one value share the
    // pointer and are equal.
    case K::list: return a.listPointer() == b.listPointer();
    case K::map: return &a.asMap() == &b.asMap();
    default: return false;
    }
}

std::optional<double> medianOf(std::vector<double> &numbers)
{
    if (numbers.empty())
        return std::nullopt;
    // Total order: -0 before 0, NaN after everything else.
    std::sort(numbers.begin(), numbers.end(), [](double x, double y) {
        // std::sort needs a strict weak order, and a bare `<` breaks it as soon as a NaN is among
        // the numbers. Two NaNs give false both ways and so count as equivalent.
        if (std::isnan(x))
            return false;
        if (std::isnan(y))
            return true;
        if (x == y)
            return std::signbit(x) && !std::signbit(y);
        return x < y;
    });
    // For {1, 2, 3} m is 1 and the answer is 2. For {1, 2, 3, 4} m is 2 and the answer is (2 + 3)
    // / 2 = 2.5. NaNs count as numbers, so {1, NaN} gives NaN.
    const size_t m = numbers.size() / 2;
    if (numbers.size() % 2 == 1)
        return numbers[m];
    return (numbers[m - 1] + numbers[m]) / 2;
}

} // namespace qv
