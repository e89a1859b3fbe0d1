/*
 * Writes dates through templates such as "{::yyyy}-{::MM}" and turns those templates into
 * spreadsheet format codes. A template is split into pieces and rewritten as an ICU-style pattern;
 * formatting then tries a hand-written formatter and falls back to ICU when the pattern has a
 * field the former cannot write. The format code comes from the same pieces through a token table,
 * with a language prefix for locales other than US English. Converted templates are shared by all
 * threads in one hash under a mutex, while formatters and the last values used are kept per
 * thread.
 */
#include "core/datetime/date_template.h"

#include "core/datetime/civil_time.h"
#include "core/datetime/date_locale.h"
#include "core/datetime/date_pattern.h"
#include "core/datetime/padded_number.h"

#include <unicode/fpositer.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace qv {

namespace {

// One piece of a template: a field name, or a single literal character.
struct TemplatePiece {
    // True for a field, whose text is the name between "{::" and "}"; false for one literal
    // character.
    bool field = false;
    QString text;
};

// Splits a template the way the template lexer does: "{::", a name without "}" and "}" make a
// field; every other character, a "{" that opens no complete field included, is literal.
QList<TemplatePiece> splitTemplate(const QString &t)
{
    QList<TemplatePiece> pieces;
    const qsizetype n = t.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (t[i] == u'{' && i + 2 < n && t[i + 1] == u':' && t[i + 2] == u':') {
            // Searches from behind the colons, so "{::}" is a field with an empty name. An
            // unclosed "{::yy" falls through and becomes five literal characters.
            const qsizetype close = t.indexOf(u'}', i + 3);
            if (close >= 0) {
                pieces.push_back({true, t.mid(i + 3, close - i - 3)});
                // The loop's own increment then steps past the brace.
                i = close;
                continue;
            }
        }
        pieces.push_back({false, QString(t[i])});
    }
    return pieces;
}

// Guards cacheStore(); hold it for as long as the hash or an iterator into it is in use.
std::mutex g_cacheMutex;

// One hash serves two conversions: a bare template leads to its format code, a template with
// ":>icu" appended leads to its pattern.
QHash<QString, QString> &cacheStore()
{
    static QHash<QString, QString> cache;
    return cache;
}

// A Windows language identifier in hexadecimal, upper case and without leading zeros, as the
// format code prefix writes it, beside its language tag: "407" is de-DE.
struct LcidRow {
    const char *lcid;
    const char *tag;
};

