/*
 * Builds JSON text in a byte array: strings are escaped and encoded as UTF-8, numbers written as
 * digits. Values with no JSON form of their own become strings of their plain text.
 */
#include "tables/export/export_json_encoding.h"

#include "tables/export/export_csv_encoding.h"
#include "tables/export/utf8_encoder.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace qv {

void appendJsonString(QByteArray &out, QStringView text)
{
    out += '"';
    appendJsonEscaped(out, text);
    out += '"';
}

void appendJsonEscaped(QByteArray &out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    qsizetype from = 0;
    const char16_t *s = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips four units at a time while none needs an escape; the bound keeps the test inside
        // the text. The skip may end exactly at the end, hence the check before s[i] is read.
        while (text.size() - i >= 4 && !jsonEscapeAmong4(s + i))
            i += 4;
        if (i >= text.size())
            break;
        const char16_t c = s[i];
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        // The clean run before the character goes out in one piece, and `from` moves past the
        // character, which its escape replaces.
        appendUtf8(out, text.mid(from, i - from));
        from = i + 1;
        switch (c) {
        case u'"': out += "\\\""; break;
        case u'\\': out += "\\\\"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        default: {
            const char esc[] = {'\\', 'u', '0', '0', hex[(c >> 4) & 0xF], hex[c & 0xF]};
            out.append(esc, 6);
        }
        }
    }
    appendUtf8(out, text.mid(from));
}

bool appendJsonValue(QByteArray &out, const FormulaValue &value)
{
    switch (value.kind()) {
    case FormulaValue::Kind::empty: out += "null"; return true;
    case FormulaValue::Kind::boolean: out += value.asBoolean() ? "true" : "false"; return true;
    case FormulaValue::Kind::integer: out += QByteArray::number(qlonglong(value.asInteger())); return true;
    case FormulaValue::Kind::real: {
        const double v = value.asReal();
        if (!std::isfinite(v))
            return false;
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        const std::string_view digits(buf, std::size_t(r.ptr - buf));
        out.append(digits.data(), qsizetype(digits.size()));
        // 2.0 is written by to_chars as "2" and needs the ".0" to read back as a real.
        if (digits.find_first_of(".e") == std::string_view::npos)
            out += ".0";
        return true;
    }
    case FormulaValue::Kind::text: appendJsonString(out, value.asText()); return true;
    default: appendJsonString(out, plainText(value)); return true;
    }
}

QByteArray encodeJsonBytes(const QString &text)
{
    QByteArray out;
    appendUtf8(out, text);
    return out;
}

} // namespace qv
