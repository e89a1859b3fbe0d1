/*
 * Checks the date functions by evaluating formulas and comparing the text shown, mostly from
 * tables run under a chosen time zone. A ZoneAndClock object is made before the fixture to set the
 * zone, and in one test the clock too, because local dates are built and read back in that zone.
 * Expected texts keep two outcomes apart, #ERROR(invalid) and #FAIL, and a row fails if one turns
 * into the other. The last test skips formula evaluation and calls the date builder directly on
 * argument nodes.
 */
#include "support/formula_test_support.h"

#include "core/formula/functions/functions_date.h"

#include <QRegularExpression>

#include <cmath>

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::FormulaFixture;
using test::ZoneAndClock;

// One zone has no daylight saving and the others lie east and west of UTC, so a result that
// slipped by the zone offset would show in at least one of them.
const char *const kZones[] = {"UTC", "Europe/Berlin", "America/New_York"};

// Calendar results that read the same in every zone.
TEST(DateFunctionsTest, CalendarResultsInEveryZone)
{
    // Parts outside their usual range carry over: month 13 of 2022 is January 2023, and day 0 of
    // March is the last day of February. In "DATE(2022, 1, 1, 24, -1, 61)" the 24 hours reach the
    // next midnight, minus 60 and plus 61 seconds, which leaves 00:00:01. Fractions are cut off,
    // so day 1.9 is day 1. The year 275759 is still accepted, while 275760 fails.
    const struct {
        const char *formula;
        const char *shown;
    } cases[] = {
        {"DATE(2022)", "2022-01-01 00:00:00"},
        {"DATE(2022, 13, 1)", "2023-01-01 00:00:00"},
        {"DATE(2023, 3, 0)", "2023-02-28 00:00:00"},
        {"DATE(2022, 1, 1.9)", "2022-01-01 00:00:00"},
        {"DATE(2022, 1, 1, 24, -1, 61)", "2022-01-02 00:00:01"},
        {"DATE(2022, -1, 1)", "2021-11-01 00:00:00"},
        {"DATE(275759, 12, 31)", "275759-12-31 00:00:00"},
        {"DATE(-271820, 1, 1)", "-271820-01-01 00:00:00"},
        {"DATE(275760)", "#FAIL"},
        {"DATE(2022, 1, 3000000000)", "#FAIL"},
        {"DATE(\"2022\", 1, 1)", "#FAIL"},
        {"DATE(2022, 1/0)", "#FAIL"},
        {"WEEKDAY(DATE(2023,1,1))", "7"},
        {"WEEKDAY(DATE(2023,1,2))", "1"},
        {"YEAR(\"2022-03-04T05:06:07\") + MONTH(DATE(2022,3,4)) + DAY(DATE(2022,3,4))", "2029"},
        {"HOUR(DATE(2023,1,1,17,12,26)) + MINUTE(DATE(2023,1,1,17,12,26)) + SECOND(DATE(2023,1,1,17,12,26))", "55"},
        {"YEAR(\"2022-03-04\")", "#ERROR(invalid)"},
        {"YEAR(5)", "#ERROR(invalid)"},
        {"YEAR(SPLIT(\"\", \"-\"))", "#ERROR(invalid)"},
        {"DATEADD(DATE(2023,1,31), 1, \"months\")", "2023-02-28 00:00:00"},
        {"DATEADD(DATE(2024,1,31), 1, \"months\")", "2024-02-29 00:00:00"},
        {"DATEADD(DATE(2023,3,31), -1, \"months\")", "2023-02-28 00:00:00"},
        {"DATEADD(DATE(2023,1,15,10,30), -13, \"months\")", "2021-12-15 10:30:00"},
        {"DATEADD(DATE(2022,1,1), 1.9, \"days\")", "2022-01-02 00:00:00"},
        {"DATEADD(DATE(2022,1,1), -2, \"weeks\")", "2021-12-18 00:00:00"},
        {"DATEADD(DATE(2022,1,1), 90, \"minutes\")", "2022-01-01 01:30:00"},
        {"DATEADD(\"2022-01-01T00:00:00\", \"30\", \"seconds\")", "2022-01-01 00:00:30"},
        {"DATEADD(DATE(2022,1,1), 1, \"Days\")", "#ERROR(invalid)"},
        {"DATEADD(DATE(2022,1,1), \"x\", \"days\")", "#ERROR(invalid)"},
        {"DATEADD(\"01.01.2022\", 1, \"days\")", "#ERROR(invalid)"},
        {"DATEADD(DATE(2022,1,1), SPLIT(\"\", \"-\"), \"days\")", "#ERROR(invalid)"},
        {"DATEADD(DATE(2022,1,1), 3000000000, \"seconds\")", "2117-01-25 05:20:00"},
        {"DATEADD(DATE(2022,1,1), -3000000000.7, \"seconds\")", "1926-12-08 18:40:00"},
        {"DATEADD(DATE(2022,1,1), 2400000000, \"months\")", "#FAIL"},
        {"DATEADD(DATE(2022,1,1), 100000000000000000000000, \"days\")", "#FAIL"},
        {"DATEADD(DATE(2022,1,1), -9300000000000000000, \"weeks\")", "#FAIL"},
        {"DATEADD(DATE(2022,1,1), 9007199254740992, \"seconds\")", "#FAIL"},
        {"DATEADD(DATE(2022,1,1), 1/0, \"hours\")", "#FAIL"},
        {"DATEADD(DATE(275759,12,31), 1, \"days\")", "#FAIL"},
        {"DATEBETWEEN(DATE(2022,1,3), DATE(2022,1,1), \"days\")", "2"},
        {"DATEBETWEEN(DATE(2022,1,1), DATE(2022,1,3), \"days\")", "-2"},
        {"DATEBETWEEN(DATE(2022,1,3,12), DATE(2022,1,1,13), \"days\")", "1"},
        {"DATEBETWEEN(DATE(2022,3,1), DATE(2022,1,31), \"months\")", "1"},
        {"DATEBETWEEN(DATE(2022,1,31), DATE(2022,1,1), \"months\")", "0"},
        {"DATEBETWEEN(DATE(2022,1,1), DATE(2022,3,1), \"months\")", "-2"},
        {"DATEBETWEEN(DATE(2023,1,1), DATE(2022,1,2), \"years\")", "0"},
        {"DATEBETWEEN(DATE(2024,2,29), DATE(2020,2,29), \"years\")", "4"},
        {"DATEBETWEEN(DATE(2022,1,15), DATE(2022,1,1), \"weeks\")", "2"},
        {"DATEBETWEEN(DATE(2022,1,1,1), DATE(2022,1,1), \"minutes\")", "60"},
        {"DATEBETWEEN(DATE(2022,1,1), DATE(2022,1,1), \"Years\")", "#ERROR(invalid)"},
        {"DATEBETWEEN(DATE(2022,1,1), SPLIT(\"\", \"-\"), \"days\")", "#ERROR(invalid)"},
        {"STARTOF(DATE(2022,1,3), \"months\")", "2022-01-01 00:00:00"},
        {"STARTOF(DATE(2022,7,5,13,14,15), \"years\")", "2022-01-01 00:00:00"},
        {"STARTOF(DATE(2022,1,5,13), \"weeks\")", "2022-01-03 00:00:00"},
        {"STARTOF(DATE(2022,1,5,13), \"weeks-sun\")", "2022-01-02 00:00:00"},
        {"STARTOF(DATE(2022,1,5,13), \"weeks-sat\")", "2022-01-01 00:00:00"},
        {"STARTOF(DATE(2022,1,3,13), \"weeks\")", "2022-01-03 00:00:00"},
        {"STARTOF(DATE(2022,1,5,13,14,15), \"days\")", "2022-01-05 00:00:00"},
        {"STARTOF(DATE(2022,1,5,13,14,15), \"hours\")", "2022-01-05 13:00:00"},
        {"STARTOF(DATE(2022,1,5,13,14,15), \"minutes\")", "2022-01-05 13:14:00"},
        {"STARTOF(DATE(2022,1,5,13,14,15), \"seconds\")", "2022-01-05 13:14:15"},
        {"STARTOF(DATE(2022,1,5), \"week\")", "#ERROR(invalid)"},
        {"DTEQ(DATE(2022,1,5,10), DATE(2022,1,5,23), FALSE)", "TRUE"},
        {"DTEQ(DATE(2022,1,5,10), DATE(2022,1,5,23), TRUE)", "FALSE"},
        {"DTEQ(DATE(2022,1,5,10), DATE(2022,1,5,10), TRUE)", "TRUE"},
        {"DTGT(DATE(2022,1,6), DATE(2022,1,5,23), FALSE)", "TRUE"},
        {"DTLT(DATE(2022,1,5), DATE(2022,1,5,23), FALSE)", "FALSE"},
        {"DTLT(DATE(2022,1,5), DATE(2022,1,5,23), TRUE)", "TRUE"},
        {"DTGTE(DATE(2022,1,5,23), DATE(2022,1,5), FALSE)", "TRUE"},
        {"DTLTE(DATE(2022,1,6), DATE(2022,1,5), FALSE)", "FALSE"},
        {"DTGT(\"2022-01-06T00:00:00\", DATE(2022,1,5), TRUE)", "#FAIL"},
        {"DTGT(DATE(2022,1,6), DATE(2022,1,5), \"TRUE\")", "#FAIL"},
    };
    // Date text has to include a time: YEAR accepts "2022-03-04T05:06:07", but "2022-03-04" gives
    // #ERROR(invalid). DTGT expects #FAIL even for text in the full form. Units are matched
    // exactly, so "Days" and "week" are invalid.
    for (const char *zone : kZones) {
        ZoneAndClock z(zone);
        // Adding months keeps the day if the target month has it and otherwise takes that month's
        // last day, so January 31 plus one month is February 28 in 2023 and February 29 in 2024.
        // Amounts are cut toward zero before use: -3000000000.7 seconds ends at 18:40:00, where
        // the extra 0.7 would have given 18:39:59.
        FormulaFixture f;
        // The last argument of the DT comparisons says whether the time counts: 10:00 and 23:00 on
        // the same day are equal with FALSE and different with TRUE. For STARTOF, Wednesday
        // 2022-01-05 goes back to Monday the 3rd with "weeks", to Sunday the 2nd with "weeks-sun"
        // and to Saturday the 1st with "weeks-sat".
        for (const auto &c : cases)
            EXPECT_EQ(f.text(c.formula), c.shown) << zone << ": " << c.formula;
    }
}

