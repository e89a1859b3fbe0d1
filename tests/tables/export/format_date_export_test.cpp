/*
 * Checks that a date template made of {::token} parts turns into the right text for a language tag
 * and an instant, and that a built-in sample date stands in when the caller passes none.
 */
#include "tables/export/format_date_export.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(FormatDateForExport, RendersTemplatesThroughTheirSpreadsheetCode)
{
    const FormulaDateTime date{1706708707000000LL, true}; // 2024-01-31 13:45:07 UTC
    const struct {
        const char *tmpl;
        const char *locale;
        const char *expected;
    } cases[] = {
        {"{::yyyy}-{::MM}-{::dd} {::HH}:{::mm}:{::ss}", "", "2024-01-31 13:45:07"},
        {"{::h}:{::mm} {::a}", "en-US", "1:45 PM"},
        {"{::EEEE}, {::d}. {::MMMM} {::yyyy}", "de-DE", "Mittwoch, 31. Januar 2024"},
        {"{::MMM} {::d}", "xh-ZA", "Jan 31"},
        {"", "", "2024-01-31 13:45:07"},
    };
    // The last two rows pin the fallbacks: xh-ZA still gets the English Jan, and an empty template
    // gives a full date and time.
    for (const auto &c : cases)
        EXPECT_EQ(formatDateForExport(QString::fromUtf8(c.tmpl), QString::fromUtf8(c.locale), date).toStdString(),
                  c.expected)
            << c.tmpl;
}

TEST(FormatDateForExport, SampleAndFailures)
{
    EXPECT_EQ(formatDateForExport(QStringLiteral("{::dd}/{::MM} {::HH}:{::mm}:{::ss}"), QString()),
              QStringLiteral("15/03 14:37:52"));
    // A rejected token, here three y's, comes back as text with a prefix instead of as an
    // exception.
    EXPECT_TRUE(formatDateForExport(QStringLiteral("{::yyy}"), QString()).startsWith(QStringLiteral("ERROR ")));
}
