/*
 * Checks the TEXT formula function, which renders a cell through a spreadsheet-style format.
 * textFixture() stores cell and format in columns, the formula reads them back with COLUMN, and
 * the result is compared as text.
 */
#include "core/formula/formula_format_value.h"
#include "support/formula_test_support.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::FormulaFixture;

namespace {

// The cell in "c" and the format in "f", so that the format needs no quoting inside the formula.
FormulaFixture textFixture(const FormulaValue &cell, const char *format = "")
{
    FormulaFixture f;
    f.column("c", cell).column("f", FormulaValue::text(QString::fromUtf8(format)));
    return f;
}

} // namespace

TEST(TextFunction, RendersTheCellByItsOwnKind)
{
    // 2024-01-31 13:45:00 UTC.
    const qint64 micros = 1706708700000000LL;
    // The true given to dateTime marks the value as UTC, so these rows do not depend on the
    // machine's time zone.
    const struct {
        FormulaValue cell;
        const char *format;
        const char *expected;
    } cases[] = {
        {FormulaValue::real(12.3), "###.##", "12.3"},
        {FormulaValue::integer(1234), "#,##0.00", "1,234.00"},
        {FormulaValue::real(0.256), "0.0%", "25.6%"},
        {FormulaValue::dateTime(micros, true), "yyyy-mm-dd hh:mm", "2024-01-31 13:45"},
        {FormulaValue::dateTime(micros, true), "General", "1/31/24"},
        // Texts, booleans and the empty value go to the text section or show their plain text.
        {FormulaValue::text(QStringLiteral("12")), "0.00", "12"},
        {FormulaValue::text(QStringLiteral("abc")), "\"<\"@\">\"", "<abc>"},
        {FormulaValue::boolean(true), "0.00", "true"},
        {FormulaValue::boolean(true), "General", "TRUE"},
        {FormulaValue(), "0.00", "null"},
        {FormulaValue::list({FormulaValue::integer(1), FormulaValue::text(QStringLiteral("a"))}), "0", "[1, a]"},
    };
    for (const auto &c : cases) {
        const FormulaFixture f = textFixture(c.cell, c.format);
        EXPECT_EQ(f.text(QStringLiteral("TEXT(COLUMN(\"c\"), COLUMN(\"f\"))")), c.expected) << c.format;
    }
}

TEST(TextFunction, LocalDateTimesRenderInLocalTime)
{
    // The local zone is shared by the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    const QString saved = localTimeZoneId();
    ASSERT_TRUE(setLocalTimeZone(QStringLiteral("America/New_York")));
    // Without the UTC mark the value is local, so the 8:45 that went in must come out again, not a
    // time shifted by New York's five hours.
    const FormulaFixture f = textFixture(FormulaValue::dateTime(*civilToMicros({2024, 1, 31, 8, 45, 0, 0}, false)));
    EXPECT_EQ(f.text(QStringLiteral("TEXT(COLUMN(\"c\"), \"h:mm AM/PM\")")), "8:45 AM");
    setLocalTimeZone(saved);
}

TEST(TextFunction, FailuresOfTheEngineFailTheCall)
{
    // Read as a date, 1e300 lies far beyond any calendar range, so the formatting itself fails.
    // That must surface as a failure of the call which is not classed as a formula error.
    const FormulaFixture f = textFixture(FormulaValue::real(1e300));
    const FormulaResult r = f.eval(QStringLiteral("TEXT(COLUMN(\"c\"), \"yyyy\")"));
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.failure().isFormulaError());
}