// Months and years truncate toward zero, and a difference under one unit, either way, is a plain 0:
// never -0, which shows as "-0" and sorts before 0.
TEST(DateFunctionsTest, MonthAndYearDifferencesUnderOneUnitAreZero)
{
    // Several spans appear in both orders, since truncation must reach 0 from either side. From
    // March 31 23:00 to April 30 00:00 is no full month: a month later, with the day limited to
    // 30, is April 30 23:00, which has not been reached. February 29, 2024 to February 27, 2025
    // likewise stops short of a year.
    const struct {
        const char *dates;
        const char *unit;
    } cases[] = {
        {"DATE(2022,1,1), DATE(2022,1,1)", "months"},
        {"DATE(2022,1,1), DATE(2022,1,1)", "years"},
        {"DATE(2022,1,1), DATE(2022,1,15)", "months"},
        {"DATE(2022,1,15), DATE(2022,1,1)", "months"},
        {"DATE(2022,1,1), DATE(2022,1,1,0,0,1)", "months"},
        {"DATE(2022,1,1,0,0,1), DATE(2022,1,1)", "years"},
        {"DATE(2022,3,31,23), DATE(2022,4,30)", "months"},
        {"DATE(2022,4,30), DATE(2022,3,31,23)", "months"},
        {"DATE(1969,12,31,23,59,59), DATE(1970,1,1)", "months"},
        {"DATE(2022,1,1), DATE(2022,12,31)", "years"},
        {"DATE(2022,12,31), DATE(2022,1,1)", "years"},
        {"DATE(2024,2,29), DATE(2025,2,27)", "years"},
    };
    for (const char *zone : kZones) {
        ZoneAndClock z(zone);
        FormulaFixture f;
        for (const auto &c : cases) {
            const QString formula = QStringLiteral("DATEBETWEEN(%1, \"%2\")").arg(c.dates, c.unit);
            const FormulaResult r = f.eval(formula);
            // The kind is checked first because asReal() below relies on it.
            ASSERT_TRUE(r.ok() && r->isReal()) << zone << ": " << formula.toStdString();
            // Negative zero equals zero in a numeric comparison, so only the sign bit can tell
            // them apart.
            EXPECT_FALSE(std::signbit(r->asReal())) << zone << ": " << formula.toStdString();
            EXPECT_EQ(f.text(formula), "0") << zone << ": " << formula.toStdString();
        }
        // Whole units the other way keep their sign.
        EXPECT_EQ(f.text("DATEBETWEEN(DATE(2022,1,1), DATE(2022,2,1), \"months\")"), "-1") << zone;
        EXPECT_EQ(f.text("DATEBETWEEN(DATE(2022,1,1), DATE(2023,1,1), \"years\")"), "-1") << zone;
    }
}

