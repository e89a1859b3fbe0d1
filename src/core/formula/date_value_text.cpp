/*
 * Translates a stored date formula into editable settings and back. Reading sorts a text by how it
 * starts: relative forms are taken apart into unit, count and direction, while unrecognised text
 * is kept whole as an exact value. The fields of an exact value are parsed in a separate step, and
 * the writer gets them as an argument, not from the kept text. Reader and writer share the same
 * unit words, so changing one affects how stored texts are read.
 */
#include "core/formula/date_value_text.h"

#include <QRegularExpression>
#include <QStringList>

#include <limits>

namespace qv {

namespace {

constexpr DateValueKind kKinds[] = {DateValueKind::today, DateValueKind::days, DateValueKind::weeks,
                                    DateValueKind::months, DateValueKind::exact};

QString weekPeriod(WeekStart start)
{
    switch (start) {
    case WeekStart::sunday: return QStringLiteral("weeks-sun");
    case WeekStart::saturday: return QStringLiteral("weeks-sat");
    case WeekStart::monday: break;
    }
    // Monday has no suffix of its own; the reader likewise takes a missing or unknown suffix as
    // Monday.
    return QStringLiteral("weeks");
}

} // namespace

QString dateValueKindName(DateValueKind kind)
{
    switch (kind) {
    case DateValueKind::today: return QStringLiteral("today");
    case DateValueKind::days: return QStringLiteral("days");
    case DateValueKind::weeks: return QStringLiteral("weeks");
    case DateValueKind::months: return QStringLiteral("months");
    case DateValueKind::exact: break;
    }
    return QStringLiteral("exact");
}

QString dateValueKindLabel(DateValueKind kind)
{
    switch (kind) {
    case DateValueKind::today: return QStringLiteral("today");
    case DateValueKind::exact: return QStringLiteral("exact date");
    default: return dateValueKindName(kind) + QStringLiteral(" ago/from now");
    }
}

std::optional<int> readDateCount(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]+$"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    const bool negative = text.startsWith(u'-');
    qint64 magnitude = 0;
    for (QChar c : QStringView(text).mid(negative ? 1 : 0)) {
        magnitude = magnitude * 10 + (c.unicode() - u'0');
        // Clamping inside the loop keeps the 64-bit total from overflowing on long input. The sign
        // is applied afterwards, so -3000000000 gives -2147483647, never the lowest int, and the
        // result can be negated.
        if (magnitude > std::numeric_limits<int>::max()) {
            magnitude = std::numeric_limits<int>::max();
            break;
        }
    }
    return int(negative ? -magnitude : magnitude);
}

DateValueSettings readDateValueText(const QString &text)
{
    DateValueSettings s;
    if (text.isEmpty())
        return s;
    if (text == QLatin1String("TODAY()")) {
        s.kind = DateValueKind::today;
        return s;
    }
    if (text.startsWith(QLatin1String("DATEADD")) || text.startsWith(QLatin1String("STARTOF"))) {
        s.startOfPeriod = text.startsWith(QLatin1String("STARTOF"));
        static const QRegularExpression relative(QStringLiteral("DATEADD\\(TODAY\\(\\),([0-9-]+),\"([a-z]+)\"\\)"));
        const QRegularExpressionMatch m = relative.match(text);
        // Days is the fallback for a relative text that does not match or names another unit;
        // without a match the default of 1 ago stays too.
        s.kind = DateValueKind::days;
        if (m.hasMatch()) {
            for (DateValueKind k : kKinds)
                if (k != DateValueKind::today && k != DateValueKind::exact && dateValueKindName(k) == m.captured(2))
                    s.kind = k;
            // The pattern also admits strays such as 1-2, which are not whole numbers and count as
            // 1. A count of -3 becomes 3 with ago set.
            const int count = readDateCount(m.captured(1)).value_or(1);
            s.ago = count < 0;
            s.count = count < 0 ? -count : count;
        }
        if (s.startOfPeriod && s.kind == DateValueKind::weeks) {
            // The end anchor picks the outer period: in STARTOF(DATEADD(TODAY(),-1,"weeks"),
            // "weeks-sun") an unanchored search would stop at the inner "weeks".
            static const QRegularExpression week(QStringLiteral("\"(weeks[a-z0-9-]*)\"\\)$"));
            const QString period = week.match(text).captured(1);
            s.weekStart = period == QLatin1String("weeks-sun") ? WeekStart::sunday
                : period == QLatin1String("weeks-sat")         ? WeekStart::saturday
                                                               : WeekStart::monday;
        }
        return s;
    }
    s.kind = DateValueKind::exact;
    s.exactText = text;
    s.withTime = text.split(u',').size() >= 4;
    return s;
}

std::optional<CivilDateTime> exactDateOf(const QString &text)
{
    if (!text.startsWith(QLatin1String("DATE(")))
        return std::nullopt;
    const qsizetype close = text.indexOf(u')', 5);
    // Without a closing bracket the rest of the text is taken. DATE() yields one empty part, which
    // fails the number check below.
    const QStringList parts = text.mid(5, close < 0 ? -1 : close - 5).split(u',');
    if (parts.size() > 6)
        return std::nullopt;
    // Omitted fields keep these values, so DATE(2024) means midnight on 1 January 2024.
    qint64 fields[6] = {1970, 1, 1, 0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        fields[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Going to microseconds and back is what carries out-of-range fields over into a real date.
    const std::optional<qint64> micros =
        civilToMicros(CivilDateTime{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], 0}, false);
    if (!micros)
        return std::nullopt;
    return microsToCivil(*micros, false);
}

QString dateValueText(const DateValueSettings &s, const CivilDateTime &exact)
{
    if (!s.kind)
        return {};
    switch (*s.kind) {
    case DateValueKind::today: return QStringLiteral("TODAY()");
    case DateValueKind::exact: {
        QString out = QStringLiteral("DATE(%1,%2,%3").arg(exact.year).arg(exact.month).arg(exact.day);
        if (s.withTime)
            out += QStringLiteral(",%1,%2,%3").arg(exact.hour).arg(exact.minute).arg(exact.second);
        return out + u')';
    }
    default: break;
    }
    const QString unit = dateValueKindName(*s.kind);
    const qint64 n = s.ago ? -qint64(s.count) : qint64(s.count);
    const QString add = QStringLiteral("DATEADD(TODAY(),%1,\"%2\")").arg(n).arg(unit);
    if (!s.startOfPeriod)
        return add;
    // Only the outer period carries the week start; the inner unit stays plain because the reader
    // finds the kind by that word. Three weeks ago with a Sunday start gives
    // STARTOF(DATEADD(TODAY(),-3,"weeks"), "weeks-sun").
    const QString period = *s.kind == DateValueKind::weeks ? weekPeriod(s.weekStart) : unit;
    return QStringLiteral("STARTOF(%1, \"%2\")").arg(add, period);
}

} // namespace qv
