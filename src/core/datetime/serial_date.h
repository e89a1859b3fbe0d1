#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace qv {

// A calendar date and wall-clock time of day (proleptic Gregorian), the form in which the
// format-code engine reads every date-time. Elapsed times and serials are computed from these
// fields, never from instants, so a daylight-saving change never shifts them.
struct DateTimeFields {
    std::int64_t year = 1970;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0; // 0..999999

    bool operator==(const DateTimeFields &) const = default;

    // Days since 1 January 1970 of the calendar date.
    std::int64_t daysSinceEpoch() const;
    // Microseconds since 1970-01-01 00:00:00 of the wall-clock fields.
    std::int64_t wallMicros() const;
    static DateTimeFields fromWallMicros(std::int64_t micros);
    // 0 = Sunday .. 6 = Saturday.
    int weekday() const;
};

// The civil fields of an instant: in UTC for a UTC date-time, else in the machine's local time zone.
DateTimeFields civilFromEpochMicros(std::int64_t micros, bool utc);

// 30 December 1899, 00:00:00.000: day 0 of spreadsheet serials and the start of elapsed times.
const DateTimeFields &excel1900Epoch();

// Serial date-times of the 1900 date system: days since 30 December 1899, the fraction being the
// time of day. Fails (no value) for a serial that is not finite or whose date is out of range.
// Above serial 61 the time of day is cut to whole seconds unless `keepFraction`, in which case it is
// kept to the microsecond (a code that shows fractions of a second wants them).
std::optional<DateTimeFields> serialToDateTime(double serial, bool keepFraction = false);
// The date-time of x + 2,400,000.5 on the Julian-day scale (serials up to 61).
std::optional<DateTimeFields> julianDayToDateTime(double x);

struct TimeOfDay {
    std::int64_t hours = 0;
    int minutes = 0;
    int seconds = 0;
    int microseconds = 0;
};
// The wall-clock time of a fraction of a day, rounded to the microsecond.
TimeOfDay dayFractionToTime(double fraction);

} // namespace qv