// Neutral, script and regional language identifiers with their tags.
constexpr LcidRow kLcidRows[] = {
    {"1", "ar"},
    {"2", "bg"},
    {"3", "ca"},
    {"4", "zh-Hans"},
    {"5", "cs"},
    {"6", "da"},
    {"7", "de"},
    {"8", "el"},
    {"9", "en"},
    {"A", "es"},
    {"B", "fi"},
    {"C", "fr"},
    {"D", "he"},
    {"E", "hu"},
    {"F", "is"},
    {"10", "it"},
    {"11", "ja"},
    {"12", "ko"},
    {"13", "nl"},
    {"14", "no"},
    {"15", "pl"},
    {"16", "pt"},
    {"18", "ro"},
    {"19", "ru"},
    {"1A", "hr"},
    {"1B", "sk"},
    {"1C", "sq"},
    {"1D", "sv"},
    {"1E", "th"},
    {"1F", "tr"},
    {"20", "ur"},
    {"21", "id"},
    {"22", "uk"},
    {"23", "be"},
    {"24", "sl"},
    {"25", "et"},
    {"26", "lv"},
    {"27", "lt"},
    {"29", "fa"},
    {"2A", "vi"},
    {"2B", "hy"},
    {"2C", "az"},
    {"2D", "eu"},
    {"2F", "mk"},
    {"35", "zu"},
    {"36", "af"},
    {"37", "ka"},
    {"39", "hi"},
    {"3A", "mt"},
    {"3C", "ga"},
    {"3E", "ms"},
    {"3F", "kk"},
    {"40", "ky"},
    {"41", "sw"},
    {"43", "uz"},
    {"45", "bn"},
    {"46", "pa"},
    {"47", "gu"},
    {"48", "or"},
    {"49", "ta"},
    {"4A", "te"},
    {"4B", "kn"},
    {"4C", "ml"},
    {"4D", "as"},
    {"4E", "mr"},
    {"50", "mn"},
    {"52", "cy"},
    {"53", "km"},
    {"54", "lo"},
    {"55", "my"},
    {"56", "gl"},
    {"5B", "si"},
    {"5C", "chr"},
    {"5E", "am"},
    {"61", "ne"},
    {"63", "ps"},
    {"64", "fil"},
    {"75", "haw"},
    {"7E", "br"},
    {"84", "gsw"},
    {"401", "ar-SA"},
    {"402", "bg-BG"},
    {"403", "ca-ES"},
    {"404", "zh-TW"},
    {"405", "cs-CZ"},
    {"406", "da-DK"},
    {"407", "de-DE"},
    {"408", "el-GR"},
    {"409", "en-US"},
    {"40B", "fi-FI"},
    {"40C", "fr-FR"},
    {"40D", "he-IL"},
    {"40E", "hu-HU"},
    {"40F", "is-IS"},
    {"410", "it-IT"},
    {"411", "ja-JP"},
    {"412", "ko-KR"},
    {"413", "nl-NL"},
    {"414", "nb-NO"},
    {"415", "pl-PL"},
    {"416", "pt-BR"},
    {"418", "ro-RO"},
    {"419", "ru-RU"},
    {"41A", "hr-HR"},
    {"41B", "sk-SK"},
    {"41C", "sq-AL"},
    {"41D", "sv-SE"},
    {"41E", "th-TH"},
    {"41F", "tr-TR"},
    {"420", "ur-PK"},
    {"421", "id-ID"},
    {"422", "uk-UA"},
    {"423", "be-BY"},
    {"424", "sl-SI"},
    {"425", "et-EE"},
    {"426", "lv-LV"},
    {"427", "lt-LT"},
    {"429", "fa-IR"},
    {"42A", "vi-VN"},
    {"42B", "hy-AM"},
    {"42C", "az-Latn-AZ"},
    {"42D", "eu-ES"},
    {"42F", "mk-MK"},
    {"435", "zu-ZA"},
    {"436", "af-ZA"},
    {"437", "ka-GE"},
    {"439", "hi-IN"},
    {"43A", "mt-MT"},
    {"43E", "ms-MY"},
    {"43F", "kk-KZ"},
    {"440", "ky-KG"},
    {"441", "sw-KE"},
    {"443", "uz-Latn-UZ"},
    {"445", "bn-IN"},
    {"446", "pa-IN"},
    {"447", "gu-IN"},
    {"448", "or-IN"},
    {"449", "ta-IN"},
    {"44A", "te-IN"},
    {"44B", "kn-IN"},
    {"44C", "ml-IN"},
    {"44D", "as-IN"},
    {"44E", "mr-IN"},
    {"450", "mn-MN"},
    {"452", "cy-GB"},
    {"453", "km-KH"},
    {"454", "lo-LA"},
    {"455", "my-MM"},
    {"456", "gl-ES"},
    {"45B", "si-LK"},
    {"45C", "chr-Cher-US"},
    {"45E", "am-ET"},
    {"461", "ne-NP"},
    {"463", "ps-AF"},
    {"464", "fil-PH"},
    {"475", "haw-US"},
    {"47E", "br-FR"},
    {"484", "gsw-FR"},
    {"801", "ar-IQ"},
    {"803", "ca-ES-valencia"},
    {"804", "zh-CN"},
    {"807", "de-CH"},
    {"809", "en-GB"},
    {"80A", "es-MX"},
    {"80C", "fr-BE"},
    {"810", "it-CH"},
    {"813", "nl-BE"},
    {"816", "pt-PT"},
    {"818", "ro-MD"},
    {"819", "ru-MD"},
    {"81D", "sv-FI"},
    {"820", "ur-IN"},
    {"82C", "az-Cyrl-AZ"},
    {"83C", "ga-IE"},
    {"83E", "ms-BN"},
    {"843", "uz-Cyrl-UZ"},
    {"845", "bn-BD"},
    {"846", "pa-Arab-PK"},
    {"849", "ta-LK"},
    {"850", "mn-Mong-CN"},
    {"861", "ne-IN"},
    {"C01", "ar-EG"},
    {"C04", "zh-HK"},
    {"C07", "de-AT"},
    {"C09", "en-AU"},
    {"C0A", "es-ES"},
    {"C0C", "fr-CA"},
    {"C50", "mn-Mong-MN"},
    {"1001", "ar-LY"},
    {"1004", "zh-SG"},
    {"1007", "de-LU"},
    {"1009", "en-CA"},
    {"100A", "es-GT"},
    {"100C", "fr-CH"},
    {"101A", "hr-BA"},
    {"1401", "ar-DZ"},
    {"1404", "zh-MO"},
    {"1407", "de-LI"},
    {"1409", "en-NZ"},
    {"140A", "es-CR"},
    {"140C", "fr-LU"},
    {"141A", "bs-Latn-BA"},
    {"1801", "ar-MA"},
    {"1809", "en-IE"},
    {"180A", "es-PA"},
    {"180C", "fr-MC"},
    {"181A", "sr-Latn-BA"},
    {"1C01", "ar-TN"},
    {"1C09", "en-ZA"},
    {"1C0A", "es-DO"},
    {"1C0C", "fr-029"},
    {"1C1A", "sr-Cyrl-BA"},
    {"2001", "ar-OM"},
    {"2009", "en-JM"},
    {"200A", "es-VE"},
    {"200C", "fr-RE"},
    {"201A", "bs-Cyrl-BA"},
    {"2401", "ar-YE"},
    {"2409", "en-029"},
    {"240A", "es-CO"},
    {"240C", "fr-CD"},
    {"241A", "sr-Latn-RS"},
    {"2801", "ar-SY"},
    {"2809", "en-BZ"},
    {"280A", "es-PE"},
    {"280C", "fr-SN"},
    {"281A", "sr-Cyrl-RS"},
    {"2C01", "ar-JO"},
    {"2C09", "en-TT"},
    {"2C0A", "es-AR"},
    {"2C0C", "fr-CM"},
    {"2C1A", "sr-Latn-ME"},
    {"3001", "ar-LB"},
    {"3009", "en-ZW"},
    {"300A", "es-EC"},
    {"300C", "fr-CI"},
    {"301A", "sr-Cyrl-ME"},
    {"3401", "ar-KW"},
    {"3409", "en-PH"},
    {"340A", "es-CL"},
    {"340C", "fr-ML"},
    {"3801", "ar-AE"},
    {"3809", "en-ID"},
    {"380A", "es-UY"},
    {"380C", "fr-MA"},
    {"3C01", "ar-BH"},
    {"3C09", "en-HK"},
    {"3C0A", "es-PY"},
    {"3C0C", "fr-HT"},
    {"4001", "ar-QA"},
    {"4009", "en-IN"},
    {"400A", "es-BO"},
    {"4409", "en-MY"},
    {"440A", "es-SV"},
    {"4809", "en-SG"},
    {"480A", "es-HN"},
    {"4C0A", "es-NI"},
    {"500A", "es-PR"},
    {"540A", "es-US"},
    {"580A", "es-419"},
    {"5C0A", "es-CU"},
    {"641A", "bs-Cyrl"},
    {"681A", "bs-Latn"},
    {"6C1A", "sr-Cyrl"},
    {"701A", "sr-Latn"},
    {"742C", "az-Cyrl"},
    {"7804", "zh"},
    {"781A", "bs"},
    {"782C", "az-Latn"},
    {"7843", "uz-Cyrl"},
    {"7850", "mn-Cyrl"},
    {"7C04", "zh-Hant"},
    {"7C14", "nb"},
    {"7C1A", "sr"},
    {"7C43", "uz-Latn"},
    {"7C46", "pa-Arab"},
    {"7C50", "mn-Mong"},
    {"7C5C", "chr-Cher"},
};

