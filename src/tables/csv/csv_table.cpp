#include "tables/csv/csv_table.h"

#include "tables/import/import_error.h"
#include "tables/import/row_conversion.h"
#include "tables/import/input_source_utf8.h"
#include "tables/memory/page_prefault.h"
#include "tables/memory/page_release.h"
#include "tables/memory/prefault_ahead.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>

namespace qv {

namespace {

enum class LineEnd { CrLf, Cr, Lf };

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

// The first byte in [p, end) that is `a` or `b`, or end; eight bytes at a time (bytes are
// little-endian in the word, so the lowest hit is the first).
inline const char *findEither(const char *p, const char *end, char a, char b)
{
    const std::uint64_t as = kOnes * static_cast<unsigned char>(a);
    const std::uint64_t bs = kOnes * static_cast<unsigned char>(b);
    for (; end - p >= 8; p += 8) {
        const std::uint64_t v = load8(p);
        const std::uint64_t hits = zeroBytes(v ^ as) | zeroBytes(v ^ bs);
        if (hits)
            return p + (__builtin_ctzll(hits) >> 3);
    }
    for (; p < end; ++p)
        if (*p == a || *p == b)
            return p;
    return end;
}

inline const char *findSeparatorOrBreak(const char *p, const char *end, char breakChar)
{
    return findEither(p, end, ',', breakChar);
}

inline const char *findQuoteOrBreak(const char *p, const char *end, char breakChar)
{
    return findEither(p, end, '"', breakChar);
}

inline const char *findComma(const char *p, const char *end)
{
    return findEither(p, end, ',', ',');
}

// The first byte in [p, end) that is a separator or a line-end character, or end.
inline const char *findSeparatorOrLineEnd(const char *p, const char *end)
{
    const std::uint64_t commas = kOnes * static_cast<unsigned char>(',');
    const std::uint64_t returns = kOnes * static_cast<unsigned char>('\r');
    const std::uint64_t feeds = kOnes * static_cast<unsigned char>('\n');
    for (; end - p >= 8; p += 8) {
        const std::uint64_t v = load8(p);
        const std::uint64_t hits = zeroBytes(v ^ commas) | zeroBytes(v ^ returns) | zeroBytes(v ^ feeds);
        if (hits)
            return p + (__builtin_ctzll(hits) >> 3);
    }
    for (; p < end; ++p)
        if (*p == ',' || *p == '\r' || *p == '\n')
            return p;
    return end;
}

// The first line end outside a quoted field, scanning with the same quoting rules as the parser:
// a field that starts with a double quote runs to its closing quote (a doubled one stands for one),
// any other text to the next separator or line end. Passes over text a word at a time, so a file
// without a line end costs no more than reading it.
LineEnd detectLineEnd(const char *p, const char *end)
{
    bool fieldStart = true;
    while (p < end) {
        if (fieldStart && *p == '"') {
            ++p;
            while (p < end) {
                const char *q = static_cast<const char *>(std::memchr(p, '"', std::size_t(end - p)));
                if (!q)
                    return LineEnd::CrLf; // the quoted field runs to the end of the file
                if (q + 1 < end && q[1] == '"') {
                    p = q + 2;
                    continue;
                }
                p = q + 1;
                break;
            }
        }
        fieldStart = false;
        p = findSeparatorOrLineEnd(p, end);
        if (p >= end)
            break;
        if (*p == ',') {
            fieldStart = true;
            ++p;
        } else if (*p == '\r') {
            return (p + 1 < end && p[1] == '\n') ? LineEnd::CrLf : LineEnd::Cr;
        } else {
            return LineEnd::Lf;
        }
    }
    return LineEnd::CrLf;
}

// The line a row starts on: one more than the line ends before it, quoted ones included.
qsizetype lineOf(const char *first, const char *rowStart, char breakChar, bool crlf)
{
    if (!crlf)
        return qsizetype(countByte(first, rowStart, breakChar)) + 1;
    qsizetype lines = 1;
    const char *p = first;
    while ((p = static_cast<const char *>(std::memchr(p, '\r', std::size_t(rowStart - p))))) {
        if (p + 1 < rowStart && p[1] == '\n')
            ++lines;
        ++p;
    }
    return lines;
}

[[noreturn]] void lineTooLong(qsizetype line)
{
    throw ImportError(
        QStringLiteral("Line %1 of the CSV file is longer than %2 bytes, which is more than a table can hold.")
            .arg(line)
            .arg(CsvTable::maxLineBytes()));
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

namespace {

// How the file's lines end, for the row parser.
struct LineBreaks {
    LineEnd le;
    char breakChar;
    const char *end;
    const char *first;    // where the first row starts
    std::size_t maxBytes; // of a row's text
    // True when a line end starts at q, which holds breakChar.
    bool endsAt(const char *q) const { return le != LineEnd::CrLf || (q + 1 < end && q[1] == '\n'); }
    std::size_t bytes() const { return le == LineEnd::CrLf ? 2 : 1; }
    [[noreturn]] void tooLong(const char *rowStart) const
    {
        lineTooLong(lineOf(first, rowStart, breakChar, le == LineEnd::CrLf));
    }
};

// Parses the row that starts at r, unescaping its fields in place from r on (a field's text never
// grows, so the write position never passes the read position), and appends its field ends. Gives
// the position after the row's line end.
char *parseQuotedRow(char *r, const LineBreaks &lines, std::vector<std::uint32_t> &ends, std::uint32_t nullBit)
{
    const char *const end = lines.end;
    char *const rowStart = r;
    char *w = r;
    while (true) {
        bool quoted = false;
        if (r < end && *r == '"') {
            quoted = true;
            ++r;
            while (r < end) {
                char *q = static_cast<char *>(std::memchr(r, '"', std::size_t(end - r)));
                if (!q)
                    q = const_cast<char *>(end);
                if (std::size_t(q - rowStart) > lines.maxBytes)
                    lines.tooLong(rowStart);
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
        char *const fieldText = r;
        const char *q = r;
        while (true) {
            q = findSeparatorOrBreak(q, end, lines.breakChar);
            if (q >= end || *q == ',' || lines.endsAt(q))
                break;
            ++q; // a "\r" without "\n" in a "\r\n" file is text
        }
        // A line past the limit fails before its fields are kept.
        if (std::size_t(q - rowStart) > lines.maxBytes)
            lines.tooLong(rowStart);
        const qsizetype n = q - fieldText;
        if (w != fieldText && n)
            std::memmove(w, fieldText, std::size_t(n));
        w += n;
        r = const_cast<char *>(q);
        ends.push_back(std::uint32_t(w - rowStart) | (!quoted && n == 0 ? nullBit : 0));
        if (r >= end)
            break;
        if (*r == ',') {
            ++r;
            if (r >= end) { // a separator at the very end: one more, empty field
                ends.push_back(std::uint32_t(w - rowStart) | nullBit);
                break;
            }
            continue;
        }
        r += lines.bytes();
        break;
    }
    return r;
}

} // namespace

CsvTable CsvTable::parseValid(QByteArray utf8)
{
    CsvTable t;
    t.m_text = std::move(utf8);
    char *const base = t.m_text.data();
    const char *const end = base + t.m_text.size();
    char *r = base;
    if (t.m_text.startsWith("\xEF\xBB\xBF"))
        r += 3; // the byte-order mark

    const LineEnd le = detectLineEnd(r, end);
    t.m_lineEnd = le == LineEnd::CrLf ? QStringLiteral("\r\n")
        : le == LineEnd::Cr           ? QStringLiteral("\r")
                                      : QStringLiteral("\n");
    const LineBreaks lines{le, le == LineEnd::Lf ? '\n' : '\r', end, r, maxLineBytes()};
    t.m_lineEndBytes = std::uint8_t(lines.bytes());

    if (t.splitPlainRows(r, lines.breakChar, lines.bytes()))
        return t;

    // Sizes up front: every row but the last ends at a line break, so their count bounds the rows,
    // and growing the array would briefly double it. Quoted line breaks make the size too large:
    // only what is filled is mapped in.
    const bool narrow = std::uint64_t(end - base) <= std::numeric_limits<std::uint32_t>::max();
    const std::size_t rowsAtMost = countByte(r, end, lines.breakChar) + 1;
    if (narrow)
        t.m_rowStart32.reserve(rowsAtMost);
    else
        t.m_rowStart64.reserve(rowsAtMost);
    PrefaultAhead rowsAhead(narrow ? static_cast<void *>(t.m_rowStart32.data()) : t.m_rowStart64.data(),
                            narrow ? rowsAtMost * 4 : rowsAtMost * 8);
    qsizetype row = 0;
    while (r < end) {
        if (narrow)
            t.m_rowStart32.push_back(std::uint32_t(r - base));
        else
            t.m_rowStart64.push_back(std::uint64_t(r - base));
        rowsAhead.reached(std::size_t(row + 1) * (narrow ? 4 : 8));
        // A row without a quote runs to its first line end and is split when read.
        const char *q = r;
        while (true) {
            q = findQuoteOrBreak(q, end, lines.breakChar);
            if (q >= end || *q == '"' || lines.endsAt(q))
                break;
            ++q;
        }
        if (q < end && *q == '"') {
            if (t.m_fieldEnds.capacity() == 0) {
                // Sized once, as the row offsets are: the fields of the rest end at its separators
                // and line breaks. What stays unfilled is never mapped in.
                t.m_fieldEnds.reserve(countByte(r, end, ',') + (rowsAtMost - std::size_t(row)) + 1);
                t.m_quotedFields.reserve(rowsAtMost - std::size_t(row) + 1);
            }
            if (t.m_quotedBits.size() <= std::size_t(row) >> 6)
                t.m_quotedBits.resize((std::size_t(row) >> 6) + 1, 0);
            t.m_quotedBits[std::size_t(row) >> 6] |= std::uint64_t(1) << (row & 63);
            r = parseQuotedRow(r, lines, t.m_fieldEnds, NullBit);
            t.m_quotedFields.push_back(t.m_fieldEnds.size());
            ++row;
            continue;
        }
        if (std::size_t(q - r) > lines.maxBytes)
            lines.tooLong(r);
        t.m_lastRowEnd = std::uint64_t(q - base);
        r = const_cast<char *>(q >= end ? end : q + lines.bytes());
        ++row;
    }
    t.m_rowCount = row;
    if (!t.m_quotedBits.empty()) {
        t.m_quotedBits.resize((std::size_t(t.m_rowCount) + 63) / 64, 0);
        t.m_quotedRank.resize(t.m_quotedBits.size());
        std::uint32_t before = 0;
        for (std::size_t w = 0; w < t.m_quotedBits.size(); ++w) {
            t.m_quotedRank[w] = before;
            before += std::uint32_t(std::popcount(t.m_quotedBits[w]));
        }
    }
    return t;
}

std::size_t &CsvTable::maxLineBytes()
{
    static std::size_t bytes = kMaxLineBytes;
    return bytes;
}

std::size_t &CsvTable::plainSplitBytes()
{
    static std::size_t bytes = std::size_t(64) << 20;
    return bytes;
}

bool CsvTable::splitPlainRows(const char *first, char breakChar, std::size_t lineEndBytes)
{
    // Without a double quote every line end ends a row, and where a row starts depends on nothing
    // before it: stretches of the file are split on several threads at once, each taking the line
    // ends that start within it. Worth it for large files only; any quote sends the file through the
    // parser that follows the quoting.
    const char *const base = m_text.constData();
    const char *const end = base + m_text.size();
    const std::size_t total = std::size_t(end - first);
    if (total < plainSplitBytes() || total < 64)
        return false;
    const bool crlf = lineEndBytes == 2;
    constexpr std::size_t kPieces = 64;
    const auto pieceBegin = [&](std::size_t k) { return first + total * k / kPieces; };
    // Calls f(p) for every line end that starts in piece k, at p.
    const auto eachLineEnd = [&](std::size_t k, auto &&f) {
        const char *p = pieceBegin(k);
        const char *const stop = pieceBegin(k + 1);
        while ((p = static_cast<const char *>(std::memchr(p, breakChar, std::size_t(stop - p))))) {
            if (!crlf || (p + 1 < end && p[1] == '\n'))
                f(p);
            if (++p >= stop)
                break;
        }
    };
    std::vector<std::size_t> counts(kPieces + 1, 0);
    std::atomic<bool> quoted{false};
    forEachSideBySide(kPieces, [&](std::size_t k) {
        const char *const from = pieceBegin(k);
        if (std::memchr(from, '"', std::size_t(pieceBegin(k + 1) - from))) {
            quoted.store(true, std::memory_order_relaxed);
            return;
        }
        std::size_t n = 0;
        eachLineEnd(k, [&n](const char *) { ++n; });
        counts[k + 1] = n;
    });
    if (quoted.load())
        return false;
    std::partial_sum(counts.begin(), counts.end(), counts.begin());
    const bool endsWithLineEnd = total >= lineEndBytes && end[-1] == (crlf ? '\n' : breakChar)
        && (!crlf || end[-2] == '\r');
    // Every line end starts a row but a final one.
    const std::size_t rows = 1 + counts[kPieces] - (endsWithLineEnd ? 1 : 0);
    m_lastRowEnd = std::uint64_t(end - base) - (endsWithLineEnd ? lineEndBytes : 0);
    const auto fill = [&](auto &starts) {
        starts.resize(rows);
        starts[0] = std::uint64_t(first - base);
        forEachSideBySide(kPieces, [&](std::size_t k) {
            std::size_t at = 1 + counts[k];
            eachLineEnd(k, [&](const char *p) {
                if (p + lineEndBytes < end)
                    starts[at++] = std::uint64_t(p + lineEndBytes - base);
            });
        });
    };
    if (std::uint64_t(end - base) <= std::numeric_limits<std::uint32_t>::max())
        fill(m_rowStart32);
    else
        fill(m_rowStart64);
    m_rowCount = qsizetype(rows);
    for (qsizetype row = 0; row < m_rowCount; ++row) {
        const std::uint64_t rowEnd = row + 1 < m_rowCount ? rowStart(row + 1) - lineEndBytes : m_lastRowEnd;
        if (rowEnd - rowStart(row) > maxLineBytes())
            lineTooLong(row + 1); // without quotes every line is a row
    }
    return true;
}

std::size_t CsvTable::quotedIndex(qsizetype row) const
{
    const std::size_t w = std::size_t(row) >> 6;
    const std::uint64_t below = (std::uint64_t(1) << (row & 63)) - 1;
    return m_quotedRank[w] + std::size_t(std::popcount(m_quotedBits[w] & below));
}

qsizetype CsvTable::rowLength(qsizetype row) const
{
    if (quotedRow(row)) {
        const std::size_t i = quotedIndex(row);
        return qsizetype(m_quotedFields[i + 1] - m_quotedFields[i]);
    }
    const QUtf8StringView text = plainRow(row);
    return qsizetype(countByte(text.data(), text.data() + text.size(), ',')) + 1;
}

CsvTable::Field CsvTable::field(qsizetype row, qsizetype column) const
{
    if (column < 0 || row < 0 || row >= m_rowCount)
        return std::nullopt;
    if (quotedRow(row)) {
        const std::size_t i = quotedIndex(row);
        if (column >= qsizetype(m_quotedFields[i + 1] - m_quotedFields[i]))
            return std::nullopt;
        const std::uint64_t k = m_quotedFields[i] + std::uint64_t(column);
        const std::uint32_t e = m_fieldEnds[k];
        if (e & NullBit)
            return std::nullopt;
        const std::uint32_t start = column == 0 ? 0 : (m_fieldEnds[k - 1] & ~NullBit);
        return QUtf8StringView(m_text.constData() + rowStart(row) + start, qsizetype(e - start));
    }
    const QUtf8StringView text = plainRow(row);
    const char *p = text.data();
    const char *const end = p + text.size();
    for (qsizetype c = 0; c < column; ++c) {
        p = findComma(p, end);
        if (p >= end)
            return std::nullopt;
        ++p;
    }
    const char *const e = findComma(p, end);
    if (e == p)
        return std::nullopt;
    return QUtf8StringView(p, qsizetype(e - p));
}

void CsvTable::fields(qsizetype row, std::vector<Field> &out, qsizetype limit) const
{
    out.clear();
    if (limit <= 0)
        return;
    if (quotedRow(row)) {
        const std::size_t i = quotedIndex(row);
        const char *const text = m_text.constData() + rowStart(row);
        std::uint32_t start = 0;
        const std::uint64_t last = std::min(m_quotedFields[i + 1], m_quotedFields[i] + std::uint64_t(limit));
        for (std::uint64_t k = m_quotedFields[i]; k < last; ++k) {
            const std::uint32_t e = m_fieldEnds[k];
            if (e & NullBit)
                out.emplace_back(std::nullopt);
            else
                out.emplace_back(QUtf8StringView(text + start, qsizetype(e - start)));
            start = e & ~NullBit;
        }
        return;
    }
    const QUtf8StringView text = plainRow(row);
    const char *p = text.data();
    const char *const end = p + text.size();
    while (true) {
        const char *const e = findComma(p, end);
        if (e == p)
            out.emplace_back(std::nullopt);
        else
            out.emplace_back(QUtf8StringView(p, qsizetype(e - p)));
        if (e >= end || qsizetype(out.size()) == limit)
            return;
        p = e + 1;
    }
}

std::size_t CsvTable::rowBytes(qsizetype begin, qsizetype end) const
{
    if (begin >= end || begin >= m_rowCount)
        return 0;
    const std::uint64_t to = end < m_rowCount ? rowStart(end) : std::uint64_t(m_text.size());
    return std::size_t(to - rowStart(begin));
}

void CsvTable::releaseRows(qsizetype begin, qsizetype end)
{
    if (begin >= end || begin >= m_rowCount)
        return;
    releasePages(m_text.data() + rowStart(begin), rowBytes(begin, end));
    // The rows' offsets too, but the first: the row before it, in a range that may convert later,
    // ends where it starts.
    end = std::min(end, m_rowCount);
    if (end - begin > 1) {
        if (m_rowStart32.empty())
            releasePages(m_rowStart64.data() + begin + 1, std::size_t(end - begin - 1) * sizeof(std::uint64_t));
        else
            releasePages(m_rowStart32.data() + begin + 1, std::size_t(end - begin - 1) * sizeof(std::uint32_t));
    }
}

} // namespace qv
