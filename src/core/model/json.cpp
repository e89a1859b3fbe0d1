#include "core/model/json.h"

namespace qv {

std::string toJsonText(const QString &text)
{
    const qsizetype n = text.size();
    const QChar *d = text.constData();
    qsizetype i = 0;
    for (; i < n; ++i) {
        if (d[i].isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (d[i].isSurrogate())
            break;
    }
    if (i == n)
        return text.toStdString();
    QString repaired = text;
    for (qsizetype k = i; k < n; ++k) {
        if (repaired[k].isHighSurrogate() && k + 1 < n && repaired[k + 1].isLowSurrogate()) {
            ++k;
            continue;
        }
        if (repaired[k].isSurrogate())
            repaired[k] = QChar(QChar::ReplacementCharacter);
    }
    return repaired.toStdString();
}

QString fromJsonText(const Json &text)
{
    return QString::fromStdString(text.get_ref<const std::string &>());
}

} // namespace qv
