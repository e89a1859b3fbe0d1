/*
 * Checks that parseDateWithFormat reads a text by its template, refuses what does not fit, and
 * undoes formatDateWithTemplate. The fixture fixes the two things a result can depend on besides
 * its arguments, the local zone and the current time, and resets both afterwards. Expected values
 * are wall-clock counts made by civilToMicros with its UTC flag off; instantOf turns such a count
 * into a real instant, using the zone set at the time of the call.
 */
#include "core/datetime/civil_time.h"
#include "core/datetime/date_parse.h"
#include "core/datetime/date_template.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// The tests may switch zones freely, since TearDown runs even after a failed assertion and puts
// UTC back.
class DateParseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(setLocalTimeZone("Europe/Berlin"));
        // Two-digit years are read relative to now.
        const qint64 now = *civilToMicros({2026, 6, 1, 0, 0, 0, 0}, true);
        // The lambda holds its own copy of now, so it stays valid after SetUp returns.
        setCurrentMicrosSource([now] { return now; });
    }
    void TearDown() override
    {
        // An empty source takes the fixed clock away, so that it does not reach tests that run
        // later in the same process.
        setCurrentMicrosSource({});
        setLocalTimeZone("UTC");
    }

    // Wall-clock count for the given fields. The result is dereferenced unchecked, so the fields
    // must lie in the range civilToMicros accepts.
    static qint64 local(qint64 y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0)
    {
        return *civilToMicros({y, mo, d, h, mi, s, us}, false);
    }
};

TEST_F(DateParseTest, ReadsTextsThatMatchTheTemplate)
{
    // Fields the template lacks come from 1970-01-01 00:00. With now in 2026, two-digit years fall
    // in 1946 to 2045, so 45 is 2045 and 46 is 1946. Years count through zero, which makes 44 BC
    // year -43. An offset is applied only when the template has a field for it: 10:00Z under X
    // becomes 12:00 in Berlin's summer, while the Z after the default template is left unread.
    const struct {
        QString tmpl;
        QString text;
        std::optional<QString> locale;
        qint64 expected;
    } cases[] = {
        {kDefaultDateTemplate, "2022-03-04T05:06:07", std::nullopt, local(2022, 3, 4, 5, 6, 7)},
        // What follows the template is ignored.
        {kDefaultDateTemplate, "2022-03-04T05:06:07Z", std::nullopt, local(2022, 3, 4, 5, 6, 7)},
        {"{::dd}.{::MM}.{::yyyy}", "04.03.2022", std::nullopt, local(2022, 3, 4)},
        {"{::d}/{::M}/{::yy}", "4/3/22", std::nullopt, local(2022, 3, 4)},
        {"{::d}/{::M}/{::yy}", "4/3/45", std::nullopt, local(2045, 3, 4)},
        {"{::d}/{::M}/{::yy}", "4/3/46", std::nullopt, local(1946, 3, 4)},
        {"{::yyyy}{::MM}{::dd}{::HH}{::mm}", "202203040506", std::nullopt, local(2022, 3, 4, 5, 6)},
        {"{::MMMM} {::d}, {::yyyy}", "march 4, 2022", "", local(2022, 3, 4)},
        {"{::MMM} {::d}, {::yyyy}", "Mar 4, 2022", "en-US", local(2022, 3, 4)},
        {"{::EEEE}, {::d}. {::MMMM} {::yyyy}", "Freitag, 4. März 2022", "de-DE", local(2022, 3, 4)},
        {"{::EEE} {::dd} {::MMM} {::yyyy}", "ven. 04 mars 2022", "fr-FR", local(2022, 3, 4)},
        {"{::h}:{::mm} {::a}", "12:30 AM", std::nullopt, local(1970, 1, 1, 0, 30)},
        {"{::h}:{::mm} {::a}", "5:06 pm", std::nullopt, local(1970, 1, 1, 17, 6)},
        {"{::HH}:{::mm}:{::ss}.{::SSS}", "01:02:03.5", std::nullopt, local(1970, 1, 1, 1, 2, 3, 500000)},
        {"{::ss}.{::SSSSSS}", "07.123456", std::nullopt, local(1970, 1, 1, 0, 0, 7, 123456)},
        {"{::yyyy} {::G}", "44 BC", std::nullopt, local(-43, 1, 1)},
        {"{::yyyy}-{::MM}-{::dd}T{::HH}:{::mm}{::XXX}", "2022-07-01T12:00+02:00", std::nullopt,
         local(2022, 7, 1, 12, 0)},
        {"{::yyyy}-{::MM}-{::dd}T{::HH}:{::mm}{::X}", "2022-07-01T10:00Z", std::nullopt, local(2022, 7, 1, 12, 0)},
        {"on {::yyyy}", "on 2024", std::nullopt, local(2024, 1, 1)},
        {"{::yyyy}-{::MM}-{::dd}", "2024-02-29", std::nullopt, local(2024, 2, 29)},
    };
    for (const auto &c : cases) {
        // The optional itself is compared, so a refused text shows up as a mismatch and is never
        // dereferenced.
        EXPECT_EQ(parseDateWithFormat(c.tmpl, c.text, c.locale), c.expected)
            << c.tmpl.toStdString() << " / " << c.text.toStdString();
    }
}