QString literalForExcel(QChar c)
{
    // A double quote cannot stand inside a quoted literal; the format-code notation escapes it.
    if (c == u'"')
        return QStringLiteral("\\\"");
    // Quoting the character keeps it from being read as a code: a literal d must not turn into the
    // day.
    return QStringLiteral("\"") + c + QStringLiteral("\"");
}

// Formatters are costly to build and not safe to share between threads, so each thread keeps its
// own, keyed by pattern, locale and time frame.
struct CachedFormatter {
    std::unique_ptr<icu::SimpleDateFormat> format;
    std::unique_ptr<icu::GregorianCalendar> calendar;
    // The localTimeZoneGeneration() value at the time of building. A local-time entry is rebuilt
    // once the two differ.
    int zoneGeneration = -1;
};

// Limit for each of the two per-thread formatter maps, which are emptied in full when a new entry
// is due and they have reached it.
constexpr size_t kMaxCachedFormatters = 256;

// Returns this thread's ICU formatter, building it when absent or outdated, or null with error
// filled in if ICU refuses. The map owns the result and a later call may empty or overwrite it, so
// use the pointer before calling again.
CachedFormatter *formatterFor(const QString &pattern, const std::optional<QString> &locale, bool utc, QString *error)
{
    thread_local std::unordered_map<std::u16string, CachedFormatter> formatters;
    // The last letter keeps the UTC and local versions of a pattern apart, as their calendars have
    // different zones.
    const QString key = pattern + QChar(0x1F) + dateLocaleTag(locale) + (utc ? u'Z' : u'L');
    std::u16string k(reinterpret_cast<const char16_t *>(key.utf16()), key.size());
    auto it = formatters.find(k);
    const int generation = localTimeZoneGeneration();
    // A UTC entry does not depend on the local zone, so a zone change leaves it valid.
    if (it != formatters.end() && (utc || it->second.zoneGeneration == generation))
        return &it->second;
    if (formatters.size() >= kMaxCachedFormatters)
        formatters.clear();

    // One status runs through the ICU calls that take it. They do nothing once it holds a failure,
    // so a single check after the last one is enough.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale loc = dateLocale(locale);
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(toUnicodeString(utc ? QStringLiteral("UTC") : localTimeZoneId())));
    auto calendar = std::make_unique<icu::GregorianCalendar>(*zone, loc, status);
    // Proleptic Gregorian: no switch to the Julian calendar before 1582.
    calendar->setGregorianChange(U_DATE_MIN, status);
    auto format = std::make_unique<icu::SimpleDateFormat>(toUnicodeString(pattern), loc, status);
    if (U_FAILURE(status)) {
        if (error)
            *error = QStringLiteral("invalid date pattern \"%1\" (%2)").arg(pattern, u_errorName(status));
        return nullptr;
    }
    // The formatter copies this calendar, and with it the zone and the Gregorian change set above;
    // otherwise it would keep its own defaults.
    format->setCalendar(*calendar);
    // Reached only on success, so a refused pattern leaves no entry. An outdated entry under the
    // same key is overwritten.
    CachedFormatter &entry = formatters[k];
    entry.format = std::move(format);
    entry.calendar = std::move(calendar);
    entry.zoneGeneration = generation;
    return &entry;
}

