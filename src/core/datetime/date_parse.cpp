/*
 * Turns a date text into wall-clock microseconds by walking the compiled pattern items and the
 * text side by side. parseDateWithFormat converts the template to a pattern and takes a reader
 * from a per-thread cache; the reader consumes one item at a time, moving a shared position and
 * filling optional fields, and gives up at the first mismatch. Once the items run out, the
 * collected fields are resolved together into one date, since some depend on others, such as a
 * 12-hour value on its AM/PM marker. Readers and the name tables they refer to belong to one
 * thread.
 */
#include "core/datetime/date_parse.h"

#include "core/datetime/civil_time.h"
#include "core/datetime/date_locale.h"
#include "core/datetime/date_pattern.h"
#include "core/datetime/date_template.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <unordered_map>

namespace qv {

namespace {

// Decides which neighbouring fields need a fixed width in read(). M, L, e, c, Q and q are digits
// only up to two letters: MM is a number, MMM a name.
bool isNumericField(const DatePatternItem &item)
{
    switch (item.letter) {
    case u'y':
    case u'Y':
    case u'u':
    case u'd':
    case u'D':
    case u'F':
    case u'w':
    case u'W':
    case u'h':
    case u'H':
    case u'k':
    case u'K':
    case u'm':
    case u's':
    case u'S':
    case u'A':
    case u'g': return true;
    case u'M':
    case u'L':
    case u'e':
    case u'c':
    case u'Q':
    case u'q': return item.count <= 2;
    default: return false;
    }
}
// The index of the longest name among the lists that the text holds at pos, ignoring case.
int matchName(const QString &text, qsizetype pos, const QList<QStringList> &lists, qsizetype &length)
{
    int best = -1;
    length = 0;
    for (const QStringList &list : lists) {
        for (int i = 0; i < list.size(); ++i) {
            const QString &name = list[i];
            // Only a strictly longer name replaces the best one, so for "March" the wide form (5)
            // beats "Mar" (3) and "M" (1). Among equal lengths the first found stays, so an
            // English "J" alone reads as January.
            if (name.isEmpty() || name.size() <= length || pos + name.size() > text.size())
                continue;
            if (QStringView(text).mid(pos, name.size()).compare(name, Qt::CaseInsensitive) == 0) {
                best = i;
                length = name.size();
            }
        }
    }
    return best;
}

// What the items have yielded so far. An empty optional means that no such field was read, which
// resolve() treats differently from a zero.
struct Fields {
    std::optional<qint64> era;
    std::optional<qint64> year;
    bool twoDigitYear = false;
    std::optional<qint64> extendedYear;
    std::optional<qint64> month;
    std::optional<qint64> day;
    std::optional<qint64> dayOfYear;
    std::optional<qint64> hourOfDay; // 0..23
    std::optional<qint64> hour12;    // 0..11 (12 read as 0)
    // Index into the locale's AM/PM names; 1 adds twelve hours.
    std::optional<qint64> pm;
    std::optional<qint64> minute;
    std::optional<qint64> second;
    std::optional<qint64> micros;
    std::optional<qint64> millisInDay;
    // Minutes east of UTC, so "+05:30" is 330.
    std::optional<qint64> offsetMinutes;
};

class DateTextReader {
public:
    // Copies the items but keeps only a reference to the names, which therefore have to outlive
    // the reader.
    DateTextReader(const QList<DatePatternItem> &items, const DateLocaleNames &names) : m_items(items), m_names(names)
    { }

