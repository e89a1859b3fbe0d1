/*
 * Checks the time-zone lookups of civil_time.h against ICU and its calendar arithmetic against
 * fixed values. Two helpers put the same questions to ICU directly, and the first test compares
 * their answers with the remembered ones for three orders of the same instants. The second test
 * sends calendar fields through civilToMicros and back through microsToCivil. The local zone is
 * shared state, so each test sets its own first and puts UTC back at its end.
 */
#include "core/datetime/civil_time.h"

#include <gtest/gtest.h>

#include <unicode/basictz.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <memory>
#include <random>

namespace qv {
namespace {

// ICU counts in milliseconds, so the instant is divided on the way in and the summed offset
// multiplied on the way out. The division rounds down: -1 microsecond belongs to millisecond -1,
// where plain integer division would give 0.
qint64 icuOffset(const icu::TimeZone &zone, qint64 utcMicros)
{
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(double(floorDiv(utcMicros, 1000)), false, raw, dst, status);
    return (qint64(raw) + dst) * 1000;
}

// FORMER in both places takes the offset in force before a change. In Berlin a skipped 02:30 gets
// +1 h and becomes 01:30 UTC; a repeated 02:30 gets +2 h and becomes 00:30 UTC.
qint64 icuWallToUtc(const icu::BasicTimeZone &zone, qint64 wall)
{
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffsetFromLocal(double(floorDiv(wall, 1000)), UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER, raw, dst, status);
    return wall - (qint64(raw) + dst) * 1000;
}

// The zone offsets are remembered per day and per run between transitions; whatever order the
// instants come in, every answer must be the zone's own.
TEST(CivilTimeTest, RememberedOffsetsAgreeWithTheZone)
{
    // Lord Howe shifts by half an hour only, and Apia left out a whole day at the end of 2011,
    // inside the tested span.
    for (const char *id : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia"}) {
        ASSERT_TRUE(setLocalTimeZone(id));
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
        const auto *basic = dynamic_cast<const icu::BasicTimeZone *>(zone.get());
        ASSERT_NE(basic, nullptr);
        // Every 20 minutes (plus a few odd seconds) over four years around 2011, in order, then
        // backwards, then shuffled.
        const qint64 start = *civilToMicros({2009, 6, 1, 0, 0, 0, 0}, true);
        std::vector<qint64> instants;
        for (qint64 t = start; t < start + 4 * 366 * kMicrosPerDay; t += 20 * kMicrosPerMinute + 7 * kMicrosPerSecond)
            instants.push_back(t);
        std::vector<qint64> order = instants;
        std::reverse_copy(instants.begin(), instants.end(), std::back_inserter(order));
        std::vector<qint64> shuffled = instants;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
        order.insert(order.end(), shuffled.begin(), shuffled.end());
        int mismatches = 0;
        // Each number is tried both as a UTC instant and as a wall reading.
        for (const qint64 t : order) {
            if (localOffsetAt(t) != icuOffset(*zone, t))
                ++mismatches;
            if (localWallToUtc(t) != icuWallToUtc(*basic, t))
                ++mismatches;
        }
        EXPECT_EQ(mismatches, 0) << id;
    }
    setLocalTimeZone("UTC");
}

TEST(CivilTimeTest, CalendarFieldsRoundTripAndCarry)
{
    ASSERT_TRUE(setLocalTimeZone("America/New_York"));
    // Out-of-range fields carry: month 14 of 2023 is February 2024, and month 0, day 0 is the day
    // before 1 December 2022.
    const struct {
        CivilDateTime in;
        bool utc;
        CivilDateTime out;
    } cases[] = {
        {{2024, 2, 29, 23, 59, 59, 999999}, false, {2024, 2, 29, 23, 59, 59, 999999}},
        {{2023, 14, 1, 0, 0, 0, 0}, true, {2024, 2, 1, 0, 0, 0, 0}},
        {{2023, 0, 0, 0, 0, 0, 0}, true, {2022, 11, 30, 0, 0, 0, 0}},
        {{2023, 1, 1, -1, 0, 0, -1}, false, {2022, 12, 31, 22, 59, 59, 999999}},
        {{1, 1, 1, 0, 0, 0, 0}, true, {1, 1, 1, 0, 0, 0, 0}},
        {{0, 2, 29, 0, 0, 0, 0}, true, {0, 2, 29, 0, 0, 0, 0}},
        {{-271820, 1, 1, 0, 0, 0, 0}, true, {-271820, 1, 1, 0, 0, 0, 0}},
        {{275759, 12, 31, 23, 59, 59, 999999}, true, {275759, 12, 31, 23, 59, 59, 999999}},
    };
    for (const auto &c : cases) {
        const auto micros = civilToMicros(c.in, c.utc);
        ASSERT_TRUE(micros.has_value()) << c.in.year;
        const CivilDateTime back = microsToCivil(*micros, c.utc);
        EXPECT_EQ(
            std::tie(back.year, back.month, back.day, back.hour, back.minute, back.second, back.microsecond),
            std::tie(c.out.year, c.out.month, c.out.day, c.out.hour, c.out.minute, c.out.second, c.out.microsecond))
            << c.in.year << "-" << c.in.month;
    }
    // Whole years from -271820 to 275759 are accepted; huge fields must give no value instead of
    // overflowing.
    EXPECT_FALSE(civilToMicros({275760, 1, 1, 0, 0, 0, 0}, true).has_value());
    EXPECT_FALSE(civilToMicros({-271821, 12, 31, 23, 59, 59, 0}, true).has_value());
    EXPECT_FALSE(civilToMicros({qint64(1) << 50, 1, 1, 0, 0, 0, 0}, true).has_value());
    EXPECT_FALSE(civilToMicros({2022, 1, 1, qint64(1) << 62, 0, 0, 0}, true).has_value());
    EXPECT_EQ(weekdayFromDays(daysFromCivil(2023, 1, 1)), 7);
    EXPECT_EQ(weekdayFromDays(daysFromCivil(-1, 12, 31)), weekdayFromDays(daysFromCivil(0, 1, 7)));
    setLocalTimeZone("UTC");
}

} // namespace
} // namespace qv
