/*
 * Writes formula values as compact JSON by appending to one output string. The recursive append
 * picks the form by the kind of the value and calls itself for list items and map values, while
 * appendString quotes and escapes texts and keys. Both public functions start from an empty buffer
 * and hand it through the recursion, so nested values need no strings of their own to be joined.
 */
#include "core/formula/json/json_encode.h"

#include <cmath>

namespace qv {

namespace {

void appendString(QString &out, const QString &s)
{
    out += QLatin1Char('"');
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        // The continue in these cases goes on with the next character of the loop; only characters
        // without a short escape reach the code below the switch.
        switch (c) {
        case u'"': out += QLatin1String("\\\""); continue;
        case u'\\': out += QLatin1String("\\\\"); continue;
        case u'\b': out += QLatin1String("\\b"); continue;
        case u'\f': out += QLatin1String("\\f"); continue;
        case u'\n': out += QLatin1String("\\n"); continue;
        case u'\r': out += QLatin1String("\\r"); continue;
        case u'\t': out += QLatin1String("\\t"); continue;
        default: break;
        }
        // True only for a high surrogate directly followed by a low one. A low surrogate seen on
        // its own here is unpaired, because the second half of a pair is skipped together with its
        // first.
        const bool pairedHigh = QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate();
        if (c < 0x20 || (QChar::isSurrogate(c) && !pairedHigh)) {
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
            continue;
        }
        out += QChar(c);
        // Takes the low half along now, or the next round would treat it as a lone surrogate and
        // escape it.
        if (pairedHigh)
            out += s[++i];
    }
    out += QLatin1Char('"');
}

void append(QString &out, const FormulaValue &v)
{
    switch (v.kind()) {
    case FormulaValue::Kind::empty: out += QLatin1String("null"); return;
    case FormulaValue::Kind::boolean: out += v.asBoolean() ? QLatin1String("true") : QLatin1String("false"); return;
    case FormulaValue::Kind::integer: out += QString::number(v.asInteger()); return;
    case FormulaValue::Kind::real:
        out += std::isfinite(v.asReal()) ? plainNumberText(v.asReal()) : QStringLiteral("null");
        return;
    case FormulaValue::Kind::text: appendString(out, v.asText()); return;
    case FormulaValue::Kind::dateTime: appendString(out, plainText(v)); return;
    case FormulaValue::Kind::list: {
        out += QLatin1Char('[');
        // The flag puts a comma before every item but the first, so an empty list comes out as []
        // with no special case.
        bool first = true;
        for (const FormulaValue &item : v.asList()) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            append(out, item);
        }
        out += QLatin1Char(']');
        return;
    }
    case FormulaValue::Kind::map: {
        out += QLatin1Char('{');
        bool first = true;
        for (const auto &[key, item] : v.asMap()) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            // Keys get the same escaping as text values.
            appendString(out, key);
            out += QLatin1Char(':');
            append(out, item);
        }
        out += QLatin1Char('}');
        return;
    }
    }
}

} // namespace

QString encodeJson(const FormulaValue &value)
{
    QString out;
    append(out, value);
    return out;
}

// Gives the same text as encoding a list value of these items, without having to build that list
// first; an empty vector gives [].
QString encodeJsonArray(const std::vector<FormulaValue> &values)
{
    QString out = QStringLiteral("[");
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        append(out, values[i]);
    }
    out += QLatin1Char(']');
    return out;
}

} // namespace qv