TEST(DateFunctionsTest, EmptyDatesAndAmountsAreTypeMismatches)
{
    FormulaFixture f;
    f.emptyColumn("e");
    // The DATEBETWEEN row also has an unknown unit and still expects #FAIL, so there the empty
    // date is noticed first, the reverse of DATEADD in the last check. Unreadable text such as
    // "01.01.2022" is a different case and gives #ERROR(invalid).
    for (const char *formula :
         {"YEAR(COLUMN(\"e\"))", "DATEADD(COLUMN(\"e\"), 1, \"days\")", "DATEADD(DATE(2022), COLUMN(\"e\"), \"days\")",
          "DATEBETWEEN(COLUMN(\"e\"), DATE(2022), \"x\")", "STARTOF(COLUMN(\"e\"), \"days\")",
          "DTEQ(COLUMN(\"e\"), DATE(2022), TRUE)"})
        EXPECT_EQ(f.text(formula), "#FAIL") << formula;
    // An unknown unit is reported before an empty date or amount.
    EXPECT_EQ(f.text("DATEADD(COLUMN(\"e\"), 1, \"day\")"), "#ERROR(invalid)");
}

// Days and weeks keep the wall-clock time across a daylight-saving change; hours stay elapsed time.
TEST(DateFunctionsTest, DaylightSavingEdges)
{
    // Berlin's clocks go from 02:00 to 03:00 on 2022-03-27, so 12:00 the day before plus one day
    // is 12:00, but plus 24 hours is 13:00. October 30 has 25 hours, so there 24 hours lead to
    // 11:00. A wall time inside the spring gap does not exist and moves on by the hour: 02:30
    // becomes 03:30 in Berlin, 02:15 becomes 03:15 in New York.
    const struct {
        const char *zone;
        const char *formula;
        const char *shown;
    } cases[] = {
        {"Europe/Berlin", "DATEADD(DATE(2022,3,26,12), 1, \"days\")", "2022-03-27 12:00:00"},
        {"Europe/Berlin", "DATEADD(DATE(2022,3,26,12), 24, \"hours\")", "2022-03-27 13:00:00"},
        {"Europe/Berlin", "DATEADD(DATE(2022,3,20,23), 1, \"weeks\")", "2022-03-27 23:00:00"},
        {"Europe/Berlin", "DATEADD(DATE(2022,10,29,12), 1, \"days\")", "2022-10-30 12:00:00"},
        {"Europe/Berlin", "DATEADD(DATE(2022,10,29,12), 24, \"hours\")", "2022-10-30 11:00:00"},
        {"Europe/Berlin", "DATEADD(DATE(2022,2,27,2,30), 1, \"months\")", "2022-03-27 03:30:00"},
        {"Europe/Berlin", "DATE(2022,3,27,2,30)", "2022-03-27 03:30:00"},
        {"Europe/Berlin", "DATEBETWEEN(DATE(2022,3,28), DATE(2022,3,21), \"weeks\")", "1"},
        {"Europe/Berlin", "DATEBETWEEN(DATE(2022,3,28), DATE(2022,3,21), \"days\")", "7"},
        {"Europe/Berlin", "DATEBETWEEN(DATE(2022,3,28), DATE(2022,3,21), \"hours\")", "167"},
        {"Europe/Berlin", "DATEBETWEEN(DATE(2022,10,31), DATE(2022,10,30), \"hours\")", "25"},
        {"Europe/Berlin", "STARTOF(DATE(2022,3,27,12), \"days\")", "2022-03-27 00:00:00"},
        {"Europe/Berlin", "STARTOF(DATE(2022,3,30,12), \"weeks\")", "2022-03-28 00:00:00"},
        {"Europe/Berlin", "HOUR(DATEADD(DATE(2022,10,30,1,30), 1, \"hours\"))", "2"},
        {"Europe/Berlin", "HOUR(DATEADD(DATE(2022,10,30,1,30), 2, \"hours\"))", "2"},
        // A date-time is its wall clock: the second 02:30 of the night clocks go back is 02:30, and
        // elapsed time from it counts from the first.
        {"Europe/Berlin",
         "DATEBETWEEN(STARTOF(DATEADD(DATE(2022,10,30,1,30), 2, \"hours\"), \"hours\"), DATE(2022,10,30), \"minutes\")",
         "120"},
        {"America/New_York", "DATEADD(DATE(2022,3,12,23,30), 1, \"days\")", "2022-03-13 23:30:00"},
        {"America/New_York", "DATEADD(DATE(2022,3,12,23,30), 24, \"hours\")", "2022-03-14 00:30:00"},
        {"America/New_York", "DATEADD(DATE(2022,11,5,0,30), 1, \"weeks\")", "2022-11-12 00:30:00"},
        {"America/New_York", "DATEADD(DATE(2022,11,6,0,30), 2, \"hours\")", "2022-11-06 01:30:00"},
        {"America/New_York", "DATE(2022,3,13,2,15)", "2022-03-13 03:15:00"},
        {"America/New_York", "DATEBETWEEN(DATE(2022,11,13), DATE(2022,11,6), \"weeks\")", "1"},
        {"America/New_York", "DATEBETWEEN(DATE(2022,3,14), DATE(2022,3,13), \"hours\")", "23"},
        {"America/New_York", "STARTOF(DATE(2022,11,8), \"weeks-sun\")", "2022-11-06 00:00:00"},
        {"UTC", "DATEADD(DATE(2022,3,26,12), 24, \"hours\")", "2022-03-27 12:00:00"},
        {"UTC", "DATEADD(DATE(2022,1,1), 2200000000, \"hours\")", "252996-10-22 16:00:00"},
        // The widest supported span does not overflow.
        {"UTC", "DATEBETWEEN(DATE(275759,1,1), DATE(-271820,1,1), \"seconds\")", "17279924227200"},
    };
    // March 21 to 28 in Berlin is 167 hours, one short of 7 * 24, yet must count as 7 days and 1
    // week. Dividing elapsed hours by 24 and truncating would give 6.
    for (const auto &c : cases) {
        ZoneAndClock z(c.zone);
        FormulaFixture f;
        // The widest span is 17,279,924,227,200 seconds, about 1.7e19 microseconds. That is beyond
        // a signed 64-bit integer, which ends near 9.2e18, although both ends fit on their own, so
        // the two values cannot simply be subtracted as microseconds.
        EXPECT_EQ(f.text(c.formula), c.shown) << c.zone << ": " << c.formula;
    }
}

