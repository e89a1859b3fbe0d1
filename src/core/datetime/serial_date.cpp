#include "core/datetime/serial_date.h"

#include "core/datetime/civil_time.h"

#include <array>
#include <cmath>

namespace qv {

namespace {

constexpr std::int64_t kMicrosPerDayExact = 86'400'000'000LL;
// Beyond this many days from 1970 the engine refuses a date (well past every date-time the
// formula language can hold, and far from integer overflow).
constexpr std::int64_t kMaxDays = 200'000'000LL;

std::int64_t divFloor(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

void civilFromDays(std::int64_t z, std::int64_t &y, int &m, int &d)
{
    z += 719468;
    const std::int64_t era = divFloor(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    if (m <= 2)
        ++y;
}

std::int64_t civilDays(std::int64_t y, int m, int d)
{
    y -= m <= 2;
    const std::int64_t era = divFloor(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = m > 2 ? m - 3 : m + 9;
    const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

std::int64_t DateTimeFields::daysSinceEpoch() const
{
    return civilDays(year, month, day);
}

std::int64_t DateTimeFields::wallMicros() const
{
    return daysSinceEpoch() * kMicrosPerDayExact + ((std::int64_t(hour) * 60 + minute) * 60 + second) * 1'000'000LL
        + microsecond;
}

DateTimeFields DateTimeFields::fromWallMicros(std::int64_t micros)
{
    DateTimeFields c;
    const std::int64_t days = divFloor(micros, kMicrosPerDayExact);
    std::int64_t rest = micros - days * kMicrosPerDayExact;
    civilFromDays(days, c.year, c.month, c.day);
    c.microsecond = int(rest % 1'000'000);
    rest /= 1'000'000;
    c.second = int(rest % 60);
    rest /= 60;
    c.minute = int(rest % 60);
    c.hour = int(rest / 60);
    return c;
}

int DateTimeFields::weekday() const
{
    const std::int64_t days = daysSinceEpoch();
    return int(((days % 7) + 7 + 4) % 7); // 1970-01-01 was a Thursday
}

DateTimeFields civilFromEpochMicros(std::int64_t micros, bool utc)
{
    if (utc)
        return DateTimeFields::fromWallMicros(micros);
    // A column of date-times asks for the same few offsets again and again; they only change at
    // transitions, which fall on quarter hours, so one lookup per quarter hour of time is kept.
    struct Slot {
        std::int64_t bucket = 0;
        std::int64_t offset = 0;
        int generation = -1;
    };
    thread_local std::array<Slot, 256> offsets;
    constexpr std::int64_t kQuarterHour = 15LL * 60 * 1'000'000;
    const std::int64_t bucket = divFloor(micros, kQuarterHour);
    Slot &slot = offsets[std::size_t(bucket & 255)];
    const int generation = localTimeZoneGeneration();
    if (slot.generation != generation || slot.bucket != bucket) {
        slot.bucket = bucket;
        slot.offset = localOffsetAt(micros);
        slot.generation = generation;
    }
    return DateTimeFields::fromWallMicros(micros + slot.offset);
}

const DateTimeFields &excel1900Epoch()
{
    static const DateTimeFields epoch{1899, 12, 30, 0, 0, 0, 0};
    return epoch;
}

TimeOfDay dayFractionToTime(double f)
{
    const double t = 86'400'000'000'000.0 * f + 500.0;
    TimeOfDay r;
    r.microseconds = int(std::floor(std::fmod(t, 1'000'000'000.0) / 1000.0));
    r.seconds = int(std::floor(std::fmod(t / 1'000'000'000.0, 60.0)));
    r.minutes = int(std::floor(std::fmod(t / 60'000'000'000.0, 60.0)));
    r.hours = std::int64_t(std::floor(t / 3'600'000'000'000.0));
    return r;
}

std::optional<DateTimeFields> julianDayToDateTime(double x)
{
    if (!std::isfinite(x))
        return std::nullopt;
    const double whole = std::floor(x);
    if (std::fabs(whole) > double(kMaxDays))
        return std::nullopt;
    const std::int64_t J = 2'400'001 + std::int64_t(whole);
    const double f = x - whole;
    // Fliegel and Van Flandern, with truncating integer division.
    std::int64_t l = J + 68569;
    const std::int64_t n = (4 * l) / 146097;
    l = l - (146097 * n + 3) / 4;
    const std::int64_t i = (4000 * (l + 1)) / 1461001;
    l = l - (1461 * i) / 4 + 31;
    const std::int64_t j = (80 * l) / 2447;
    const std::int64_t day = l - (2447 * j) / 80;
    l = j / 11;
    const std::int64_t month = j + 2 - 12 * l;
    const std::int64_t year = 100 * (n - 49) + i + l;
    const TimeOfDay t = dayFractionToTime(f);
    // Fields past their range carry: build the wall-clock instant and read it back.
    const std::int64_t micros = civilDays(year, int(month), int(day)) * kMicrosPerDayExact
        + ((t.hours * 60 + t.minutes) * 60 + t.seconds) * 1'000'000LL + t.microseconds;
    return DateTimeFields::fromWallMicros(micros);
}

std::optional<DateTimeFields> serialToDateTime(double x, bool keepFraction)
{
    if (!std::isfinite(x) || std::fabs(x) > double(kMaxDays))
        return std::nullopt;
    const double truncated = std::trunc(x);
    const std::int64_t a = std::int64_t(truncated);
    if (a <= 61)
        return julianDayToDateTime(x + 15018);
    const double fraction = x - truncated;
    const std::int64_t day0 = excel1900Epoch().daysSinceEpoch() + a;
    std::int64_t timeMicros;
    if (keepFraction) {
        timeMicros = std::int64_t(std::floor(double(kMicrosPerDayExact) * fraction + 0.5));
    } else {
        // Read to the nearest microsecond first, so that the noise of the subtraction above does
        // not turn 10:00:00.501 into 10:00:00.500999.
        const std::int64_t u = std::int64_t(std::floor(double(kMicrosPerDayExact) * fraction + 0.5));
        const std::int64_t millis = (u / 1000) % 1000;
        timeMicros = (u / 1'000'000) * 1'000'000;
        if (millis > 500)
            timeMicros += 1'000'000;
    }
    return DateTimeFields::fromWallMicros(day0 * kMicrosPerDayExact + timeMicros);
}

} // namespace qv
