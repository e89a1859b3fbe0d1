/*
 * Builds the text of a read failure and lengthens its path while the error travels outward through
 * the enclosing records.
 */
#include "core/model/json_read_error.h"

namespace qv {

// The base is initialised first, so compose still sees both strings before they are moved into the
// members.
JsonReadError::JsonReadError(QString path, QString detail)
    : std::runtime_error(compose(path, detail)), m_path(std::move(path)), m_detail(std::move(detail))
{ }

JsonReadError JsonReadError::within(const QString &segment) const
{
    QString p = segment;
    if (!m_path.isEmpty()) {
        // An index attaches without a dot: "stages" around "[2].name" gives "stages[2].name",
        // while "input" around "columns" gives "input.columns".
        if (!m_path.startsWith(QLatin1Char('[')))
            p += QLatin1Char('.');
        p += m_path;
    }
    return JsonReadError(p, m_detail);
}

std::string JsonReadError::compose(const QString &path, const QString &detail)
{
    if (path.isEmpty())
        return detail.toStdString();
    return (QStringLiteral("\"%1\": ").arg(path) + detail).toStdString();
}

} // namespace qv
