#include "core/model/json.h"

#include "core/model/json_read_error.h"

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

Json parseJsonDocument(const QByteArray &bytes)
{
    try {
        return Json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const Json::parse_error &e) {
        // The codec's message names the byte position; drop its "[json.exception...]" prefix.
        QString what = QString::fromUtf8(e.what());
        const qsizetype cut = what.indexOf(QLatin1String("] "));
        if (cut >= 0)
            what = what.mid(cut + 2);
        throw JsonReadError(QString(), QStringLiteral("not a JSON document: ") + what);
    } catch (const Json::out_of_range &) {
        // The codec refuses a number past the largest double ("1e999") while parsing.
        throw JsonReadError(QString(), QStringLiteral("not a JSON document: a number is too large to hold"));
    }
}

QString fromJsonText(const Json &text)
{
    return QString::fromStdString(text.get_ref<const std::string &>());
}

} // namespace qv
