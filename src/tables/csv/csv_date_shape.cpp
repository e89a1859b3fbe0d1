/*
 * Compiles a date template into a list of numeric fields and separators, then reads CSV bytes by
 * walking that list. The constructor publishes the list only when the whole template fits;
 * otherwise it stays empty and every read answers none. Reading collects the parts first, checks
 * the date as a whole and converts it to microseconds last.
 */
#include "tables/csv/csv_date_shape.h"

#include "core/datetime/civil_time.h"

namespace qv {

CsvDateShape::CsvDateShape(const QString &dateTemplate)
{
    std::vector<Item> items;
    qsizetype i = 0;
    const qsizetype n = dateTemplate.size();
    while (i < n) {
        if (!dateTemplate.mid(i).startsWith(QLatin1String("{::")))
            return;
        const qsizetype close = dateTemplate.indexOf(QLatin1Char('}'), i);
        if (close < 0)
            return;
        // In "{::yyyy}-{::MM}" the first close is at 7, so the name is the four characters from 3,
        // and the separator is looked for at 8.
        const QStringView name = QStringView(dateTemplate).mid(i + 3, close - i - 3);
        Field f;
        if (name == u"yyyy")
            f = Field::year;
        else if (name == u"MM")
            f = Field::month;
        else if (name == u"dd")
            f = Field::day;
        else if (name == u"HH")
            f = Field::hour;
        else if (name == u"mm")
            f = Field::minute;
        else if (name == u"ss")
            f = Field::second;
        else
            return;
        // A field named twice makes the template unusable here.
        for (const Item &seen : items)
            if (seen.field == f)
                return;
        i = close + 1;
        char literal = 0;
        if (i < n) {
            // One plain separator; anything else (letters, digits, quotes, braces) is left to the
            // general reader.
            const char16_t c = dateTemplate[i].unicode();
            if (!(c == u'-' || c == u'/' || c == u'.' || c == u':' || c == u' ' || c == u'T' || c == u'_'))
                return;
            literal = char(c);
            ++i;
            if (i >= n)
                return; // a template that ends in a literal
        }
        items.push_back({f, literal});
    }
    m_items = std::move(items);
}

std::optional<qint64> CsvDateShape::read(QUtf8StringView field) const
{
    if (m_items.empty())
        return std::nullopt;
    const char *p = field.data();
    const char *const end = p + field.size();
    CivilDateTime c;
    for (const Item &item : m_items) {
        const char *const start = p;
        qint64 v = 0;
        // Takes up to 13 digits so that a number longer than 12 is noticed and refused, not cut
        // short; 13 digits still fit a qint64.
        while (p < end && *p >= '0' && *p <= '9' && p - start < 13) {
            v = v * 10 + (*p - '0');
            ++p;
        }
        if (p == start || p - start > 12)
            return std::nullopt;
        switch (item.field) {
        case Field::year: c.year = v; break;
        case Field::month: c.month = v; break;
        case Field::day: c.day = v; break;
        case Field::hour:
            if (v > 23)
                return std::nullopt;
            c.hour = v;
            break;
        case Field::minute:
            if (v > 59)
                return std::nullopt;
            c.minute = v;
            break;
        case Field::second:
            if (v > 59)
                return std::nullopt;
            c.second = v;
            break;
        }
        if (item.literal) {
            if (p >= end || *p != item.literal)
                return std::nullopt;
            ++p;
        }
    }
    // Month and day wait until here because the day's limit needs the year and month, which may
    // come later, as in day/month/year. The month's range is tested before daysInMonth is called
    // with it: "2023-02-30" fails, as 30 exceeds 28.
    if (!isSupportedYear(c.year) || c.month < 1 || c.month > 12 || c.day < 1
        || c.day > daysInMonth(c.year, int(c.month)))
        return std::nullopt;
    return civilToMicros(c, false);
}

} // namespace qv