// Formatting through ICU costs microseconds per date; an export formats every cell. Patterns made
// only of the common fields are therefore written here from the calendar fields and the locale's
// names (the same names ICU uses); any other pattern goes to ICU.
class FastDateFormat {
public:
    // Finds out once whether each field can be written here; a single unsupported one sends the
    // whole pattern to ICU. The names are kept by reference and have to outlive the object.
    FastDateFormat(QList<DatePatternItem> items, const DateLocaleNames &names)
        : m_items(std::move(items)), m_names(names)
    {
        for (const auto &item : m_items)
            m_usable = m_usable && (!item.field || supported(item));
    }

    // Check this before calling format(), which silently leaves out a field it has no case for.
    bool usable() const { return m_usable; }

    QString format(qint64 micros, bool utc) const
    {
        // utc picks the time frame the calendar fields are taken in; everything below works on
        // these fields alone.
        const CivilDateTime c = microsToCivil(micros, utc);
        QString out;
        out.reserve(32);
        for (const auto &item : m_items) {
            if (!item.field) {
                out += item.literal;
                continue;
            }
            const int n = item.count;
            switch (item.letter) {
            // Up to three letters take the abbreviated list (1), four the full one (0) and five
            // the narrow one (2), in the order loadNames stores them. Years from 1 on have era
            // index 1.
            case u'G': out += name(m_names.eras, n <= 3 ? 1 : (n == 4 ? 0 : 2), c.year > 0 ? 1 : 0); break;
            case u'y': {
                // Year 0 is written as 1 and year -43 as 44, both in the earlier era, so the
                // number is never below 1.
                const qint64 yearOfEra = c.year > 0 ? c.year : 1 - c.year;
                // yy keeps the last two digits, 2024 giving 24. Other counts pass the full year,
                // with n as the padding width.
                if (n == 2)
                    appendPaddedNumber(out, yearOfEra % 100, 2);
                else
                    appendPaddedNumber(out, yearOfEra, n);
                break;
            }
            case u'M':
            case u'L':
                // L uses the stand-alone lists, three places further on: MMM picks list 1, LLLL
                // list 3 and LLLLL list 5.
                if (n <= 2)
                    appendPaddedNumber(out, c.month, n);
                else
                    out += name(m_names.months, (item.letter == u'L' ? 3 : 0) + (n == 4 ? 0 : (n == 3 ? 1 : 2)),
                                int(c.month - 1));
                break;
            case u'd': appendPaddedNumber(out, c.day, n); break;
            case u'E': {
                // The name lists start with Sunday at 0, and % 7 turns a weekday number of 7 into
                // that 0.
                const int weekday = weekdayFromDays(daysFromCivil(c.year, int(c.month), int(c.day))) % 7;
                out += name(m_names.weekdays, n <= 3 ? 1 : (n == 4 ? 0 : 2), weekday);
                break;
            }
            // value() gives an empty string when the locale's names could not be loaded.
            case u'a': out += c.hour < 12 ? m_names.amPm.value(0) : m_names.amPm.value(1); break;
            // Hours 0 and 12 both leave 0 and are written as 12; 13 gives 1.
            case u'h': appendPaddedNumber(out, c.hour % 12 == 0 ? 12 : c.hour % 12, n); break;
            case u'K': appendPaddedNumber(out, c.hour % 12, n); break;
            case u'H': appendPaddedNumber(out, c.hour, n); break;
            // Midnight is 24 here, where H writes 0.
            case u'k': appendPaddedNumber(out, c.hour == 0 ? 24 : c.hour, n); break;
            case u'm': appendPaddedNumber(out, c.minute, n); break;
            case u's': appendPaddedNumber(out, c.second, n); break;
            case u'S': {
                // Fraction digits, cut (not rounded); past microseconds only zeros.
                char digits[7];
                // Leading zeros matter in a fraction: 45600 becomes "045600", of which SSS writes
                // 045 and eight letters write 04560000. The seventh char holds the terminator.
                std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(c.microsecond));
                for (int k = 0; k < n; ++k)
                    out += QChar(k < 6 ? digits[k] : '0');
                break;
            }
            default: break;
            }
        }
        return out;
    }

