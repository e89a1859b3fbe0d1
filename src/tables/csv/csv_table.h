#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUtf8StringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace qv {

// The fields of a CSV file, parsed once and kept compactly: every field's UTF-8 text lies in one
// buffer (the file's own bytes, unescaped in place), one after another; each field is one 32-bit
// end offset from the start of its row's text, whose top bit marks "none" (an empty unquoted field).
// Rows keep the number of fields their line had; they are not padded.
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

    // Throws ImportError when the bytes are not well-formed UTF-8, or when one line holds more
    // than kMaxLineBytes bytes. Parses a copy of the bytes.
    static CsvTable parse(QByteArrayView utf8);
    // The same, parsing in the given array itself (no copy) when nothing else shares it.
    static CsvTable parseInPlace(QByteArray utf8);

    // Longest line (row) the table holds, in bytes of text.
    static constexpr std::uint32_t kMaxLineBytes = (std::uint32_t(1) << 31) - 1;

    qsizetype rowCount() const { return qsizetype(m_rowFields.size()) - 1; }
    qsizetype rowLength(qsizetype row) const { return qsizetype(m_rowFields[row + 1] - m_rowFields[row]); }
    // None for an empty unquoted field and for a position past the end of the row.
    std::optional<QUtf8StringView> field(qsizetype row, qsizetype column) const
    {
        if (column < 0 || column >= rowLength(row))
            return std::nullopt;
        const std::uint64_t i = m_rowFields[row] + std::uint64_t(column);
        const std::uint32_t e = m_fieldEnds[i];
        if (e & NullBit)
            return std::nullopt;
        const std::uint32_t start = column == 0 ? 0 : (m_fieldEnds[i - 1] & ~NullBit);
        return QUtf8StringView(m_text.constData() + m_rowText[row] + start, qsizetype(e - start));
    }
    // The line end the file was split at: "\r\n", "\r" or "\n".
    QString lineEnd() const { return m_lineEnd; }

private:
    // Parses bytes known to be well-formed UTF-8, in place.
    static CsvTable parseValid(QByteArray utf8);

    static constexpr std::uint32_t NullBit = std::uint32_t(1) << 31;

    QByteArray m_text;
    std::vector<std::uint32_t> m_fieldEnds;    // end offset from the row's text start, NullBit for none
    std::vector<std::uint64_t> m_rowFields{0}; // index of a row's first field; one extra at the end
    std::vector<std::uint64_t> m_rowText;      // offset of a row's text in m_text
    QString m_lineEnd = QStringLiteral("\r\n");
};

} // namespace qv
