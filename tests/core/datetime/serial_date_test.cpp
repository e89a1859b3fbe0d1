/*
 * Checks how spreadsheet serial numbers, microseconds since 1970 and day fractions turn into civil
 * date and time fields. Serials go through serialToDateTime, whose result is empty when no date
 * fits, so the tests assert a value before reading it. A flag on that call decides whether
 * fractions of a second survive.
 */
#include "core/datetime/serial_date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qv;

namespace {
CivilDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0)
{
    return CivilDateTime{y, mo, d, h, mi, s, us};
}
} // namespace

TEST(SerialDate, SerialsOfThe1900DateSystem)
{
    // Whole serials count days from 1899-12-30, so 60 is 28 February 1900 and 61 is 1 March, 1900
    // having no leap day.
    const struct {
        double serial;
        CivilDateTime expected;
    } cases[] = {
        {0, at(1899, 12, 30)},
        {1, at(1899, 12, 31)},
        {60, at(1900, 2, 28)},
        {61, at(1900, 3, 1)},
        {61.5, at(1900, 3, 1, 12)},
        {62, at(1900, 3, 2)},
        {43543, at(2019, 3, 19)},
        {45000.5, at(2023, 3, 15, 12)},
        {-1, at(1899, 12, 29)},
        // Above 61 the time is cut to whole seconds, a millisecond part above 500 rounding up.
        {45000 + (36000.501 / 86400), at(2023, 3, 15, 10, 0, 1)},
        {45000 + (36000.5 / 86400), at(2023, 3, 15, 10, 0, 0)},
        // Up to 61 the microseconds stay.
        {1.0 + 0.25 / 86400, at(1899, 12, 31, 0, 0, 0, 250000)},
    };
    for (const auto &c : cases) {
        const auto d = serialToDateTime(c.serial);
        ASSERT_TRUE(d.has_value()) << c.serial;
        EXPECT_EQ(*d, c.expected) << c.serial;
    }
}

TEST(SerialDate, KeepsFractionsOfASecondWhenAsked)
{
    const auto d = serialToDateTime(45000 + (36000.123 / 86400), true);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->second, 0);
    // Near 45000 a double resolves about 0.6 microseconds of a day, so the comparison is made in
    // whole milliseconds.
    EXPECT_EQ(d->microsecond / 1000, 123);
}

TEST(SerialDate, RefusesSerialsThatAreNoDate)
{
    EXPECT_FALSE(serialToDateTime(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(serialToDateTime(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(serialToDateTime(1e300));
    EXPECT_FALSE(serialToDateTime(-1e300));
    // Past the last day whose microseconds since 1970 fit 64 bits no year is invented by wrapping.
    for (double serial : {106'777'561.0, 150'000'000.0, -150'000'000.0})
        EXPECT_FALSE(serialToDateTime(serial)) << serial;
    // 99,000,000 days are about 271,000 years, still inside the 64-bit range.
    const auto last = serialToDateTime(99'000'000.0);
    ASSERT_TRUE(last);
    EXPECT_GT(last->year, 270'000);
}

TEST(SerialDate, CivilFieldsOfInstants)
{
    // 2024-02-29 12:34:56.789 UTC, and one microsecond before the epoch.
    EXPECT_EQ(microsToCivil(1709210096789000LL, true), at(2024, 2, 29, 12, 34, 56, 789000));
    EXPECT_EQ(microsToCivil(-1, true), at(1969, 12, 31, 23, 59, 59, 999999));
    // 0.75 of 24 hours is 18:00 exactly.
    const TimeOfDay t = dayFractionToTime(0.75);
    EXPECT_EQ(t.hours, 18);
    EXPECT_EQ(t.minutes, 0);
    EXPECT_EQ(t.microseconds, 0);
}