TEST(DateFunctionsTest, UtcDatesKeepTheirFrame)
{
    // A zone away from UTC is needed here, because in UTC a value wrongly read as local would look
    // the same.
    ZoneAndClock z("America/New_York");
    FormulaFixture f;
    // 02:00 UTC on March 1 is 21:00 on February 28 in New York. HOUR must therefore give 2 and not
    // 21, and results derived from this value keep the trailing Z.
    f.column("u", FormulaValue::dateTime(*civilToMicros({2022, 3, 1, 2, 0, 0, 0}, true), true));
    EXPECT_EQ(f.text("HOUR(COLUMN(\"u\"))"), "2");
    EXPECT_EQ(f.text("STARTOF(COLUMN(\"u\"), \"days\")"), "2022-03-01 00:00:00Z");
    EXPECT_EQ(f.text("DATEADD(COLUMN(\"u\"), 1, \"months\")"), "2022-04-01 02:00:00Z");
    // With the time included, the two sides are the same instant and so equal. Without it, each
    // side gives the day of its own frame, March 1 against February 28, and they differ.
    EXPECT_EQ(f.text("DTEQ(COLUMN(\"u\"), DATE(2022,2,28,21), TRUE)"), "TRUE");
    EXPECT_EQ(f.text("DTEQ(COLUMN(\"u\"), DATE(2022,2,28,21), FALSE)"), "FALSE");
}

