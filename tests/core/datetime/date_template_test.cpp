/*
 * Checks {::field} date templates on three paths: conversion to an ICU date pattern, conversion to
 * a spreadsheet format code, and formatting of dates held as microseconds. The fixture pins the
 * local zone, and the dates are built with civilToMicros and read back with the same local or UTC
 * flag. Expected texts are either fixed or taken from ICU's SimpleDateFormat, fed with the
 * converted pattern. A last test holds the two language id tables against each other.
 */
#include "core/datetime/civil_time.h"
#include "core/datetime/date_locale.h"
#include "core/datetime/date_template.h"

#include <gtest/gtest.h>

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace qv {
namespace {

// The local zone outlives a single test, and one test switches it midway, so TearDown sets UTC for
// whatever runs next.
class DateTemplateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(setLocalTimeZone("Europe/Berlin")); }
    void TearDown() override { setLocalTimeZone("UTC"); }

    // The fields must form a date-time that civilToMicros accepts, since its result is
    // dereferenced unchecked.
    static qint64 local(qint64 y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0)
    {
        return *civilToMicros({y, mo, d, h, mi, s, us}, false);
    }
};

TEST_F(DateTemplateTest, TemplatesBecomeQuotedDatePatterns)
{
    // Field letters go into the pattern bare and each run of text between them in single quotes,
    // so "{::dd}. " becomes dd'. '. An empty field adds nothing, while "{:x}" lacks a colon and
    // stays text.
    const struct {
        QString input;
        QString pattern;
    } cases[] = {
        {"{::dd}. {::MMMM} {::yyyy}", "dd'. 'MMMM' 'yyyy"},
        {kDefaultDateTemplate, "yyyy'-'MM'-'dd'T'HH':'mm':'ss"},
        {"no fields", "'no fields'"},
        {"", ""},
        // An incomplete field is literal text.
        {"{::yyyy", "'{::yyyy'"},
        {"a{:x}", "'a{:x}'"},
        {"{::}", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(templateToDatePattern(c.input), c.pattern) << c.input.toStdString();
}

TEST_F(DateTemplateTest, TemplatesBecomeSpreadsheetCodes)
{
    // Text is quoted one character at a time, so ". " becomes "."" ", and a double quote takes a
    // backslash instead. G, S, SSSSSS and Q add nothing and raise no error, but yyy, an empty
    // field or MMMMMM fails the whole conversion. de-DE brings the prefix [$-407]; en-US and xh-ZA
    // bring none.
    const struct {
        QString input;
        QString locale;
        std::optional<QString> code;
    } cases[] = {
        {"", "", "yyyy-mm-dd h:mm:ss"},
        {"", "en-US", "yyyy-mm-dd h:mm:ss"},
        {"", "de-DE", "[$-407]yyyy-mm-dd h:mm:ss"},
        {"{::yyyy}-{::MM}", "xh-ZA", "yyyy\"-\"mm"},
        {"{::yyyy}-{::MM}", "fr-CA", "[$-C0C]yyyy\"-\"mm"},
        {"{::h}:{::mm} {::a}", "", "h\":\"mm\" \"AM/PM"},
        {"{::HH}:{::mm}", "", "hh\":\"mm"},
        {"{::G}{::yyyy}", "", "yyyy"},
        {"{::dd}{::S}{::SSSSSS}{::Q}", "", "dd"},
        {"{::EEEE}, {::d}. {::MMMMM}", "", "dddd\",\"\" \"d\".\"\" \"mmmmm"},
        {"{::yyyy", "", "\"{\"\":\"\":\"\"y\"\"y\"\"y\"\"y\""},
        {"say \"{::yy}", "", "\"s\"\"a\"\"y\"\" \"\\\"yy"},
        {"{::yyy}", "", std::nullopt},
        {"{::}", "", std::nullopt},
        {"{::MMMMMM}", "de-DE", std::nullopt},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_EQ(templateToExcelFormatCode(c.input, c.locale, &error), c.code) << c.input.toStdString();
        // The error text must be set exactly when no code comes back.
        EXPECT_EQ(error.isEmpty(), c.code.has_value()) << c.input.toStdString();
    }
}

TEST_F(DateTemplateTest, ConversionsAreCachedUnderSeparateKeys)
{
    const QString t = "{::yyyy}/{::MM} cache";
    templateToDatePattern(t);
    templateToExcelFormatCode(t, "de-DE");
    templateToExcelFormatCode(t, "fr-FR");
    const auto cache = templateConversionCache();
    EXPECT_EQ(cache.value(t + ":>icu"), "yyyy'/'MM' cache'");
    // The key holds no locale and the stored code no language prefix, so de-DE and fr-FR share
    // this entry. A prefix stored here would leak into the result for another locale.
    EXPECT_EQ(cache.value(t), "yyyy\"/\"mm\" \"\"c\"\"a\"\"c\"\"h\"\"e\"");
    // A failed conversion stores nothing.
    templateToExcelFormatCode("{::bad}", "");
    EXPECT_FALSE(templateConversionCache().contains("{::bad}"));
}

TEST_F(DateTemplateTest, FormatsInLocaleWithGregorianCalendarAndLatinDigits)
{
    const qint64 d = local(2022, 3, 4, 17, 6, 7, 123456);
    // A missing and an empty locale both give English names. th-TH shows 2022 and not the Buddhist
    // 2565, and ar-SA translates the month but keeps Latin digits.
    const struct {
        QString input;
        std::optional<QString> locale;
        QString text;
    } cases[] = {
        {"{::EEEE}, {::d} {::MMMM} {::yyyy} {::h}:{::mm} {::a}", std::nullopt, "Friday, 4 March 2022 5:06 PM"},
        {"{::EEEE}, {::d} {::MMMM} {::yyyy}", "", "Friday, 4 March 2022"},
        {"{::EEEE}, {::d}. {::MMMM} {::yyyy}", "de-DE", "Freitag, 4. März 2022"},
        {"{::dd} {::MMM} {::yyyy}", "ar-SA", "04 مارس 2022"},
        {"{::yyyy}/{::MM}/{::dd}", "th-TH", "2022/03/04"},
        {"{::yyyy}-{::MM}-{::dd}", "fa-IR", "2022-03-04"},
        {"{::HH}:{::mm}:{::ss}.{::S}", "", "17:06:07.1"},
        {"{::ss}.{::SSS}|{::SSSSSS}", "", "07.123|123456"},
        {"{::Q} {::G}", "", "1 AD"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(formatDateWithTemplate(c.input, d, false, c.locale), c.text) << c.input.toStdString();
    }
}

TEST_F(DateTemplateTest, FormatsLocalAndUtcFramesAndFarDates)
{
    const QString t = "{::yyyy}-{::MM}-{::dd} {::HH}:{::mm} {::G}";
    const qint64 summer = local(2022, 7, 1, 0, 30);
    EXPECT_EQ(formatDateWithTemplate(t, summer, false), "2022-07-01 00:30 AD");
    // 00:30 in Berlin summer time is 22:30 UTC on the day before; built and read as UTC, the
    // fields come back unshifted.
    EXPECT_EQ(formatDateWithTemplate(t, *civilToMicros({2022, 6, 30, 22, 30, 0, 0}, true), true),
              "2022-06-30 22:30 AD");
    // No switch to the Julian calendar in 1582.
    const qint64 old = *civilToMicros({1500, 3, 1, 12, 0, 0, 0}, true);
    EXPECT_EQ(formatDateWithTemplate(t, old, true), "1500-03-01 12:00 AD");
    // Years run through zero here, so -44 is 1 - (-44) = 45 BC, which yyyy pads to 0045.
    const qint64 bc = *civilToMicros({-44, 3, 15, 0, 0, 0, 0}, true);
    EXPECT_EQ(formatDateWithTemplate(t, bc, true), "0045-03-15 00:00 BC");
    // A local date-time is a wall-clock value: another zone shows the same day and time.
    ASSERT_TRUE(setLocalTimeZone("America/New_York"));
    EXPECT_EQ(formatDateWithTemplate(t, summer, false), "2022-07-01 00:30 AD");
}

// Common patterns are written without ICU's formatter; what they give must be what ICU gives.
TEST_F(DateTemplateTest, OwnFormattingAgreesWithIcu)
{
    const char *const locales[] = {"en-US", "de-DE", "fr-FR", "ru-RU", "uk-UA", "pl-PL",         "ar-SA",
                                   "he-IL", "fa-IR", "hi-IN", "th-TH", "ja-JP", "zh-CN",         "ko-KR",
                                   "el-GR", "tr-TR", "pt-BR", "es-MX", "fi-FI", "ca-ES-valencia"};
    // The order matters: the last entry, index 5, is used again after the loops.
    const char *const templates[] = {
        "{::EEEE}, {::d}. {::MMMM} {::yyyy} {::G}",
        "{::EEE} {::dd} {::MMM} {::yy} {::GGGG}",
        "{::EEEEE} {::MMMMM} {::LLLL} {::LLL} {::GGGGG}",
        "{::y}/{::M}/{::d} {::h}:{::mm}:{::ss} {::a}",
        "{::yyy} {::hh} {::HH} {::H} {::K} {::k} {::kk} {::m} {::s}",
        "{::ss}.{::S}|{::SS}|{::SSS}|{::SSSSSS}|{::SSSSSSSSS}",
    };
    const qint64 dates[] = {
        local(2022, 3, 4, 17, 6, 7, 123456),
        local(2023, 12, 31, 0, 0, 59, 999999),
        local(1999, 1, 1, 12, 30),
        local(-44, 3, 15, 23, 59, 1, 1000),
        local(9, 7, 9, 11, 5),
        local(12345, 10, 10, 1, 2, 3, 45),
    };
    // A local date-time's microseconds are its wall clock, which ICU reads on the UTC clock.
    const icu::TimeZone *zone = icu::TimeZone::createTimeZone("Etc/UTC");
    // createTimeZone hands ownership to the caller, and the calendars below take the zone by
    // reference without owning it.
    std::unique_ptr<const icu::TimeZone> zoneOwner(zone);
    for (const char *tag : locales) {
        const icu::Locale loc = dateLocale(QString::fromLatin1(tag));
        for (const char *t : templates) {
            UErrorCode status = U_ZERO_ERROR;
            icu::GregorianCalendar calendar(*zone, loc, status);
            // Moves the end of the Julian calendar to the earliest date. With ICU's default switch
            // in 1582, the dates in 45 BC and the year 9 would differ by days from what
            // civilToMicros counts.
            calendar.setGregorianChange(U_DATE_MIN, status);
            icu::SimpleDateFormat icuFormat(toUnicodeString(templateToDatePattern(t)), loc, status);
            // The format's own calendar would have ICU's default time zone and the 1582 switch, so
            // it is replaced before formatting.
            icuFormat.setCalendar(calendar);
            ASSERT_TRUE(U_SUCCESS(status)) << tag << " " << t;
            for (const qint64 d : dates) {
                icu::UnicodeString expected;
                icu::FieldPosition pos;
                // UDate counts milliseconds. Flooring matters before 1970: -1 microsecond belongs
                // to millisecond -1, where plain division would give 0.
                icuFormat.format(static_cast<UDate>(floorDiv(d, 1000)), expected, pos);
                QString want = fromUnicodeString(expected);
                // ICU knows milliseconds only; the own formatter shows the microseconds.
                if (QString(t).contains("{::S") && d % 1000 != 0)
                    continue;
                EXPECT_EQ(formatDateWithTemplate(t, d, false, QString::fromLatin1(tag)), want) << tag << " " << t;
            }
        }
    }
    // Fraction digits come from the microseconds and are cut, not rounded.
    EXPECT_EQ(formatDateWithTemplate(templates[5], local(2022, 3, 4, 17, 6, 7, 987654), false),
              "07.9|98|987|987654|987654000");
}

TEST_F(DateTemplateTest, LanguageIdentifiersMapBothWays)
{
    // Ids are hexadecimal in upper case without leading zeros, so "409" is a key and "0409" is
    // not.
    const struct {
        QString lcid;
        QString tag;
    } cases[] = {
        {"36", "af"},           {"436", "af-ZA"},          {"1C", "sq"},     {"1", "ar"},      {"7804", "zh"},
        {"4", "zh-Hans"},       {"7C04", "zh-Hant"},       {"404", "zh-TW"}, {"409", "en-US"}, {"2409", "en-029"},
        {"C0C", "fr-CA"},       {"803", "ca-ES-valencia"}, {"7C14", "nb"},   {"14", "no"},     {"742C", "az-Cyrl"},
        {"45C", "chr-Cher-US"}, {"580A", "es-419"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(lcidLanguageTags().value(c.lcid), c.tag);
        EXPECT_EQ(localeToLcid().value(c.tag), c.lcid);
    }
    // A tag can be a key just once, so two ids sharing a tag would make the reverse table smaller.
    EXPECT_EQ(lcidLanguageTags().size(), localeToLcid().size());
    EXPECT_FALSE(lcidLanguageTags().contains("0409"));
}

} // namespace
} // namespace qv
