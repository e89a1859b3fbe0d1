#pragma once

#include <QString>

#include <stdexcept>

namespace qv {

// A failure that ends a whole run (a stage refers to a column the main table no longer has, a
// condition that cannot be translated). Row-level problems never throw; they become cell values.
class RunError : public std::runtime_error {
public:
    explicit RunError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) { }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace qv
