/*
 * Supplies month, weekday and AM/PM names by language tag, from built-in English tables or from
 * ICU. A set for another language starts as a copy of the English one and is then overwritten name
 * by name, so whatever ICU does not deliver stays English. Finished sets sit in one table shared
 * by all threads behind a mutex and are handed out by reference.
 */
#include "core/format/format_date_symbols.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>

#include <QHash>
#include <QMutex>

#include <memory>

namespace qv {

namespace {

FormatDateSymbols makeUsEnglish()
{
    FormatDateSymbols s;
    const char *months[] = {"January", "February", "March",     "April",   "May",      "June",
                            "July",    "August",   "September", "October", "November", "December"};
    const char *days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 12; ++i) {
        s.monthsWide[i] = QString::fromLatin1(months[i]);
        // The first three letters serve as the English short form: "September" gives "Sep" and
        // "May" stays whole.
        s.monthsAbbreviated[i] = s.monthsWide[i].left(3);
        s.monthsNarrow[i] = s.monthsWide[i].left(1);
    }
    for (int i = 0; i < 7; ++i) {
        s.weekdaysWide[i] = QString::fromLatin1(days[i]);
        s.weekdaysAbbreviated[i] = s.weekdaysWide[i].left(3);
    }
    s.am = QStringLiteral("AM");
    s.pm = QStringLiteral("PM");
    return s;
}

QString fromIcu(const icu::UnicodeString &u)
{
    // ICU and Qt both store UTF-16, so the buffer is reinterpreted, not converted. The QString
    // copies it and may outlive `u`.
    return QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
}

void copyNames(const icu::UnicodeString *names, int32_t count, int offset, QString *out, int n)
{
    // Stops at the shorter side, leaving the rest of `out` as it was. With offset 1 and count 8,
    // names[1..7] fill out[0..6].
    for (int i = 0; i < n && i + offset < count; ++i)
        out[i] = fromIcu(names[i + offset]);
}

std::unique_ptr<FormatDateSymbols> makeForTag(const QString &tag)
{
    auto s = std::make_unique<FormatDateSymbols>(makeUsEnglish());
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(tag.toStdString(), status);
    // A tag that ICU rejects gets the English names instead of an error.
    if (U_FAILURE(status))
        return s;
    // The plain constructor loads the Gregorian calendar's names whatever the locale's own calendar.
    icu::DateFormatSymbols symbols(locale, status);
    if (U_FAILURE(status))
        return s;
    using Ctx = icu::DateFormatSymbols;
    // (The count is an out-parameter: read it only after each call.)
    int32_t count = 0;
    const icu::UnicodeString *names = symbols.getMonths(count, Ctx::FORMAT, Ctx::WIDE);
    copyNames(names, count, 0, s->monthsWide.data(), 12);
    names = symbols.getMonths(count, Ctx::FORMAT, Ctx::ABBREVIATED);
    copyNames(names, count, 0, s->monthsAbbreviated.data(), 12);
    names = symbols.getMonths(count, Ctx::FORMAT, Ctx::NARROW);
    copyNames(names, count, 0, s->monthsNarrow.data(), 12);
    // Weekday arrays are indexed from 1 (Sunday).
    names = symbols.getWeekdays(count, Ctx::FORMAT, Ctx::WIDE);
    copyNames(names, count, 1, s->weekdaysWide.data(), 7);
    names = symbols.getWeekdays(count, Ctx::FORMAT, Ctx::ABBREVIATED);
    copyNames(names, count, 1, s->weekdaysAbbreviated.data(), 7);
    const icu::UnicodeString *ampm = symbols.getAmPmStrings(count);
    if (count >= 2) {
        s->am = fromIcu(ampm[0]);
        s->pm = fromIcu(ampm[1]);
    }
    return s;
}

} // namespace

const FormatDateSymbols &FormatDateSymbols::forLanguageTag(const QString &tag)
{
    static const FormatDateSymbols usEnglish = makeUsEnglish();
    if (tag.isEmpty() || tag == QLatin1String("en-US"))
        return usEnglish;
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<FormatDateSymbols>> byTag;
    // Held while ICU loads the names, so two threads asking for a new tag build it once.
    QMutexLocker lock(&mutex);
    auto it = byTag.find(tag);
    if (it == byTag.end())
        it = byTag.insert(tag, std::shared_ptr<FormatDateSymbols>(makeForTag(tag)));
    // Each set has its own heap object and entries are never removed, so the reference survives a
    // rehash of the table.
    return *it.value();
}

} // namespace qv