TEST_F(DateParseTest, RefusesTextsThatDoNotMatch)
{
    // Parsing does not carry the way civilToMicros does: month 13 or 29 February 2023 is refused,
    // not moved into the next month. Literal characters must match exactly, including a leading
    // space the template does not have, and month names must belong to the locale in use.
    const struct {
        QString tmpl;
        QString text;
    } cases[] = {
        {kDefaultDateTemplate, "2022-03-04"},
        {kDefaultDateTemplate, ""},
        {kDefaultDateTemplate, " 2022-03-04T05:06:07"},
        {"{::dd}.{::MM}.{::yyyy}", "04-03-2022"},
        {"{::yyyy}-{::MM}-{::dd}", "2022-13-01"},
        {"{::yyyy}-{::MM}-{::dd}", "2023-02-29"},
        {"{::yyyy}-{::MM}-{::dd}", "2022-00-10"},
        {"{::HH}:{::mm}", "24:00"},
        {"{::HH}:{::mm}", "23:60"},
        {"{::h} {::a}", "13 PM"},
        {"{::MMMM} {::yyyy}", "Marchh 2022"},
        {"{::MMMM} {::yyyy}", "März 2022"},
        {"{::yyyy}", "999999"},
        {"no fields", "no field"},
        // A pattern letter the date formatter does not know.
        {"{::b}", "x"},
        {"", "2022"},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(parseDateWithFormat(c.tmpl, c.text).has_value())
            << c.tmpl.toStdString() << " / " << c.text.toStdString();
    }
    // A template of literals alone still gives a date once all of it has matched; the extra "!" is
    // ignored as any tail is.
    EXPECT_TRUE(parseDateWithFormat("no fields", "no fields!").has_value());
}

TEST_F(DateParseTest, LocalTimesAcrossDaylightSavingChanges)
{
    const QString t = "{::yyyy}-{::MM}-{::dd} {::HH}:{::mm}";
    // A text reads as the wall clock it shows in every zone: the 02:30 that Berlin skips, the 02:30
    // it has twice; the instant is the zone's, the skipped time with the offset before the change.
    const qint64 skipped = *civilToMicros({2022, 3, 27, 2, 30, 0, 0}, false);
    const qint64 twice = *civilToMicros({2022, 10, 30, 2, 30, 0, 0}, false);
    const qint64 summer = *civilToMicros({2022, 7, 1, 12, 0, 0, 0}, false);
    // The three counts were made under Berlin, and parsing must give the same ones under each
    // zone, which shows that no zone offset enters the reading of a plain text.
    for (const char *zone : {"Europe/Berlin", "America/New_York", "UTC"}) {
        ASSERT_TRUE(setLocalTimeZone(zone));
        EXPECT_EQ(parseDateWithFormat(t, "2022-03-27 02:30"), skipped) << zone;
        EXPECT_EQ(parseDateWithFormat(t, "2022-10-30 02:30"), twice) << zone;
        EXPECT_EQ(parseDateWithFormat(t, "2022-07-01 12:00"), summer) << zone;
    }
    ASSERT_TRUE(setLocalTimeZone("Europe/Berlin"));
    // 02:30 less the winter offset of one hour is 01:30 UTC.
    EXPECT_EQ(instantOf(skipped, false), *civilToMicros({2022, 3, 27, 1, 30, 0, 0}, true));
    // The first of the two 02:30s is meant, still at +2 h, hence 00:30 UTC.
    EXPECT_EQ(instantOf(twice, false), *civilToMicros({2022, 10, 30, 0, 30, 0, 0}, true));
    ASSERT_TRUE(setLocalTimeZone("America/New_York"));
    // The same count now means noon in New York, four hours behind UTC in July; localWallAt must
    // lead back to it.
    EXPECT_EQ(instantOf(summer, false), *civilToMicros({2022, 7, 1, 16, 0, 0, 0}, true));
    EXPECT_EQ(localWallAt(*civilToMicros({2022, 7, 1, 16, 0, 0, 0}, true)), summer);
    ASSERT_TRUE(setLocalTimeZone("UTC"));
}

TEST_F(DateParseTest, FormattedTextReadsBack)
{
    // Whole seconds only, because the template below has no fraction field to carry more. The
    // evening hour makes the day period matter: {::hh} writes 09, and only {::a} brings back 21.
    const qint64 d = local(2023, 11, 5, 21, 4, 9);
    for (const QString locale : {"en-US", "de-DE", "fr-FR", "es-ES", "ja-JP", "ru-RU"}) {
        const QString t = "{::EEEE} {::d} {::MMMM} {::yyyy} {::hh}:{::mm}:{::ss} {::a}";
        // Names of days, months and day periods depend on the locale, so writing and reading must
        // be given the same one.
        const auto text = formatDateWithTemplate(t, d, false, locale);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(parseDateWithFormat(t, *text, locale), d) << text->toStdString();
    }
}

} // namespace
} // namespace qv
