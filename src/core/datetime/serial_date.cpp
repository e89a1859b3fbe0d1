#include "core/datetime/serial_date.h"

#include <cmath>

namespace qv {

namespace {

// Beyond this many days from 1970 the engine refuses a date: the microseconds since 1970 of the
// last one (8.64e18) still fit 64 bits, which end after 106,751,991 days.
constexpr std::int64_t kMaxDays = 100'000'000LL;

} // namespace

const CivilDateTime &excel1900Epoch()
{
    static const CivilDateTime epoch{1899, 12, 30, 0, 0, 0, 0};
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

std::optional<CivilDateTime> julianDayToDateTime(double x)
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
    const CivilDateTime unnormalised{year, month, day, t.hours, t.minutes, t.seconds, t.microseconds};
    return civilFromWall(wallFromCivil(unnormalised));
}

std::optional<CivilDateTime> serialToDateTime(double x, bool keepFraction)
{
    if (!std::isfinite(x) || std::fabs(x) > double(kMaxDays))
        return std::nullopt;
    const double truncated = std::trunc(x);
    const std::int64_t a = std::int64_t(truncated);
    if (a <= 61)
        return julianDayToDateTime(x + 15018);
    const double fraction = x - truncated;
    const CivilDateTime &epoch = excel1900Epoch();
    const std::int64_t day0 = daysFromCivil(epoch.year, int(epoch.month), int(epoch.day)) + a;
    std::int64_t timeMicros;
    if (keepFraction) {
        timeMicros = std::int64_t(std::floor(double(kMicrosPerDay) * fraction + 0.5));
    } else {
        // Read to the nearest microsecond first, so that the noise of the subtraction above does
        // not turn 10:00:00.501 into 10:00:00.500999.
        const std::int64_t u = std::int64_t(std::floor(double(kMicrosPerDay) * fraction + 0.5));
        const std::int64_t millis = (u / 1000) % 1000;
        timeMicros = (u / 1'000'000) * 1'000'000;
        if (millis > 500)
            timeMicros += 1'000'000;
    }
    return civilFromWall(day0 * kMicrosPerDay + timeMicros);
}

} // namespace qv