    std::optional<qint64> read(const QString &text) const
    {
        Fields f;
        qsizetype pos = 0;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const DatePatternItem &item = m_items[i];
            if (!item.field) {
                if (!QStringView(text).mid(pos).startsWith(item.literal))
                    return std::nullopt;
                pos += item.literal.size();
                continue;
            }
            // Digits that touch need a fixed width, or the first field would swallow them all.
            // With yyyyMMdd and "20240315", y takes exactly 4 and M exactly 2, while d, with no
            // numeric field after it, takes the rest.
            const bool abutting = i + 1 < m_items.size() && m_items[i + 1].field && isNumericField(m_items[i + 1])
                && isNumericField(item);
            if (!readField(item, abutting, text, pos, f))
                return std::nullopt;
        }
        // An empty pattern would otherwise match any text and yield 1970-01-01.
        if (pos == 0)
            return std::nullopt;
        return resolve(f);
    }

private:
    // Reads digits at pos: exactly width of them when width > 0, otherwise as many as there are.
    static std::optional<qint64> readNumber(const QString &text, qsizetype &pos, int width, int *digitCount = nullptr)
    {
        qsizetype end = pos;
        const qsizetype limit = width > 0 ? pos + width : text.size();
        while (end < text.size() && end < limit && text[end] >= u'0' && text[end] <= u'9')
            ++end;
        // Refuses no digits at all, too few for a fixed width, and more than 12, which keeps value
        // well inside 64 bits. pos stays put on failure.
        if (end == pos || (width > 0 && end - pos != width) || end - pos > 12)
            return std::nullopt;
        qint64 value = 0;
        for (qsizetype k = pos; k < end; ++k)
            value = value * 10 + (text[k].unicode() - u'0');
        if (digitCount)
            *digitCount = static_cast<int>(end - pos);
        pos = end;
        return value;
    }

    // Accepts an optional GMT, UTC or UT, then Z or a signed offset: "GMT+2" gives 120, "-0330"
    // gives -210 and a bare "UTC" gives 0.
    static bool readOffset(const QString &text, qsizetype &pos, Fields &f)
    {
        QStringView rest = QStringView(text).mid(pos);
        // UTC stands before UT, or its C would be left over in the text.
        for (const auto prefix : {u"GMT", u"UTC", u"UT"}) {
            if (rest.startsWith(QStringView(prefix), Qt::CaseInsensitive)) {
                pos += QStringView(prefix).size();
                rest = QStringView(text).mid(pos);
                f.offsetMinutes = 0;
                break;
            }
        }
        if (rest.startsWith(u'Z')) {
            f.offsetMinutes = 0;
            ++pos;
            return true;
        }
        // Without a sign the prefix alone is enough, having set the offset to 0 above. U+2212 is
        // the typographic minus sign.
        if (rest.isEmpty() || (rest[0] != u'+' && rest[0] != u'-' && rest[0] != u'\u2212'))
            return f.offsetMinutes.has_value();
        const int sign = rest[0] == u'+' ? 1 : -1;
        qsizetype p = pos + 1;
        int digits = 0;
        auto hours = readNumber(text, p, 0, &digits);
        if (!hours)
            return false;
        qint64 h = *hours;
        qint64 m = 0;
        // Four digits are hours and minutes together: "0530" is read as 530, giving 5 and 30. One
        // or two digits are hours, with optional minutes after a colon; other lengths are refused.
        if (digits == 4) {
            h = *hours / 100;
            m = *hours % 100;
        } else if (digits > 2) {
            return false;
        } else if (p < text.size() && text[p] == u':') {
            // Works on a copy of the position, so a colon not followed by two digits stays unread
            // and can still match a literal of the template.
            qsizetype q = p + 1;
            auto minutes = readNumber(text, q, 2);
            if (minutes) {
                m = *minutes;
                p = q;
            }
        }
        if (h > 23 || m > 59)
            return false;
        f.offsetMinutes = sign * (h * 60 + m);
        pos = p;
        return true;
    }

