#include "core/datetime/civil_time.h"

#include "core/datetime/padded_number.h"

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>
#include <unicode/unistr.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

namespace qv {

namespace {

// The local zone is read by every local date conversion, so it is made once and then only read.
// ICU time zones are safe to read from several threads; a replaced zone is kept alive (replacing
// happens in tests only), so a reader never sees a deleted object.
struct LocalZone {
    std::unique_ptr<icu::TimeZone> zone;
    const icu::BasicTimeZone *basic = nullptr;
    bool fixedUtc = false;
};

std::atomic<const LocalZone *> g_localZone{nullptr};
std::atomic<int> g_localZoneGeneration{0};
std::mutex g_localZoneMutex;

const LocalZone *makeZone(icu::TimeZone *tz)
{
    auto *z = new LocalZone;
    z->zone.reset(tz);
    z->basic = dynamic_cast<const icu::BasicTimeZone *>(tz);
    icu::UnicodeString id;
    tz->getID(id);
    z->fixedUtc = id == icu::UnicodeString(u"UTC") || id == icu::UnicodeString(u"Etc/UTC")
        || id == icu::UnicodeString(u"Etc/GMT") || id == icu::UnicodeString(u"GMT");
    return z;
}

const LocalZone &localZone()
{
    const LocalZone *z = g_localZone.load(std::memory_order_acquire);
    if (z)
        return *z;
    std::lock_guard lock(g_localZoneMutex);
    z = g_localZone.load(std::memory_order_acquire);
    if (!z) {
        z = makeZone(icu::TimeZone::createDefault());
        g_localZone.store(z, std::memory_order_release);
    }
    return *z;
}

std::function<qint64()> &clockSource()
{
    static std::function<qint64()> source;
    return source;
}

double toUDate(qint64 micros)
{
    return static_cast<double>(floorDiv(micros, 1000));
}

} // namespace

bool isSupportedYear(qint64 year)
{
    return year >= kMinSupportedYear && year <= kMaxSupportedYear;
}

bool isLeapYear(qint64 year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(qint64 year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeapYear(year))
        return 29;
    return kDays[(month - 1) % 12];
}

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

qint64 floorMod(qint64 a, qint64 b)
{
    return a - floorDiv(a, b) * b;
}

// Proleptic Gregorian day counts in 400-year eras of 146097 days.
qint64 daysFromCivil(qint64 year, int month, int day)
{
    const qint64 y = year - (month <= 2 ? 1 : 0);
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    const qint64 mp = (month + 9) % 12;
    const qint64 doy = (153 * mp + 2) / 5 + day - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(qint64 days, qint64 &year, int &month, int &day)
{
    const qint64 z = days + 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

int weekdayFromDays(qint64 days)
{
    // 1970-01-01 was a Thursday (4).
    return static_cast<int>(floorMod(days + 3, 7)) + 1;
}

namespace {

qint64 icuOffsetAt(const LocalZone &z, qint64 utcMicros)
{
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    z.zone->getOffset(toUDate(utcMicros), false, raw, dst, status);
    if (U_FAILURE(status))
        return 0;
    return (static_cast<qint64>(raw) + dst) * 1000;
}

qint64 icuOffsetFromLocal(const LocalZone &z, qint64 wallMicros)
{
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    if (z.basic) {
        z.basic->getOffsetFromLocal(toUDate(wallMicros), UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER, raw, dst, status);
    } else {
        z.zone->getOffset(toUDate(wallMicros), true, raw, dst, status);
    }
    if (U_FAILURE(status))
        return 0;
    return (static_cast<qint64>(raw) + dst) * 1000;
}

// Zone offsets change rarely (about twice a year), so each thread remembers, per calendar day
// (direct-mapped by day number), the offset of days whose offset is the same at their start, middle
// and end. Rows of a column mostly fall on days seen before, which spares the zone lookups; a day
// with a change in it is always looked up exactly.
struct OffsetCache {
    static constexpr int kSize = 4096;
    struct Entry {
        qint64 day = std::numeric_limits<qint64>::min();
        qint64 offset = 0;
    };
    // A stretch between two zone transitions, in which the offset is constant; empty when
    // start >= end. Rows that go through time in order stay in one run for months.
    struct Run {
        qint64 start = 0;
        qint64 end = 0;
        qint64 offset = 0;
    };
    static constexpr qint64 kNoDay = std::numeric_limits<qint64>::min();
    int generation = -1;
    Entry fromUtc[kSize];
    Entry fromWall[kSize];
    Run utcRun;
    Run wallRun;
    qint64 lastUtcMissDay = kNoDay;
    qint64 lastWallMissDay = kNoDay;
    qint64 wallRunFailDay = kNoDay; // a wall day near a transition, where runs do not help

    void sync(int current)
    {
        if (generation == current)
            return;
        generation = current;
        for (auto &e : fromUtc)
            e = Entry{};
        for (auto &e : fromWall)
            e = Entry{};
        utcRun = wallRun = Run{};
        lastUtcMissDay = lastWallMissDay = wallRunFailDay = kNoDay;
    }
};

qint64 saturate(__int128 v)
{
    if (v >= std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    if (v <= std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(v);
}

qint64 transitionMicros(UDate ms)
{
    return saturate(static_cast<__int128>(ms) * 1000);
}

// The run of constant offset around an instant, from the zone's transitions.
std::optional<OffsetCache::Run> runAround(const LocalZone &z, qint64 utcMicros, qint64 offset)
{
    if (!z.basic)
        return std::nullopt;
    icu::TimeZoneTransition t;
    const UDate ms = toUDate(utcMicros);
    OffsetCache::Run run{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), offset};
    if (z.basic->getPreviousTransition(ms, true, t))
        run.start = transitionMicros(t.getTime());
    if (z.basic->getNextTransition(ms, false, t))
        run.end = transitionMicros(t.getTime());
    if (utcMicros < run.start || utcMicros >= run.end)
        return std::nullopt;
    return run;
}

// A miss on a day next to the previous miss means the rows go through time in order: then the
// whole run around the instant is worth looking up.
bool sequentialMiss(qint64 &lastMissDay, qint64 day)
{
    const bool near = lastMissDay != OffsetCache::kNoDay && day - lastMissDay <= 2 && lastMissDay - day <= 2;
    lastMissDay = day;
    return near;
}

OffsetCache &offsetCache()
{
    thread_local OffsetCache cache;
    cache.sync(g_localZoneGeneration.load(std::memory_order_relaxed));
    return cache;
}

template <typename Lookup>
qint64 cachedOffset(OffsetCache::Entry *entries, qint64 micros, Lookup lookup)
{
    const qint64 day = floorDiv(micros, kMicrosPerDay);
    OffsetCache::Entry &e = entries[static_cast<size_t>(floorMod(day, OffsetCache::kSize))];
    if (e.day == day)
        return e.offset;
    const qint64 start = lookup(day * kMicrosPerDay);
    const qint64 middle = lookup(day * kMicrosPerDay + kMicrosPerDay / 2);
    const qint64 end = lookup(day * kMicrosPerDay + kMicrosPerDay - 1000);
    if (start == middle && middle == end) {
        e.day = day;
        e.offset = start;
        return start;
    }
    return lookup(micros);
}

} // namespace

qint64 localOffsetAt(qint64 utcMicros)
{
    const LocalZone &z = localZone();
    if (z.fixedUtc)
        return 0;
    OffsetCache &cache = offsetCache();
    if (utcMicros >= cache.utcRun.start && utcMicros < cache.utcRun.end)
        return cache.utcRun.offset;
    const qint64 day = floorDiv(utcMicros, kMicrosPerDay);
    const OffsetCache::Entry &e = cache.fromUtc[static_cast<size_t>(floorMod(day, OffsetCache::kSize))];
    if (e.day == day)
        return e.offset;
    if (sequentialMiss(cache.lastUtcMissDay, day)) {
        const qint64 offset = icuOffsetAt(z, utcMicros);
        if (auto run = runAround(z, utcMicros, offset))
            cache.utcRun = *run;
        return offset;
    }
    return cachedOffset(cache.fromUtc, utcMicros, [&z](qint64 m) { return icuOffsetAt(z, m); });
}

qint64 localWallToUtc(qint64 wallMicros)
{
    const LocalZone &z = localZone();
    if (z.fixedUtc)
        return wallMicros;
    OffsetCache &cache = offsetCache();
    if (wallMicros >= cache.wallRun.start && wallMicros < cache.wallRun.end)
        return wallMicros - cache.wallRun.offset;
    const qint64 day = floorDiv(wallMicros, kMicrosPerDay);
    const OffsetCache::Entry &e = cache.fromWall[static_cast<size_t>(floorMod(day, OffsetCache::kSize))];
    if (e.day == day)
        return wallMicros - e.offset;
    const bool nearFailure = cache.wallRunFailDay != OffsetCache::kNoDay && day - cache.wallRunFailDay <= 4
        && cache.wallRunFailDay - day <= 4;
    if (sequentialMiss(cache.lastWallMissDay, day) && !nearFailure) {
        const qint64 offset = icuOffsetFromLocal(z, wallMicros);
        const qint64 utc = wallMicros - offset;
        // Wall times farther than two days from either end of the run can only be read with the
        // run's offset: no offset change is that large, so no neighbouring run reaches them.
        if (auto run = runAround(z, utc, offset); run && icuOffsetAt(z, utc) == offset) {
            constexpr qint64 kMargin = 2 * kMicrosPerDay;
            const OffsetCache::Run safe{saturate(static_cast<__int128>(run->start) + offset + kMargin),
                                        saturate(static_cast<__int128>(run->end) + offset - kMargin), offset};
            if (wallMicros >= safe.start && wallMicros < safe.end) {
                cache.wallRun = safe;
                return utc;
            }
        }
        cache.wallRunFailDay = day;
    }
    return wallMicros - cachedOffset(cache.fromWall, wallMicros, [&z](qint64 m) { return icuOffsetFromLocal(z, m); });
}

qint64 wallMicros(qint64 micros, bool)
{
    return micros;
}

qint64 wallToMicros(qint64 wall, bool)
{
    return wall;
}

qint64 instantOf(qint64 micros, bool utc)
{
    return utc ? micros : localWallToUtc(micros);
}

qint64 localWallAt(qint64 instant)
{
    return instant + localOffsetAt(instant);
}

qint64 currentLocalWallMicros()
{
    return localWallAt(currentMicros());
}

CivilDateTime civilFromWall(qint64 wall)
{
    const qint64 days = floorDiv(wall, kMicrosPerDay);
    qint64 rest = wall - days * kMicrosPerDay;
    CivilDateTime c;
    int month = 1;
    int day = 1;
    civilFromDays(days, c.year, month, day);
    c.month = month;
    c.day = day;
    c.hour = rest / kMicrosPerHour;
    rest %= kMicrosPerHour;
    c.minute = rest / kMicrosPerMinute;
    rest %= kMicrosPerMinute;
    c.second = rest / kMicrosPerSecond;
    c.microsecond = rest % kMicrosPerSecond;
    return c;
}

qint64 wallFromCivil(const CivilDateTime &c)
{
    return daysFromCivil(c.year, int(c.month), int(c.day)) * kMicrosPerDay + c.hour * kMicrosPerHour
        + c.minute * kMicrosPerMinute + c.second * kMicrosPerSecond + c.microsecond;
}

CivilDateTime microsToCivil(qint64 micros, bool utc)
{
    return civilFromWall(wallMicros(micros, utc));
}

std::optional<qint64> civilToMicros(const CivilDateTime &f, bool utc)
{
    // Far outside the supported range already: refuse before any product can overflow.
    constexpr qint64 kFieldLimit = qint64(1) << 40;
    if (f.year > kFieldLimit || f.year < -kFieldLimit || f.month > kFieldLimit || f.month < -kFieldLimit)
        return std::nullopt;
    const qint64 year = f.year + floorDiv(f.month - 1, 12);
    const int month = static_cast<int>(floorMod(f.month - 1, 12)) + 1;
    if (year < kMinSupportedYear - 1 || year > kMaxSupportedYear + 1)
        return std::nullopt;
    __int128 total = static_cast<__int128>(daysFromCivil(year, month, 1));
    total += static_cast<__int128>(f.day) - 1;
    total *= kMicrosPerDay;
    total += static_cast<__int128>(f.hour) * kMicrosPerHour;
    total += static_cast<__int128>(f.minute) * kMicrosPerMinute;
    total += static_cast<__int128>(f.second) * kMicrosPerSecond;
    total += f.microsecond;
    if (total < kMinSupportedWall || total >= kEndSupportedWall)
        return std::nullopt;
    return wallToMicros(static_cast<qint64>(total), utc);
}

QString civilDateTimeText(const CivilDateTime &c, bool utc)
{
    QString out;
    out.reserve(28);
    appendPaddedNumber(out, c.year, 4);
    const std::pair<char, qint64> twoDigitFields[] = {
        {'-', c.month}, {'-', c.day}, {' ', c.hour}, {':', c.minute}, {':', c.second}};
    for (const auto &[separator, value] : twoDigitFields) {
        out += QLatin1Char(separator);
        appendPaddedNumber(out, value, 2);
    }
    out += QLatin1Char('.');
    appendPaddedNumber(out, c.microsecond / 1000, 3);
    if (c.microsecond % 1000 != 0)
        appendPaddedNumber(out, c.microsecond % 1000, 3);
    if (utc)
        out += QLatin1Char('Z');
    return out;
}

bool setLocalTimeZone(const QString &ianaId)
{
    const icu::UnicodeString id(reinterpret_cast<const UChar *>(ianaId.utf16()), ianaId.size());
    icu::TimeZone *tz = icu::TimeZone::createTimeZone(id);
    if (*tz == icu::TimeZone::getUnknown()) {
        delete tz;
        return false;
    }
    std::lock_guard lock(g_localZoneMutex);
    // The previous zone is deliberately leaked: other threads may still be reading it.
    g_localZone.store(makeZone(tz), std::memory_order_release);
    g_localZoneGeneration.fetch_add(1);
    return true;
}

QString localTimeZoneId()
{
    icu::UnicodeString id;
    localZone().zone->getID(id);
    return QString(reinterpret_cast<const QChar *>(id.getBuffer()), id.length());
}

int localTimeZoneGeneration()
{
    return g_localZoneGeneration.load();
}

qint64 currentMicros()
{
    if (const auto &source = clockSource())
        return source();
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void setCurrentMicrosSource(std::function<qint64()> source)
{
    clockSource() = std::move(source);
}

} // namespace qv
