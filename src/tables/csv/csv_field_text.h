#pragma once

#include <QString>
#include <QStringView>
#include <QUtf8StringView>
#include <QVarLengthArray>

namespace qv {

// A CSV field's text as a QString: the same as decoding the field's UTF-8 (a leading U+FEFF is the
// field's own; only the file's is a byte-order mark), an empty field giving the empty (not null) text.
QString csvFieldString(QUtf8StringView field);

// A CSV field's UTF-16 text for reading a number or a date from it. A short ASCII field, the usual
// kind, is widened into a buffer on the stack, so reading it allocates nothing.
class CsvFieldText {
public:
    explicit CsvFieldText(QUtf8StringView field);
    CsvFieldText(const CsvFieldText &) = delete;
    CsvFieldText &operator=(const CsvFieldText &) = delete;

    QStringView view() const { return m_view; }
    // A string over the same characters, made without a copy; valid while this object lives.
    QString string() const { return QString::fromRawData(m_view.data(), m_view.size()); }

private:
    QVarLengthArray<QChar, 40> m_buffer;
    QString m_decoded; // the text of a field that is not ASCII
    QStringView m_view;
};

} // namespace qv
