#include "tables/format_language_tag.h"

namespace qv {

QString formatLanguageTagForLcid(const QString &lcid)
{
    // Filled from the table of language ids once it is available.
    if (lcid == QLatin1String("409"))
        return QStringLiteral("en-US");
    return QString();
}

} // namespace qv
