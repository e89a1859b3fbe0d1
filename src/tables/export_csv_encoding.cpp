/*
 * Builds CSV content in a growing byte array: rows are joined by line breaks, cells by commas, and
 * each cell is quoted if necessary and appended as UTF-8. The field and text functions only
 * append, so callers can also use them to build a file piece by piece.
 */
#include "tables/export_csv_encoding.h"

#include <algorithm>

namespace qv {

// Grows the array to the worst case of three bytes per code unit, writes through a raw pointer and
// cuts off the rest. A surrogate pair takes four bytes of the six reserved for it.
void appendUtf8(QByteArray &out, QStringView text)
{
    const qsizetype n = text.size();
    const qsizetype start = out.size();
    // At least doubling the capacity keeps many short appends from reallocating each time.
    if (out.capacity() < start + 3 * n)
        out.reserve(std::max(out.capacity() * 2, start + 3 * n));
    out.resize(start + 3 * n);
    char *p = out.data() + start;
    const char16_t *s = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            *p++ = char(c);
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
            ++i;
            *p++ = char(0xF0 | (cp >> 18));
            *p++ = char(0x80 | ((cp >> 12) & 0x3F));
            *p++ = char(0x80 | ((cp >> 6) & 0x3F));
            *p++ = char(0x80 | (cp & 0x3F));
        } else {
            const char16_t u = (c >= 0xD800 && c < 0xE000) ? char16_t(0xFFFD) : c;
            *p++ = char(0xE0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
        }
    }
    out.truncate(p - out.data());
}

void appendCsvField(QByteArray &out, QStringView field)
{
    bool quote = false;
    for (QChar c : field) {
        const char16_t u = c.unicode();
        if (u == u',' || u == u'"' || u == u'\r' || u == u'\n') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        appendUtf8(out, field);
        return;
    }
    out += '"';
    qsizetype from = 0;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == u'"') {
            // The slice ends with the quote itself and a second one follows, so a"b becomes
            // "a""b".
            appendUtf8(out, field.mid(from, i + 1 - from));
            out += '"';
            from = i + 1;
        }
    }
    appendUtf8(out, field.mid(from));
    out += '"';
}

// Line breaks go between rows only, so the content ends without one and no rows give an empty
// array.
QByteArray encodeCsvBytes(const std::vector<std::vector<FormulaValue>> &rows)
{
    QByteArray out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r > 0)
            out += "\r\n";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (c > 0)
                out += ',';
            appendCsvField(out, plainText(rows[r][c]));
        }
    }
    return out;
}

} // namespace qv
