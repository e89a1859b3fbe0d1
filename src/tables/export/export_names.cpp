/*
 * Makes names that files and worksheets accept, in two independent steps: one pair of functions
 * replaces characters, the other tries counters until the caller's `taken` test lets a name pass.
 * Sheet names are measured in code points and file names in UTF-8 bytes, with helpers that keep
 * surrogate pairs whole. Nothing is remembered here, so a caller must record the name it gets
 * before asking for the next.
 */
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

// Counts as leftCodePoints cuts: a high surrogate takes the next unit with it, so "a" and one
// emoji give 2, though size() is 3.
qsizetype codePointCount(const QString &text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++n)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            ++i;
    return n;
}

// The bytes of the character starting at `i` in UTF-8 (a lone surrogate is written as U+FFFD) and
// the code units it takes.
std::pair<qsizetype, qsizetype> utf8Character(const QString &text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    if (c < 0x80)
        return {1, 1};
    if (c < 0x800)
        return {2, 1};
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return {4, 2};
    return {3, 1};
}

qsizetype utf8Length(const QString &text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const auto [n, units] = utf8Character(text, i);
        bytes += n;
        i += units;
    }
    return bytes;
}

// The longest start of `text` whose UTF-8 takes at most `max` bytes, never ending inside a character.
QString leftUtf8Bytes(const QString &text, qsizetype max)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const auto [n, units] = utf8Character(text, i);
        // With `max` 4, "aé€" takes 1 + 2 bytes and stops before the 3 of "€", leaving one byte
        // unused.
        if (bytes + n > max)
            break;
        bytes += n;
        i += units;
    }
    return text.left(i);
}

} // namespace

QString safeFileName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name)
        out += (c == u'/' || c == u'\\' || isControl(c.unicode())) ? QChar(u'_') : c;
    // Pairs are replaced from the left and single dots stay: "a...b" becomes "a_.b".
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
    // The cut comes before the apostrophe checks because it can turn an inner apostrophe into the
    // last character.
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
    // Ends only when `taken` accepts some candidate. Each round cuts `base` afresh, as a longer
    // counter needs more room: with a limit of 31, " (2)" leaves 27 characters and " (10)" leaves
    // 26.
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

QString firstFreeFileName(const QString &base, const QString &suffix, const std::function<bool(const QString &)> &taken)
{
    // For ".xlsx" this leaves 250 bytes, and 246 once " (2)" is added; the counter is ASCII, so
    // its size() is also its byte count.
    const qsizetype room = std::max<qsizetype>(0, kMaxFileNameBytes - utf8Length(suffix));
    // A cut that ends in "." would meet the suffix's "." as ".."; the dots go with the cut.
    const auto stem = [&base](qsizetype max) {
        QString cut = leftUtf8Bytes(base, max);
        // A base that fits keeps its own trailing dots.
        if (cut.size() < base.size())
            while (cut.endsWith(u'.'))
                cut.chop(1);
        return cut;
    };
    const QString whole = stem(room) + suffix;
    if (!taken(whole))
        return whole;
    for (int n = 2;; ++n) {
        const QString counter = QStringLiteral(" (%1)").arg(n);
        const QString candidate = stem(std::max<qsizetype>(0, room - counter.size())) + counter + suffix;
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace qv
