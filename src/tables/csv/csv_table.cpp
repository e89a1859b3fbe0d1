#include "tables/csv/csv_table.h"

#include "tables/import/import_error.h"
#include "tables/import/input_source_utf8.h"
#include "tables/memory/page_prefault.h"
#include "tables/memory/prefault_ahead.h"

#include <bit>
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

static_assert(std::endian::native == std::endian::little, "the word scans take the lowest byte as the first");

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;

// One high bit per byte of x that is zero, exactly (no false hits from borrows).
inline std::uint64_t zeroBytes(std::uint64_t x)
{
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

inline std::uint64_t load8(const char *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Number of bytes equal to c in [p, end), eight at a time.
std::size_t countByte(const char *p, const char *end, char c)
{
    const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
    std::size_t n = 0;
    for (; end - p >= 8; p += 8)
        n += std::size_t((((zeroBytes(load8(p) ^ pattern) >> 7) * kOnes) >> 56)); // the bytes' 0/1 summed
    for (; p < end; ++p)
        n += *p == c;
    return n;
}

// The first "," or breakChar in [p, end), or end; eight bytes at a time (bytes are little-endian
// in the word, so the lowest hit is the first).
inline const char *findSeparatorOrBreak(const char *p, const char *end, char breakChar)
{
    const std::uint64_t commas = kOnes * std::uint64_t(',');
    const std::uint64_t breaks = kOnes * static_cast<unsigned char>(breakChar);
    for (; end - p >= 8; p += 8) {
        const std::uint64_t v = load8(p);
        const std::uint64_t hits = zeroBytes(v ^ commas) | zeroBytes(v ^ breaks);
        if (hits)
            return p + (__builtin_ctzll(hits) >> 3);
    }
    for (; p < end; ++p)
        if (*p == ',' || *p == breakChar)
            return p;
    return end;
}

[[noreturn]] void lineTooLong(qsizetype row)
{
    throw ImportError(
        QStringLiteral("Line %1 of the CSV file is longer than %2 bytes, which is more than a table can hold.")
            .arg(row + 1)
            .arg(CsvTable::kMaxLineBytes));
}

} // namespace

CsvTable CsvTable::parse(QByteArrayView utf8)
{
    requireUtf8(utf8, "CSV file");
    QByteArray copy(utf8.size(), Qt::Uninitialized);
    prefaultForWriting(copy.data(), std::size_t(utf8.size()));
    if (!utf8.isEmpty())
        std::memcpy(copy.data(), utf8.data(), std::size_t(utf8.size()));
    return parseValid(std::move(copy));
}

CsvTable CsvTable::parseInPlace(QByteArray utf8)
{
    requireUtf8(utf8, "CSV file");
    if (!utf8.isDetached())
        return parse(utf8); // shared: unescape a copy of our own
    return parseValid(std::move(utf8));
}

CsvTable CsvTable::parseValid(QByteArray utf8)
{
    CsvTable t;
    t.m_text = std::move(utf8);
    // Fields are unescaped in place: a field's text never grows, so the write position never
    // passes the read position.
    char *const base = t.m_text.data();
    const char *const end = base + t.m_text.size();
    const char *r = base;
    if (t.m_text.startsWith("\xEF\xBB\xBF"))
        r += 3; // the byte-order mark
    char *w = const_cast<char *>(r);

    const LineEnd le = detectLineEnd(r, end);
    t.m_lineEnd = le == LineEnd::CrLf ? QStringLiteral("\r\n")
        : le == LineEnd::Cr           ? QStringLiteral("\r")
                                      : QStringLiteral("\n");
    const char breakChar = le == LineEnd::Lf ? '\n' : '\r';
    // True when a line end starts at q, which holds breakChar.
    auto lineEndsAt = [le, end](const char *q) { return le != LineEnd::CrLf || (q + 1 < end && q[1] == '\n'); };

    // Sizes up front: every field ends at a separator, a line end or the end of the file, so their
    // count bounds the fields, and growing the arrays would briefly double them.
    {
        const std::size_t separators = countByte(r, end, ',');
        const std::size_t breaks = countByte(r, end, breakChar);
        t.m_fieldEnds.reserve(separators + breaks + 1);
        t.m_rowFields.reserve(breaks + 2);
        t.m_rowText.reserve(breaks + 1);
    }
    // Quoted separators and line ends make the sizes too large: map in only what is filled.
    PrefaultAhead fieldsAhead(t.m_fieldEnds.data(), t.m_fieldEnds.capacity() * sizeof(std::uint32_t));
    PrefaultAhead rowFieldsAhead(t.m_rowFields.data(), t.m_rowFields.capacity() * sizeof(std::uint64_t));
    PrefaultAhead rowTextAhead(t.m_rowText.data(), t.m_rowText.capacity() * sizeof(std::uint64_t));

    const char *rowStart = w;
    bool rowOpen = false;    // a separator was read, so another field follows even at the end
    bool rowStarted = false; // the current row has its text offset
    auto endRow = [&] {
        if (std::size_t(w - rowStart) > kMaxLineBytes)
            lineTooLong(qsizetype(t.m_rowText.size()) - 1);
        t.m_rowFields.push_back(t.m_fieldEnds.size());
        rowStarted = false;
        fieldsAhead.reached(t.m_fieldEnds.size() * sizeof(std::uint32_t));
        rowFieldsAhead.reached(t.m_rowFields.size() * sizeof(std::uint64_t));
        rowTextAhead.reached(t.m_rowText.size() * sizeof(std::uint64_t));
    };
    while (true) {
        if (r >= end) {
            if (rowOpen) {
                t.m_fieldEnds.push_back(std::uint32_t(w - rowStart) | NullBit);
                endRow();
            }
            break;
        }
        if (!rowStarted) {
            rowStart = w;
            t.m_rowText.push_back(std::uint64_t(w - base));
            rowStarted = true;
        }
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
        const char *q = r;
        while (true) {
            q = findSeparatorOrBreak(q, end, breakChar);
            if (q >= end || *q == ',' || lineEndsAt(q))
                break;
            ++q; // a "\r" without "\n" in a "\r\n" file is text
        }
        const qsizetype n = q - fieldText;
        if (w != fieldText && n)
            std::memmove(w, fieldText, std::size_t(n));
        w += n;
        r = q;
        // Lengths past 32 bits wrap here, but such a row fails at its end before it is read.
        t.m_fieldEnds.push_back(std::uint32_t(w - rowStart) | (!quoted && n == 0 ? NullBit : 0));
        if (r >= end) {
            endRow();
            break;
        }
        if (*r == ',') {
            ++r;
            rowOpen = true;
            continue;
        }
        r += le == LineEnd::CrLf ? 2 : 1;
        rowOpen = false;
        endRow();
    }
    // No squeeze: separators and quotes are a small part of the text, and copying the buffer to
    // give them back costs more than keeping them.
    t.m_text.truncate(w - base);
    return t;
}

} // namespace qv
