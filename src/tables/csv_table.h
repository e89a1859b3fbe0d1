#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace qv {

// The fields of a CSV file, parsed once and kept compactly: every field's text lies in one buffer,
// one after another, and each field is one 64-bit end offset whose top bit marks "none" (an empty
// unquoted field). Rows keep the number of fields their line had; they are not padded.
//
// Parsing rules: fields are separated by ","; a field that starts with a double quote is quoted
// and a doubled quote inside it stands for one; the line end is the first of "\r\n", "\r" and "\n"
// met outside a quoted field and serves for the whole file ("\r\n" when there is none); a final
// line end makes no row; a leading byte-order mark is dropped. Faulty quoting never fails: the text
// after a closing quote, up to the next separator or line end, joins the field as it stands, and an
// unterminated quoted field runs to the end of the file.
class CsvTable
{
public:
    CsvTable() = default;

    // Throws ImportError when the bytes are not well-formed UTF-8.
    static CsvTable parse(QByteArrayView utf8);
    // The same rules over text already decoded.
    static CsvTable parseText(QString text);

    qsizetype rowCount() const { return qsizetype(m_rowStarts.size()) - 1; }
    qsizetype rowLength(qsizetype row) const { return qsizetype(m_rowStarts[row + 1] - m_rowStarts[row]); }
    // None for an empty unquoted field and for a position past the end of the row.
    std::optional<QStringView> field(qsizetype row, qsizetype column) const;
    // The line end the file was split at: "\r\n", "\r" or "\n".
    QString lineEnd() const { return m_lineEnd; }

private:
    static constexpr std::uint64_t NullBit = std::uint64_t(1) << 63;

    QString m_text;
    std::vector<std::uint64_t> m_fieldEnds;      // end offset into m_text, NullBit for none
    std::vector<std::uint64_t> m_rowStarts{0};   // index of a row's first field; one extra at the end
    QString m_lineEnd = QStringLiteral("\r\n");
};

} // namespace qv