private:
    // Has to agree with the switch in format(): a letter accepted here without a case there would
    // vanish from the output. Longer runs and other letters go to ICU.
    static bool supported(const DatePatternItem &item)
    {
        switch (item.letter) {
        case u'G':
        case u'M':
        case u'L':
        case u'E': return item.count <= 5;
        case u'a': return item.count <= 3;
        case u'y':
        case u'd':
        case u'h':
        case u'K':
        case u'H':
        case u'k':
        case u'm':
        case u's':
        case u'S': return item.count <= 9;
        default: return false;
        }
    }

    // Both value() calls fall back to an empty default when the index is out of range, so missing
    // names give empty text instead of an invalid access.
    static QString name(const QList<QStringList> &lists, int width, int index)
    {
        return lists.value(width).value(index);
    }

    QList<DatePatternItem> m_items;
    // Refers to the name cache of the thread that built the object, so the object should stay on
    // that thread.
    const DateLocaleNames &m_names;
    bool m_usable = true;
};

// Looks at the last result, then in the thread's map, and compiles the pattern only when both
// miss. Unusable formats are kept too, so a pattern bound for ICU is not examined again for each
// date.
std::shared_ptr<const FastDateFormat> fastFormatFor(const QString &pattern, const std::optional<QString> &locale)
{
    struct LastUsed {
        QString pattern;
        std::optional<QString> locale;
        std::shared_ptr<const FastDateFormat> format;
    };
    thread_local LastUsed last;
    if (last.format && last.pattern == pattern && last.locale == locale)
        return last.format;
    thread_local std::unordered_map<std::u16string, std::shared_ptr<const FastDateFormat>> formats;
    const QString key = pattern + QChar(0x1F) + dateLocaleTag(locale);
    std::u16string k(reinterpret_cast<const char16_t *>(key.utf16()), key.size());
    auto it = formats.find(k);
    if (it == formats.end()) {
        if (formats.size() >= kMaxCachedFormatters)
            formats.clear();
        it = formats
                 .emplace(std::move(k),
                          std::make_shared<const FastDateFormat>(compileDatePattern(pattern), dateLocaleNames(locale)))
                 .first;
    }
    // The shared pointer keeps this format alive even when the map is emptied later.
    last = {pattern, locale, it->second};
    return it->second;
}

} // namespace

