#pragma once

#include "core/datetime/civil_time.h"

#include <cstdint>
#include <optional>

namespace qv {

// Serial date-times are read into calendar fields, never into instants: elapsed times and serials
// are computed from the wall-clock fields, so a daylight-saving change never shifts them.

// 30 December 1899, 00:00:00.000: day 0 of spreadsheet serials and the start of elapsed times.
const CivilDateTime &excel1900Epoch();

// Serial date-times of the 1900 date system: days since 30 December 1899, the fraction being the
// time of day. Fails (no value) for a serial that is not finite or whose date is out of range.
// Above serial 61 the time of day is cut to whole seconds unless `keepFraction`, in which case it is
// kept to the microsecond (a code that shows fractions of a second wants them).
std::optional<CivilDateTime> serialToDateTime(double serial, bool keepFraction = false);
// The date-time of x + 2,400,000.5 on the Julian-day scale (serials up to 61).
std::optional<CivilDateTime> julianDayToDateTime(double x);

struct TimeOfDay {
    std::int64_t hours = 0;
    int minutes = 0;
    int seconds = 0;
    int microseconds = 0;
};
// The wall-clock time of a fraction of a day, rounded to the microsecond.
TimeOfDay dayFractionToTime(double fraction);

} // namespace qv
