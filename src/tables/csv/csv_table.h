#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUtf8StringView>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace qv {

// The fields of a CSV file, parsed once and kept compactly: the file's own bytes and one 64-bit
// offset per row. A row without a double quote (most rows) is split at its commas when it is read,
// which costs no more than reading it; a row with one is unescaped in place at parse time and
// keeps its fields' ends (32-bit offsets from the row's start, the top bit marking "none", an
// empty unquoted field) beside it. Rows keep the number of fields their line had; they are not
// padded.
//
// Parsing rules: fields are separated by ","; a field that starts with a double quote is quoted
// and a doubled quote inside it stands for one; the line end is the first of "\r\n", "\r" and "\n"
// met outside a quoted field and serves for the whole file ("\r\n" when there is none); a final
// line end makes no row; a leading byte-order mark is dropped. Faulty quoting never fails: the text
// after a closing quote, up to the next separator or line end, joins the field as it stands, and an
// unterminated quoted field runs to the end of the file.
//
// The separators, quotes and line ends are ASCII and no byte of a multi-byte UTF-8 sequence is, so
// splitting the bytes gives the same fields as splitting the decoded text.
class CsvTable {
public:
    CsvTable() = default;

    // Throws ImportError when the bytes are not well-formed UTF-8, or when one line (row) holds more
    // than maxLineBytes() bytes, naming the line it starts on; that is found before the line's fields
    // take any memory. Parses a copy of the bytes.
    static CsvTable parse(QByteArrayView utf8);
    // The same, parsing in the given array itself (no copy) when nothing else shares it.
    static CsvTable parseInPlace(QByteArray utf8);

    // Files of at least this many bytes without a double quote are split into rows on several
    // threads. Tests lower it to split small files so.
    static std::size_t &plainSplitBytes();

    // Longest line (row) the table holds, in bytes of text: 64 MiB. Tests lower it. It stays below
    // 2^31, so that a quoted row's field ends fit their 31 bits.
    static constexpr std::size_t kMaxLineBytes = std::size_t(64) << 20;
    static std::size_t &maxLineBytes();

    using Field = std::optional<QUtf8StringView>;

    qsizetype rowCount() const { return m_rowCount; }
    qsizetype rowLength(qsizetype row) const;
    // None for an empty unquoted field and for a position past the end of the row.
    Field field(qsizetype row, qsizetype column) const;
    // The row's fields in order, into `out` (which keeps its capacity from row to row); no more
    // than the first `limit` of them.
    void fields(qsizetype row, std::vector<Field> &out,
                qsizetype limit = std::numeric_limits<qsizetype>::max()) const;
    // The line end the file was split at: "\r\n", "\r" or "\n".
    QString lineEnd() const { return m_lineEnd; }

    // Gives the memory of the text and the offsets of rows [begin, end) back to the system: their
    // fields read as garbage afterwards, so this is for a table read for the last time, range by
    // range (in any order: the start of each range stays readable).
    void releaseRows(qsizetype begin, qsizetype end);
    // The bytes of the file that rows [begin, end) take, line ends included.
    std::size_t rowBytes(qsizetype begin, qsizetype end) const;

private:
    // Parses bytes known to be well-formed UTF-8, in place.
    static CsvTable parseValid(QByteArray utf8);
    // Finds the rows of a large file without a double quote, whose text starts at `first`, on
    // several threads; false, with nothing changed, for any other file.
    bool splitPlainRows(const char *first, char breakChar, std::size_t lineEndBytes);
    // The bytes of a row without a quote: from its start up to its line end.
    QUtf8StringView plainRow(qsizetype row) const
    {
        const std::uint64_t start = rowStart(row);
        const std::uint64_t end = row + 1 < m_rowCount ? rowStart(row + 1) - m_lineEndBytes : m_lastRowEnd;
        return QUtf8StringView(m_text.constData() + start, qsizetype(end - start));
    }
    std::uint64_t rowStart(qsizetype row) const
    {
        return m_rowStart32.empty() ? m_rowStart64[std::size_t(row)] : m_rowStart32[std::size_t(row)];
    }
    bool quotedRow(qsizetype row) const
    {
        return !m_quotedBits.empty() && ((m_quotedBits[std::size_t(row) >> 6] >> (row & 63)) & 1);
    }
    // Index of a quoted row among the quoted rows.
    std::size_t quotedIndex(qsizetype row) const;

    static constexpr std::uint32_t NullBit = std::uint32_t(1) << 31;

    QByteArray m_text;
    qsizetype m_rowCount = 0;
    // The offset of each row's text in m_text: 32 bits when the text is shorter than 4 GiB.
    std::vector<std::uint32_t> m_rowStart32;
    std::vector<std::uint64_t> m_rowStart64;
    std::uint64_t m_lastRowEnd = 0;          // end of the last row's text
    std::uint8_t m_lineEndBytes = 2;
    std::vector<std::uint64_t> m_quotedBits; // none, or a bit per row: the row held a quote
    std::vector<std::uint32_t> m_quotedRank; // per word of those bits, the quoted rows before it
    std::vector<std::uint64_t> m_quotedFields{0}; // index of a quoted row's first field end; one extra
    std::vector<std::uint32_t> m_fieldEnds;  // a quoted row's field ends from its start, NullBit for none
    QString m_lineEnd = QStringLiteral("\r\n");
};

} // namespace qv