// Declared ahead because templateToDatePattern calls it before its definition.
QString templateToDatePatternCached(const QString &dateTemplate);

// The fields on offer, grouped by kind, each with its token, a description and its format code. An
// empty code, as for G, S and Q, marks a field that templateToExcelFormatCode accepts but leaves
// out of the result. H and h share a code because a spreadsheet chooses between 12 and 24 hours by
// the presence of AM/PM.
const QList<DateFormatTokenGroup> &dateFormatTokenTable()
{
    // The 12-hour fields convert without their own AM/PM marker: the marker comes from "{::a}",
    // so "{::h}:{::mm} {::a}" becomes "h:mm AM/PM" and not a code with two markers.
    static const QList<DateFormatTokenGroup> table = {
        {"ERA", {{"G", "Era designator", ""}}},
        {"YEAR", {{"yyyy", "Full numeric year", "yyyy"}, {"yy", "Two digit year", "yy"}}},
        {"MONTH",
         {{"M", "Month without leading zero", "m"},
          {"MM", "Month with leading zero", "mm"},
          {"MMM", "Month as abbreviation", "mmm"},
          {"MMMM", "Month as full name", "mmmm"}}},
        {"DAY_IN_MONTH", {{"d", "Day without leading zero", "d"}, {"dd", "Day with leading zero", "dd"}}},
        {"DAY_OF_WEEK", {{"EEE", "Day as abbreviation", "ddd"}, {"EEEE", "Day as full name", "dddd"}}},
        {"HOUR12", {{"h", "Hour without leading zero", "h"}, {"hh", "Hour with leading zero", "hh"}}},
        {"HOUR24", {{"H", "Hour without leading zero", "h"}, {"HH", "Hour with leading zero", "hh"}}},
        {"MINUTE", {{"m", "Minute without leading zero", "m"}, {"mm", "Minute with leading zero", "mm"}}},
        {"SECOND", {{"s", "Second without leading zero", "s"}, {"ss", "Second with leading zero", "ss"}}},
        {"FRACITIONAL_SECOND",
         {{"S", "Fracitional second, minimum 3 digits", ""}, {"SSSSSS", "Fracitional second, minimum 6 digits", ""}}},
        {"AM_PM", {{"a", "AM/PM marker", "AM/PM"}}},
        {"QUARTER", {{"Q", "Quarter", ""}}},
    };
    return table;
}