TEST(DateFunctionsTest, ClockFunctionsAndHelpExamples)
{
    for (const char *zone : kZones) {
        ZoneAndClock z(zone);
        // The wall time is converted to an instant in the zone just set, so the instant differs
        // between zones while NOW() reads the same in each. The zone therefore has to be in place
        // before this call.
        z.fixClock(instantOf(*civilToMicros({2023, 1, 1, 12, 22, 23, 456789}, false), false));
        FormulaFixture f;
        EXPECT_EQ(f.text("NOW()"), "2023-01-01 12:22:23.456789") << zone;
        EXPECT_EQ(f.text("TODAY()"), "2023-01-01 00:00:00") << zone;
        for (const char *name : {"NOW", "TODAY", "DATEADD", "DATEBETWEEN", "STARTOF", "YEAR", "MONTH", "DAY", "WEEKDAY",
                                 "HOUR", "MINUTE", "SECOND"}) {
            const FormulaRegistryEntry *entry = FormulaRegistry::instance().find(name);
            ASSERT_NE(entry, nullptr) << name;
            // The fixed clock matters here too: the examples for NOW and TODAY can match a
            // constant help result only at this moment.
            const FormulaResult r = f.eval(entry->function->example);
            ASSERT_TRUE(r.ok()) << name;
            const QString expected = entry->function->exampleResult;
            if (!r->isDateTime()) {
                EXPECT_EQ(r->toText().value, expected) << name;
                continue;
            }
            // Date results are shown in the help as their leading fields ("2022-1-1",
            // "2023-01-01T12:22:23"); each field must agree.
            const CivilDateTime c = microsToCivil(r->asDateTime().micros, false);
            const qint64 fields[] = {c.year, c.month, c.day, c.hour, c.minute, c.second};
            // Splitting "2022-1-1" gives 2022, 1 and 1. Comparing numbers makes "01" and "1"
            // equal, and fields the help leaves out are not checked.
            const QStringList parts = expected.split(QRegularExpression("[-T:]"));
            // More than six parts would run past the end of fields in the loop below.
            ASSERT_LE(parts.size(), 6) << name;
            for (int i = 0; i < parts.size(); ++i)
                EXPECT_EQ(parts[i].toLongLong(), fields[i]) << name << " field " << i;
        }
    }
}

TEST(DateFunctionsTest, DateValueEditorCallsDateDirectly)
{
    FormulaFixture f;
    // The parsed formula owns the tree, so it has to stay alive as long as node and its arguments
    // are used.
    const ParsedFormula call = parseFormula("DATE(2024, 2, 29, 8)");
    const auto *node = dynamic_cast<const FunctionCallNode *>(call.root.get());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(FormulaFixture::shown(evaluateDate(node->arguments, f.context())), "2024-02-29 08:00:00");
    // A direct call does not pass the parser's check of argument counts, so evaluateDate() has to
    // answer an empty list itself with an invalid-argument error.
    const FormulaArgs none;
    EXPECT_EQ(FormulaFixture::shown(evaluateDate(none, f.context())), "#ERROR(invalid)");
}

} // namespace
} // namespace qv
