#include "tables/csv_table.h"

#include "tables/csv_prefault.h"
#include "tables/import_error.h"
#include "tables/input_source_utf8.h"

#include <cstring>

namespace qv {

namespace {

enum class LineEnd { CrLf, Cr, Lf };

// The first line end outside a quoted field, scanning with the same quoting rules as the parser.
LineEnd detectLineEnd(const char *p, const char *end)
{
    bool fieldStart = true;
    while (p < end) {
        const char c = *p;
        if (fieldStart && c == '"') {
            ++p;
            while (p < end) {
                if (*p == '"') {
                    if (p + 1 < end && p[1] == '"') {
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
        if (c == ',') {
            fieldStart = true;
        } else if (c == '\r') {
            return (p + 1 < end && p[1] == '\n') ? LineEnd::CrLf : LineEnd::Cr;
        } else if (c == '\n') {
            return LineEnd::Lf;
        }
        ++p;
    }
    return LineEnd::CrLf;
}

[[noreturn]] void lineTooLong(qsizetype row)
{
    throw ImportError(QStringLiteral("Line %1 of the CSV file is longer than %2 bytes, which is more than a table can hold.")
                          .arg(row + 1)
                          .arg(CsvTable::kMaxLineBytes));
}

} // namespace

CsvTable CsvTable::parse(QByteArray utf8)
{
    requireUtf8(utf8, "CSV file");
    CsvTable t;
    if (utf8.isDetached()) {
        t.m_text = std::move(utf8);
    } else {
        // The caller keeps its bytes: unescape a copy of our own.
        t.m_text = QByteArray(utf8.size(), Qt::Uninitialized);
        prefaultForWriting(t.m_text.data(), std::size_t(utf8.size()));
        std::memcpy(t.m_text.data(), utf8.constData(), std::size_t(utf8.size()));
    }
    // Fields are unescaped in place: a field's text never grows, so the write position never
    // passes the read position.
    char *const base = t.m_text.data();
    const char *const end = base + t.m_text.size();
    const char *r = base;
    if (t.m_text.startsWith("\xEF\xBB\xBF"))
        r += 3; // the byte-order mark
    char *w = const_cast<char *>(r);

    const LineEnd le = detectLineEnd(r, end);
    t.m_lineEnd = le == LineEnd::CrLf ? QStringLiteral("\r\n") : le == LineEnd::Cr ? QStringLiteral("\r") : QStringLiteral("\n");
    // Length of the line end starting at q, 0 when none starts there.
    auto lineEndAt = [le, end](const char *q) -> int {
        switch (le) {
        case LineEnd::Lf:
            return *q == '\n' ? 1 : 0;
        case LineEnd::Cr:
            return *q == '\r' ? 1 : 0;
        case LineEnd::CrLf:
            return (*q == '\r' && q + 1 < end && q[1] == '\n') ? 2 : 0;
        }
        return 0;
    };
    const char breakChar = le == LineEnd::Lf ? '\n' : '\r';

    // Exact-enough sizes up front: every field ends at a separator, a line end or the end of the
    // file, so their count bounds the fields, and growing the arrays would briefly double them.
    {
        std::size_t separators = 0, breaks = 0;
        for (const char *p = r; p < end; ++p) {
            separators += *p == ',';
            breaks += *p == breakChar;
        }
        t.m_fieldEnds.reserve(separators + breaks + 1);
        t.m_rowFields.reserve(breaks + 2);
        t.m_rowText.reserve(breaks + 1);
        prefaultForWriting(t.m_fieldEnds.data(), t.m_fieldEnds.capacity() * sizeof(std::uint32_t));
        prefaultForWriting(t.m_rowFields.data(), t.m_rowFields.capacity() * sizeof(std::uint64_t));
        prefaultForWriting(t.m_rowText.data(), t.m_rowText.capacity() * sizeof(std::uint64_t));
    }

    const char *rowStart = w;
    bool rowOpen = false; // a separator was read, so another field follows even at the end
    auto endField = [&](bool none) {
        const std::size_t length = std::size_t(w - rowStart);
        if (length > kMaxLineBytes)
            lineTooLong(qsizetype(t.m_rowText.size()));
        t.m_fieldEnds.push_back(std::uint32_t(length) | (none ? NullBit : 0));
    };
    auto startRowIfNeeded = [&](bool &started) {
        if (!started) {
            rowStart = w;
            t.m_rowText.push_back(std::uint64_t(w - base));
            started = true;
        }
    };
    bool rowStarted = false;
    while (true) {
        if (r >= end) {
            if (rowOpen) {
                endField(true);
                t.m_rowFields.push_back(t.m_fieldEnds.size());
            }
            break;
        }
        startRowIfNeeded(rowStarted);
        bool quoted = false;
        if (*r == '"') {
            quoted = true;
            ++r;
            while (r < end) {
                const char *q = static_cast<const char *>(std::memchr(r, '"', std::size_t(end - r)));
                if (!q)
                    q = end;
                const qsizetype n = q - r;
                if (w != r)
                    std::memmove(w, r, std::size_t(n));
                w += n;
                r = q;
                if (r >= end)
                    break;
                if (r + 1 < end && r[1] == '"') {
                    *w++ = '"';
                    r += 2;
                    continue;
                }
                ++r; // the closing quote
                break;
            }
        }
        // Unquoted text, or what follows a closing quote, up to a separator or a line end.
        const char *const fieldText = r;
        if (w == r) {
            while (r < end && *r != ',' && !(*r == breakChar && lineEndAt(r)))
                ++r;
            w += r - fieldText;
        } else {
            while (r < end && *r != ',' && !(*r == breakChar && lineEndAt(r)))
                *w++ = *r++;
        }
        endField(!quoted && r == fieldText);
        if (r >= end) {
            t.m_rowFields.push_back(t.m_fieldEnds.size());
            break;
        }
        if (*r == ',') {
            ++r;
            rowOpen = true;
            continue;
        }
        r += lineEndAt(r);
        rowOpen = false;
        rowStarted = false;
        t.m_rowFields.push_back(t.m_fieldEnds.size());
    }
    // No squeeze: separators and quotes are a small part of the text, and copying the buffer to
    // give them back costs more than keeping them.
    t.m_text.truncate(w - base);
    return t;
}

} // namespace qv
