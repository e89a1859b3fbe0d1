/*
 * Turns UTF-16 text and rows of values into UTF-8 CSV bytes, each field passing a quoting check
 * before it is encoded at the end of one growing array.
 */
#include "tables/export/export_csv_encoding.h"

#include "tables/export/utf8_encoder.h"

#include <algorithm>

namespace qv {

void appendUtf8(QByteArray &out, QStringView text)
{
    const qsizetype n = text.size();
    const qsizetype start = out.size();
    // A UTF-16 unit needs at most three bytes (a surrogate pair takes four for two units), so 3 *
    // n suffices. Doubling keeps many small appends cheap, and the unused tail is cut off below.
    if (out.capacity() < start + 3 * n)
        out.reserve(std::max(out.capacity() * 2, start + 3 * n));
    out.resize(start + 3 * n);
    char *p = encodeUtf8(out.data() + start, text.utf16(), n);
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
            // The run includes the quote, and the one added next doubles it: a"b becomes "a""b".
            appendUtf8(out, field.mid(from, i + 1 - from));
            out += '"';
            from = i + 1;
        }
    }
    appendUtf8(out, field.mid(from));
    out += '"';
}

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