// Flattens the token table, once, into a lookup from token to format code. Letter case matters in
// the keys: M is the month and m the minute, though both convert to "m".
const QHash<QString, QString> &excelTokenAliases()
{
    static const QHash<QString, QString> aliases = [] {
        QHash<QString, QString> map;
        for (const auto &group : dateFormatTokenTable())
            for (const auto &entry : group.entries)
                map.insert(entry.token, entry.excelAlias);
        // The narrow month name, which format codes read back as "{::MMMMM}", converts to the
        // format code's own narrow month so that every template made from a code converts back.
        map.insert(QStringLiteral("MMMMM"), QStringLiteral("mmmmm"));
        return map;
    }();
    return aliases;
}

// Returns a copy made under the lock, so the caller can read it while other threads go on adding
// entries.
QHash<QString, QString> templateConversionCache()
{
    std::lock_guard lock(g_cacheMutex);
    return cacheStore();
}

// Keys are text, so the map is ordered by characters and not by number: "1001" comes before "2".
const QMap<QString, QString> &lcidLanguageTags()
{
    static const QMap<QString, QString> map = [] {
        QMap<QString, QString> m;
        for (const auto &row : kLcidRows)
            m.insert(QString::fromLatin1(row.lcid), QString::fromLatin1(row.tag));
        return m;
    }();
    return map;
}

// The inverse of lcidLanguageTags(). Tags have to stay unique in the rows: if two identifiers
// shared one, the later in key order would replace the earlier.
const QHash<QString, QString> &localeToLcid()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        for (auto it = lcidLanguageTags().cbegin(); it != lcidLanguageTags().cend(); ++it)
            m.insert(it.value(), it.key());
        return m;
    }();
    return map;
}

QString templateToDatePattern(const QString &dateTemplate)
{
    // Callers convert one template for row after row.
    thread_local QString lastTemplate;
    thread_local QString lastPattern;
    // A null lastPattern means that nothing is remembered on this thread yet. A hit avoids the
    // mutex and the key building of the cached version.
    if (!lastPattern.isNull() && lastTemplate == dateTemplate)
        return lastPattern;
    lastPattern = templateToDatePatternCached(dateTemplate);
    lastTemplate = dateTemplate;
    return lastPattern;
}

// Field names go into the pattern as they are and literals in quotes: "{::d}. {::M}" becomes d'.''
// 'M and, once merged, d'. 'M.
QString templateToDatePatternCached(const QString &dateTemplate)
{
    const QString key = dateTemplate + QStringLiteral(":>icu");
    {
        // The inner scope gives the mutex back before the conversion; std::mutex is not recursive,
        // so the second lock below must not meet the first. Two threads may convert the same
        // template at once and then store equal results.
        std::lock_guard lock(g_cacheMutex);
        const auto it = cacheStore().constFind(key);
        if (it != cacheStore().constEnd())
            return it.value();
    }
    QString joined;
    for (const auto &piece : splitTemplate(dateTemplate)) {
        if (piece.field)
            joined += piece.text;
        else
            joined += u'\'' + piece.text + u'\'';
    }
    // Adjacent quoted literals merge into one quoted run.
    QString pattern;
    pattern.reserve(joined.size());
    for (qsizetype i = 0; i < joined.size(); ++i) {
        // Where two quotes meet, both are dropped. Left in, compileDatePattern and ICU would read
        // the pair as a literal quote character.
        if (joined[i] == u'\'' && i + 1 < joined.size() && joined[i + 1] == u'\'') {
            ++i;
            continue;
        }
        pattern += joined[i];
    }
    std::lock_guard lock(g_cacheMutex);
    cacheStore().insert(key, pattern);
    return pattern;
}

std::optional<QString> formatDateWithTemplate(const QString &dateTemplate, qint64 micros, bool utc,
                                              const std::optional<QString> &locale, QString *error)
{
    return formatDateWithPattern(templateToDatePattern(dateTemplate), micros, utc, locale, error);
}