    // Matches one field at pos, stores its value in f and moves pos past it. Names are tried in
    // all the widths loaded for the locale, whatever the letter count, so MMMM also reads "Mar". A
    // letter without a case makes the whole text a mismatch.
    bool readField(const DatePatternItem &item, bool abutting, const QString &text, qsizetype &pos, Fields &f) const
    {
        const int width = abutting ? item.count : 0;
        const int count = item.count;
        qsizetype length = 0;
        switch (item.letter) {
        case u'G': {
            const int era = matchName(text, pos, m_names.eras, length);
            if (era < 0)
                return false;
            f.era = era;
            pos += length;
            return true;
        }
        case u'y':
        case u'Y': {
            int digits = 0;
            auto v = readNumber(text, pos, width, &digits);
            if (!v)
                return false;
            f.year = *v;
            // Only two typed digits under y or yy get a century from resolve(); "2024" under yy is
            // taken as written.
            f.twoDigitYear = count <= 2 && digits == 2;
            return true;
        }
        case u'u': {
            // The sign is taken before the width applies, so uuuu right before another number
            // still needs four digits after the minus.
            bool negative = false;
            if (pos < text.size() && text[pos] == u'-') {
                negative = true;
                ++pos;
            }
            auto v = readNumber(text, pos, width);
            if (!v)
                return false;
            f.extendedYear = negative ? -*v : *v;
            return true;
        }
        case u'M':
        case u'L': {
            if (count <= 2) {
                auto v = readNumber(text, pos, width);
                if (!v)
                    return false;
                // The range is left to resolve(), so 13 still counts as read here.
                f.month = *v;
                return true;
            }
            const int m = matchName(text, pos, m_names.months, length);
            if (m < 0)
                return false;
            // matchName counts from 0, months from 1.
            f.month = m + 1;
            pos += length;
            return true;
        }
        case u'E':
        case u'e':
        case u'c': {
            if (item.letter != u'E' && count <= 2) {
                auto v = readNumber(text, pos, width);
                // An impossible weekday number is a mismatch; a valid one is dropped.
                if (!v || *v < 1 || *v > 7)
                    return false;
                return true;
            }
            // The weekday is read but does not decide the date.
            if (matchName(text, pos, m_names.weekdays, length) < 0)
                return false;
            pos += length;
            return true;
        }
        case u'Q':
        case u'q': {
            if (count <= 2) {
                auto v = readNumber(text, pos, width);
                return v && *v >= 1 && *v <= 4;
            }
            if (matchName(text, pos, m_names.quarters, length) < 0)
                return false;
            pos += length;
            return true;
        }
        case u'a': {
            const int ap = matchName(text, pos, {m_names.amPm}, length);
            if (ap < 0)
                return false;
            f.pm = ap;
            pos += length;
            return true;
        }
        case u'd':
        case u'D':
        case u'h':
        case u'H':
        case u'k':
        case u'K':
        case u'm':
        case u's':
        case u'A':
        case u'F':
        case u'w':
        case u'W': {
            auto v = readNumber(text, pos, width);
            if (!v)
                return false;
            switch (item.letter) {
            case u'd': f.day = *v; break;
            case u'D': f.dayOfYear = *v; break;
            case u'H':
                if (*v > 23)
                    return false;
                f.hourOfDay = *v;
                break;
            case u'k':
                if (*v < 1 || *v > 24)
                    return false;
                // k runs from 1 to 24, where 24 is midnight, so 24 % 24 gives 0.
                f.hourOfDay = *v % 24;
                break;
            case u'h':
                if (*v < 1 || *v > 12)
                    return false;
                // 12 stands for 0 on the 12-hour clock: 12 AM becomes 0, and 12 PM becomes 0 + 12,
                // noon.
                f.hour12 = *v % 12;
                break;
            case u'K':
                if (*v > 11)
                    return false;
                f.hour12 = *v;
                break;
            case u'm': f.minute = *v; break;
            case u's': f.second = *v; break;
            case u'A': f.millisInDay = *v; break;
            default: break; // week numbers do not decide the date
            }
            return true;
        }
        case u'S': {
            int digits = 0;
            // The number itself loses leading zeros, which matter in a fraction, so the digits are
            // read again from start. Six are used: "5" gives 500000 and "1234567" gives 123456.
            const qsizetype start = pos;
            if (!readNumber(text, pos, width, &digits))
                return false;
            // A fraction of a second: the digits after the decimal point.
            qint64 micros = 0;
            for (int k = 0; k < 6; ++k)
                micros = micros * 10 + (k < digits ? text[start + k].unicode() - u'0' : 0);
            f.micros = micros;
            return true;
        }
        case u'Z':
        case u'X':
        case u'x':
        case u'O':
        case u'z':
        case u'v':
        case u'V': return readOffset(text, pos, f);
        default: return false;
        }
    }

