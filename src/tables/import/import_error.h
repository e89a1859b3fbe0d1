#pragma once

#include <QString>

#include <stdexcept>

namespace qv {

// A file, a load setting or a row that cannot be read. Thrown at the import boundary (loading,
// applying load settings, converting rows) and caught by whoever shows the failure; the message is
// meant for the user as it stands.
class ImportError : public std::runtime_error {
public:
    explicit ImportError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) { }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace qv