// Tries the hand-written formatter first, which reports no errors; the rest is for patterns it
// cannot write in full. If ICU fails, the result is empty and error, when given, says why.
std::optional<QString> formatDateWithPattern(const QString &pattern, qint64 micros, bool utc,
                                             const std::optional<QString> &locale, QString *error)
{
    const std::shared_ptr<const FastDateFormat> fast = fastFormatFor(pattern, locale);
    if (fast->usable())
        return fast->format(micros, utc);
    CachedFormatter *f = formatterFor(pattern, locale, utc, error);
    if (!f)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // Floor division keeps times before 1970 right: -1 microsecond is millisecond -1 with 999
    // microseconds left over, where plain division would give millisecond 0.
    f->calendar->setTime(static_cast<UDate>(floorDiv(micros, 1000)), status);
    icu::UnicodeString out;
    icu::FieldPositionIterator positions;
    // Field positions are collected only when there are microseconds that ICU's milliseconds
    // cannot carry.
    const bool subMillis = floorMod(micros, 1000) != 0;
    f->format->format(*f->calendar, out, subMillis ? &positions : nullptr, status);
    if (U_FAILURE(status)) {
        if (error)
            *error = QStringLiteral("cannot format with date pattern \"%1\" (%2)").arg(pattern, u_errorName(status));
        return std::nullopt;
    }
    QString text = fromUnicodeString(out);
    if (subMillis) {
        // The formatter works in milliseconds; fractional-second fields get their microsecond
        // digits from here. Replaced from the end so that earlier positions stay valid.
        const QString digits = QStringLiteral("%1").arg(floorMod(micros, kMicrosPerSecond), 6, 10, QChar(u'0'));
        QList<std::pair<int, int>> spans;
        icu::FieldPosition fp;
        while (positions.next(fp)) {
            if (fp.getField() == UDAT_FRACTIONAL_SECOND_FIELD)
                spans.push_back({fp.getBeginIndex(), fp.getEndIndex()});
        }
        for (auto it = spans.crbegin(); it != spans.crend(); ++it) {
            // For 1234567 microseconds digits is "234567": a field three wide gets 234, one eight
            // wide gets 23456700. The field keeps the width ICU gave it.
            const int width = it->second - it->first;
            text.replace(it->first, width, digits.left(width).leftJustified(width, u'0'));
        }
    }
    return text;
}

// Joins the codes of the pieces and puts the language prefix in front: "{::yyyy}-{::MM}" with
// "de-DE" gives [$-407]yyyy"-"mm. One field outside the alias table makes the whole conversion
// fail, with its name in error.
std::optional<QString> templateToExcelFormatCode(const QString &dateTemplate, const QString &locale, QString *error)
{
    QString code;
    if (dateTemplate.isEmpty()) {
        // An empty template stands for this default date and time and bypasses the cache.
        code = QStringLiteral("yyyy-mm-dd h:mm:ss");
    } else {
        bool cached = false;
        {
            std::lock_guard lock(g_cacheMutex);
            // The cached code has no language prefix, so one entry serves all locales.
            const auto it = cacheStore().constFind(dateTemplate);
            if (it != cacheStore().constEnd()) {
                code = it.value();
                cached = true;
            }
        }
        if (!cached) {
            const auto &aliases = excelTokenAliases();
            for (const auto &piece : splitTemplate(dateTemplate)) {
                if (!piece.field) {
                    code += literalForExcel(piece.text[0]);
                    continue;
                }
                // The whole field name has to be a known token: "yyyyMMdd" in a single field is
                // refused here, although templateToDatePattern passes it on.
                const auto alias = aliases.constFind(piece.text);
                if (alias == aliases.constEnd()) {
                    if (error)
                        *error = QStringLiteral("the date field \"%1\" has no spreadsheet format").arg(piece.text);
                    return std::nullopt;
                }
                code += alias.value();
            }
            // Reached only when each piece has converted, so a failed template is tried again on
            // the next call.
            std::lock_guard lock(g_cacheMutex);
            cacheStore().insert(dateTemplate, code);
        }
    }
    if (locale.isEmpty() || locale == u"en-US")
        return code;
    const auto lcid = localeToLcid().constFind(locale);
    // A tag missing from the table, compared by exact spelling, gives the plain code and no error.
    if (lcid == localeToLcid().constEnd())
        return code;
    return QStringLiteral("[$-") + lcid.value() + u']' + code;
}

} // namespace qv
