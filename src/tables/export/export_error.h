#pragma once

#include <QString>

#include <stdexcept>

namespace qv {

// An export that cannot be written: a missing column, a number or date code that cannot render, a
// value JSON cannot hold, a workbook past the spreadsheet limits, a file that cannot be written.
// The message is meant for the user as it stands.
class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) { }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace qv
