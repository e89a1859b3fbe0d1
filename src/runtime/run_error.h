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

    // The column of id `columnId` that a stage uses (`what`: "sort column") is not in the table.
    // The engines know only ids; the run names the column before the user reads it.
    static RunError missingColumn(const QString &what, const QString &columnId)
    {
        return missingColumnIn(QStringLiteral("The %1 \"%2\" is not in the table.").arg(what, QStringLiteral("%1")),
                               columnId);
    }
    // The same with a message of its own, which holds "%1" where the column goes.
    static RunError missingColumnIn(const QString &format, const QString &columnId)
    {
        RunError error(format.arg(columnId));
        error.m_format = format;
        error.m_columnId = columnId;
        return error;
    }
    // The id of the missing column; empty for other failures.
    const QString &missingColumnId() const { return m_columnId; }
    // The same failure naming the missing column `name`.
    RunError naming(const QString &name) const
    {
        RunError error(m_format.arg(name));
        error.m_format = m_format;
        error.m_columnId = m_columnId;
        return error;
    }

private:
    QString m_message;
    QString m_format;
    QString m_columnId;
};

} // namespace qv
