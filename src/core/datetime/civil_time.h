#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace qv {

// Calendar fields of a date-time in the proleptic Gregorian calendar, astronomical year numbering
// (year 0 is 1 BC): the one form in which every part of the program reads a date-time's fields.
// Fields are wide so that callers can hand in out-of-range values and let civilToMicros carry them
// into the next larger unit.
struct CivilDateTime {
    qint64 year = 1970;
    qint64 month = 1; // 1..12 once normalised
    qint64 day = 1;   // 1..31 once normalised
    qint64 hour = 0;
    qint64 minute = 0;
    qint64 second = 0;
    qint64 microsecond = 0; // 0..999999 once normalised

    bool operator==(const CivilDateTime &) const = default;
};

inline constexpr qint64 kMicrosPerSecond = 1000000;
inline constexpr qint64 kMicrosPerMinute = 60 * kMicrosPerSecond;
inline constexpr qint64 kMicrosPerHour = 60 * kMicrosPerMinute;
inline constexpr qint64 kMicrosPerDay = 24 * kMicrosPerHour;

// Date-times outside these years are refused, so that no calendar arithmetic can overflow and every
// date the program makes can also be formatted.
inline constexpr qint64 kMinSupportedYear = -271820;
inline constexpr qint64 kMaxSupportedYear = 275759;

bool isSupportedYear(qint64 year);
// The same bounds as wall-clock microseconds: -271820-01-01 00:00 and 275760-01-01 00:00.
inline constexpr qint64 kMinSupportedWall = -99999744LL * kMicrosPerDay;
inline constexpr qint64 kEndSupportedWall = 99999744LL * kMicrosPerDay;
inline bool isSupportedWall(qint64 wall)
{
    return wall >= kMinSupportedWall && wall < kEndSupportedWall;
}
bool isLeapYear(qint64 year);
int daysInMonth(qint64 year, int month);

// Days since 1970-01-01 of a normalised calendar date, and back.
qint64 daysFromCivil(qint64 year, int month, int day);
void civilFromDays(qint64 days, qint64 &year, int &month, int &day);
// 1 for Monday to 7 for Sunday.
int weekdayFromDays(qint64 days);

// The calendar fields of wall-clock microseconds (microseconds since 1970-01-01 00:00 on the wall
// clock), and the wall-clock microseconds of normalised fields. Neither checks the supported years.
CivilDateTime civilFromWall(qint64 wall);
qint64 wallFromCivil(const CivilDateTime &fields);

// Floor division and modulo for negative instants.
qint64 floorDiv(qint64 a, qint64 b);
qint64 floorMod(qint64 a, qint64 b);

// Offset of local time from UTC, in microseconds, at the instant (microseconds since the epoch).
qint64 localOffsetAt(qint64 utcMicros);
// The instant of a local wall-clock time given as microseconds since the local epoch. A wall time
// skipped by a daylight-saving change is read with the offset before the change (02:30 becomes
// 03:30 when clocks jump from 02:00 to 03:00); a wall time that occurs twice is its earlier instant.
qint64 localWallToUtc(qint64 wallMicros);

// A date-time's microseconds are wall-clock microseconds: those of its calendar date and time of
// day, counted from 1970-01-01 00:00 on the same clock. For a UTC date-time that clock is UTC and
// the value is also its instant; a local date-time holds the local wall clock as it reads, so a date
// read from a file keeps its day and time whatever the machine's zone, a time that zone skips
// included. Only where elapsed time or an instant is meant (hours added, a UTC comparison, now) is a
// local value turned into an instant (instantOf) and back (localWallAt).

// The calendar fields of a date-time's microseconds.
CivilDateTime microsToCivil(qint64 micros, bool utc);
// The microseconds of calendar fields (carried when out of range). Fails when the resulting year
// lies outside the supported years.
std::optional<qint64> civilToMicros(const CivilDateTime &fields, bool utc);

// Wall-clock microseconds of a date-time: its microseconds as they are, local or UTC.
qint64 wallMicros(qint64 micros, bool utc);
// The date-time microseconds of wall-clock microseconds: the same value.
qint64 wallToMicros(qint64 wall, bool utc);

// The instant (microseconds since the epoch) a date-time stands for: a local wall time read in the
// local zone as localWallToUtc does.
qint64 instantOf(qint64 micros, bool utc);
// The local wall-clock microseconds of an instant.
qint64 localWallAt(qint64 instant);
// The local wall clock now, as a local date-time's microseconds.
qint64 currentLocalWallMicros();

// The general text form of a date-time's fields: "2024-01-31 09:05:00.000", three more digits when
// the microseconds are not a whole millisecond ("09:05:00.000250"), "Z" after a UTC date-time, and a
// "-" before a year below zero ("-0044-03-15 ...").
QString civilDateTimeText(const CivilDateTime &fields, bool utc);

// The time zone that "local" means: the process's zone unless replaced (tests use
// setLocalTimeZone("Europe/Berlin") and so on). Returns false for an unknown zone id.
bool setLocalTimeZone(const QString &ianaId);
QString localTimeZoneId();
// Changes whenever setLocalTimeZone replaces the zone, so that caches of zone-bound objects
// (date formatters) know when to rebuild.
int localTimeZoneGeneration();

// The current instant in microseconds since the epoch. Tests may replace the clock; an empty
// function restores the system clock.
qint64 currentMicros();
void setCurrentMicrosSource(std::function<qint64()> source);

} // namespace qv
