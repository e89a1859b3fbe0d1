#include "tables/csv_table.h"

#include "tables/input_source_utf8.h"

#include <cstring>

namespace qv {

namespace {

enum class LineEnd { CrLf, Cr, Lf };

// The first line end outside a quoted field, scanning with the same quoting rules as the parser.
LineEnd detectLineEnd(const QChar *p, const QChar *end)
{
    bool fieldStart = true;
    while (p < end) {
        const char16_t c = p->unicode();
        if (fieldStart && c == u'"') {
            ++p;
            while (p < end) {
                if (p->unicode() == u'"') {
                    if (p + 1 < end && p[1].unicode() == u'"') {
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                ++p;
            }
            fieldStart = false;
            continue;
        }
        fieldStart = false;
        if (c == u',') {
            fieldStart = true;
        } else if (c == u'\r') {
            return (p + 1 < end && p[1].unicode() == u'\n') ? LineEnd::CrLf : LineEnd::Cr;
        } else if (c == u'\n') {
            return LineEnd::Lf;
        }
        ++p;
    }
    return LineEnd::CrLf;
}

} // namespace

CsvTable CsvTable::parse(QByteArrayView utf8)
{
    requireUtf8(utf8, "CSV file");
    return parseText(QString::fromUtf8(utf8));
}

CsvTable CsvTable::parseText(QString text)
{
    CsvTable t;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    t.m_text = std::move(text);
    // Fields are unescaped in place: a field's text never grows, so the write position never
    // passes the read position.
    QChar *const base = t.m_text.data();
    const QChar *r = base;
    const QChar *const end = base + t.m_text.size();
    QChar *w = base;

    const LineEnd le = detectLineEnd(r, end);
    t.m_lineEnd = le == LineEnd::CrLf ? QStringLiteral("\r\n") : le == LineEnd::Cr ? QStringLiteral("\r") : QStringLiteral("\n");
    // Length of the line end starting at q, 0 when none starts there.
    auto lineEndAt = [le, end](const QChar *q) -> int {
        const char16_t c = q->unicode();
        switch (le) {
        case LineEnd::Lf:
            return c == u'\n' ? 1 : 0;
        case LineEnd::Cr:
            return c == u'\r' ? 1 : 0;
        case LineEnd::CrLf:
            return (c == u'\r' && q + 1 < end && q[1].unicode() == u'\n') ? 2 : 0;
        }
        return 0;
    };
    const char16_t breakChar = le == LineEnd::Lf ? u'\n' : u'\r';

    t.m_fieldEnds.reserve(size_t(t.m_text.size() / 8) + 1);
    bool rowOpen = false; // a separator was read, so another field follows even at the end
    while (true) {
        if (r >= end) {
            if (rowOpen) {
                t.m_fieldEnds.push_back(std::uint64_t(w - base) | NullBit);
                t.m_rowStarts.push_back(t.m_fieldEnds.size());
            }
            break;
        }
        bool quoted = false;
        if (r->unicode() == u'"') {
            quoted = true;
            ++r;
            while (r < end) {
                const QChar *q = r;
                while (q < end && q->unicode() != u'"')
                    ++q;
                const qsizetype n = q - r;
                if (w != r)
                    std::memmove(static_cast<void *>(w), r, size_t(n) * sizeof(QChar));
                w += n;
                r = q;
                if (r >= end)
                    break;
                if (r + 1 < end && r[1].unicode() == u'"') {
                    *w++ = u'"';
                    r += 2;
                    continue;
                }
                ++r; // the closing quote
                break;
            }
        }
        // Unquoted text, or what follows a closing quote, up to a separator or a line end.
        const QChar *q = r;
        while (q < end) {
            const char16_t c = q->unicode();
            if (c == u',' || (c == breakChar && lineEndAt(q)))
                break;
            ++q;
        }
        const qsizetype n = q - r;
        if (n) {
            if (w != r)
                std::memmove(static_cast<void *>(w), r, size_t(n) * sizeof(QChar));
            w += n;
        }
        r = q;
        const bool empty = !quoted && n == 0;
        t.m_fieldEnds.push_back(std::uint64_t(w - base) | (empty ? NullBit : 0));
        if (r >= end) {
            t.m_rowStarts.push_back(t.m_fieldEnds.size());
            break;
        }
        if (r->unicode() == u',') {
            ++r;
            rowOpen = true;
            continue;
        }
        r += lineEndAt(r);
        rowOpen = false;
        t.m_rowStarts.push_back(t.m_fieldEnds.size());
    }
    // No squeeze: separators and quotes are a small part of the text, and copying the buffer to
    // give them back costs more than keeping them.
    t.m_text.truncate(w - base);
    return t;
}

std::optional<QStringView> CsvTable::field(qsizetype row, qsizetype column) const
{
    if (column < 0 || column >= rowLength(row))
        return std::nullopt;
    const size_t i = size_t(m_rowStarts[row] + column);
    const std::uint64_t e = m_fieldEnds[i];
    if (e & NullBit)
        return std::nullopt;
    const std::uint64_t start = i == 0 ? 0 : (m_fieldEnds[i - 1] & ~NullBit);
    return QStringView(m_text.constData() + start, qsizetype((e & ~NullBit) - start));
}

} // namespace qv