    // Runs once all fields are known. The year comes first because the day limits depend on leap
    // years. An extended year wins over year and era.
    static std::optional<qint64> resolve(const Fields &f)
    {
        qint64 year = 1970;
        if (f.extendedYear) {
            year = *f.extendedYear;
        } else if (f.year) {
            year = *f.year;
            if (f.twoDigitYear) {
                // Two-digit years fall within the 80 years before and the 20 years after now.
                const qint64 start = microsToCivil(currentLocalWallMicros(), false).year - 80;
                // Puts the year in the century of start, then moves it on if it falls too early.
                // In 2024 start is 1944, so 45 becomes 1945, while 30 becomes 1930 and then 2030.
                year = floorDiv(start, 100) * 100 + year;
                if (year < start)
                    year += 100;
            }
            // The eras meet without a year 0, so 1 before Christ becomes year 0 here and 44
            // becomes -43.
            if (f.era && *f.era == 0)
                year = 1 - year;
        }
        if (!isSupportedYear(year))
            return std::nullopt;
        CivilDateTime c;
        c.year = year;
        // The day of the year counts only when neither month nor day was read. It goes into c.day
        // as it is, up to 366, with c.month left at its initial value.
        if (f.dayOfYear && !f.month && !f.day) {
            if (*f.dayOfYear < 1 || *f.dayOfYear > (isLeapYear(year) ? 366 : 365))
                return std::nullopt;
            c.day = *f.dayOfYear;
        } else {
            c.month = f.month.value_or(1);
            c.day = f.day.value_or(1);
            // The month is checked first, so daysInMonth gets only 1 to 12.
            if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > daysInMonth(year, static_cast<int>(c.month)))
                return std::nullopt;
        }
        // A 24-hour value wins over the 12-hour pair. 3 with PM gives 15; a marker without an hour
        // gives 0 or 12.
        if (f.hourOfDay)
            c.hour = *f.hourOfDay;
        else if (f.hour12 || f.pm)
            c.hour = f.hour12.value_or(0) + (f.pm.value_or(0) == 1 ? 12 : 0);
        c.minute = f.minute.value_or(0);
        c.second = f.second.value_or(0);
        if (c.minute > 59 || c.second > 59)
            return std::nullopt;
        c.microsecond = f.micros.value_or(0);
        if (f.millisInDay && !f.hourOfDay && !f.hour12 && !f.minute && !f.second) {
            if (*f.millisInDay >= 86400000)
                return std::nullopt;
            c.microsecond += *f.millisInDay * 1000;
        }
        if (f.offsetMinutes) {
            // Takes the fields as UTC and then subtracts the offset: 12:00 at +02:00 is 10:00 UTC.
            auto utc = civilToMicros(c, true);
            if (!utc)
                return std::nullopt;
            // A text with its offset names an instant: the result is that instant's local time.
            return localWallAt(*utc - *f.offsetMinutes * kMicrosPerMinute);
        }
        return civilToMicros(c, false);
    }

    QList<DatePatternItem> m_items;
    // Lives in the per-thread cache of dateLocaleNames, which drops no entries, so the reference
    // holds while the thread runs.
    const DateLocaleNames &m_names;
};
// Hands out one reader per pattern and locale tag on this thread. Absent, empty and "en-US"
// locales share a reader, since the key uses the resolved tag.
std::shared_ptr<const DateTextReader> readerFor(const QString &pattern, const std::optional<QString> &locale)
{
    thread_local std::unordered_map<std::u16string, std::shared_ptr<const DateTextReader>> cache;
    // The control character keeps pattern and tag from running together into the key of another
    // pair.
    const QString keyText = pattern + QChar(0x1F) + dateLocaleTag(locale);
    std::u16string key(reinterpret_cast<const char16_t *>(keyText.utf16()), keyText.size());
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    // Emptying the whole cache bounds its size; a reader still held elsewhere survives through its
    // shared pointer.
    if (cache.size() >= 512)
        cache.clear();
    auto reader = std::make_shared<const DateTextReader>(compileDatePattern(pattern), dateLocaleNames(locale));
    cache.emplace(std::move(key), reader);
    return reader;
}

} // namespace

std::optional<qint64> parseDateWithFormat(const QString &dateTemplate, const QString &text,
                                          const std::optional<QString> &locale)
{
    // A column is read with one template row after row: remember the last reader.
    struct LastUsed {
        QString dateTemplate;
        std::optional<QString> locale;
        std::shared_ptr<const DateTextReader> reader;
    };
    thread_local LastUsed last;
    // A hit skips both the template conversion and the building of a cache key.
    if (!last.reader || last.dateTemplate != dateTemplate || last.locale != locale) {
        last.reader = readerFor(templateToDatePattern(dateTemplate), locale);
        last.dateTemplate = dateTemplate;
        last.locale = locale;
    }
    return last.reader->read(text);
}

} // namespace qv
