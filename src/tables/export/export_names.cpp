#include "tables/export/export_names.h"

#include <algorithm>

namespace qv {

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Cuts `text` to at most `max` code points, never between the halves of a surrogate pair.
QString leftCodePoints(const QString &text, qsizetype max)
{
    qsizetype units = 0;
    for (qsizetype points = 0; units < text.size() && points < max; ++points)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    return text.left(units);
}

qsizetype codePointCount(const QString &text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++n)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            ++i;
    return n;
}

} // namespace

QString safeFileName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name)
        out += (c == u'/' || c == u'\\' || isControl(c.unicode())) ? QChar(u'_') : c;
    while (out.contains(QStringLiteral("..")))
        out.replace(QStringLiteral(".."), QStringLiteral("_"));
    return out.isEmpty() ? QStringLiteral("output") : out;
}

QString validSheetName(const QString &name)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    QString out;
    out.reserve(name.size());
    for (QChar c : name)
        out += (forbidden.contains(c) || isControl(c.unicode())) ? QChar(u'_') : c;
    out = leftCodePoints(out, 31);
    if (out.startsWith(u'\''))
        out[0] = u'_';
    if (out.endsWith(u'\''))
        out[out.size() - 1] = u'_';
    return out.isEmpty() ? QStringLiteral("Sheet") : out;
}

QString firstFreeName(const QString &base, const QString &suffix, const std::function<bool(const QString &)> &taken,
                      qsizetype maxBaseLength)
{
    if (!taken(base + suffix))
        return base + suffix;
    for (int n = 2;; ++n) {
        const QString counter = QStringLiteral(" (%1)").arg(n);
        QString stem = base;
        if (maxBaseLength > 0 && codePointCount(stem) + counter.size() > maxBaseLength)
            stem = leftCodePoints(stem, std::max<qsizetype>(0, maxBaseLength - counter.size()));
        const QString candidate = stem + counter + suffix;
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace qv
