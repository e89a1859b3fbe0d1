/*
 * Supplies what reading and writing dates share: a pattern cut into literal and field items, and
 * the locale's names for months, weekdays, quarters, eras and the halves of the day. Items are
 * built afresh on each call, while names are loaded from ICU once per locale tag and thread and
 * handed out by reference. Code that picks a width by index relies on the order in which loadNames
 * appends its lists.
 */
#include "core/datetime/date_pattern.h"

#include "core/datetime/date_locale.h"

#include <unicode/dtfmtsym.h>

#include <memory>
#include <unordered_map>

namespace qv {

namespace {

QStringList toList(const icu::UnicodeString *names, int32_t count, int32_t from = 0)
{
    QStringList list;
    for (int32_t i = from; i < count; ++i)
        list.push_back(fromUnicodeString(names[i]));
    return list;
}

DateLocaleNames loadNames(const icu::Locale &locale)
{
    DateLocaleNames names;
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(locale, status);
    // Leaves the lists empty on failure, so later lookups find no names.
    if (U_FAILURE(status))
        return names;
    using S = icu::DateFormatSymbols;
    int32_t count = 0;
    // The loop order fixes the list numbers: 0 to 2 are the wide, abbreviated and narrow format
    // forms, 3 to 5 the stand-alone ones. FastDateFormat picks lists by these numbers.
    for (auto context : {S::FORMAT, S::STANDALONE}) {
        for (auto width : {S::WIDE, S::ABBREVIATED, S::NARROW}) {
            const icu::UnicodeString *m = symbols.getMonths(count, context, width);
            names.months.push_back(toList(m, count));
            const icu::UnicodeString *w = symbols.getWeekdays(count, context, width);
            // ICU numbers weekdays from 1 for Sunday and leaves element 0 unused, so skipping it
            // puts Sunday at 0.
            names.weekdays.push_back(toList(w, count, 1));
            const icu::UnicodeString *q = symbols.getQuarters(count, context, width);
            names.quarters.push_back(toList(q, count));
        }
    }
    // Eras are stored as full, abbreviated, narrow.
    const icu::UnicodeString *e = symbols.getEraNames(count);
    names.eras.push_back(toList(e, count));
    e = symbols.getEras(count);
    names.eras.push_back(toList(e, count));
    e = symbols.getNarrowEras(count);
    names.eras.push_back(toList(e, count));
    const icu::UnicodeString *ap = symbols.getAmPmStrings(count);
    names.amPm = toList(ap, count);
    return names;
}

} // namespace

QList<DatePatternItem> compileDatePattern(const QString &pattern)
{
    QList<DatePatternItem> items;
    // Extends the last item if it is literal, so a run of characters becomes one item.
    auto addLiteral = [&items](QChar c) {
        if (items.isEmpty() || items.back().field)
            items.push_back({});
        items.back().literal += c;
    };
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            if (i + 1 < n && pattern[i + 1] == u'\'') {
                addLiteral(c);
                i += 2;
                continue;
            }
            ++i;
            while (i < n) {
                if (pattern[i] == u'\'') {
                    if (i + 1 < n && pattern[i + 1] == u'\'') {
                        addLiteral(u'\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                addLiteral(pattern[i]);
                ++i;
            }
            continue;
        }
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            qsizetype j = i;
            // A run ends where the letter changes: yyyyMM gives y with count 4 and M with count 2.
            while (j < n && pattern[j] == c)
                ++j;
            DatePatternItem item;
            item.field = true;
            item.letter = c.unicode();
            item.count = static_cast<int>(j - i);
            items.push_back(item);
            i = j;
            continue;
        }
        addLiteral(c);
        ++i;
    }
    return items;
}

const DateLocaleNames &dateLocaleNames(const std::optional<QString> &locale)
{
    thread_local std::unordered_map<std::u16string, std::unique_ptr<DateLocaleNames>> cache;
    const QString tag = dateLocaleTag(locale);
    std::u16string key(reinterpret_cast<const char16_t *>(tag.utf16()), tag.size());
    // The names sit behind a pointer and entries are not removed, so returned references stay
    // valid as the map grows.
    auto &slot = cache[key];
    if (!slot)
        slot = std::make_unique<DateLocaleNames>(loadNames(dateLocale(locale)));
    return *slot;
}

} // namespace qv
