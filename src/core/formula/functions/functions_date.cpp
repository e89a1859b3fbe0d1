/*
 * Implements the date functions of the formula language and registers them. Date arguments are
 * mostly read through dateArg and requiredDate, then worked on in one of three forms: calendar
 * fields for months and years, wall-clock microseconds for days and weeks, or instants for hours
 * and shorter units. Newly computed dates mostly leave through dateValue, which turns a missing
 * result into a range failure and settles local times that the zone skips. A date without the utc
 * flag stores its local wall time in micros, so the flag must travel with the number through every
 * step.
 */
#include "core/formula/functions/functions_date.h"

#include "core/datetime/civil_time.h"
#include "core/formula/functions/function_groups.h"

#include <cmath>

namespace qv {

namespace {

FormulaFailure outOfRangeDate()
{
    return rangeFailure(QStringLiteral("date outside the years -271820 to 275759"));
}

FormulaFailure invalid()
{
    return formulaError(QStringLiteral("invalid"));
}

// Evaluates argument `index` and converts it by toDate with the default template: a value that does
// not convert is "invalid"; the empty value gives no date.
Result<std::optional<FormulaDateTime>> dateArg(const FormulaArgs &args, size_t index, const FormulaContext &ctx)
{
    // Unconvertible and empty are kept apart: the first fails here, the second is handed back so
    // that the caller can evaluate its other arguments before requiredDate rejects it.
    QV_TRY(FormulaValue v, evalArg(args, index, ctx));
    Conversion<FormulaDateTime> d = v.toDate();
    if (!d.ok)
        return invalid();
    return d.value;
}

Result<FormulaDateTime> requiredDate(const std::optional<FormulaDateTime> &d)
{
    if (!d)
        return typeMismatch(QStringLiteral("the date is empty"));
    return *d;
}

Result<QString> unitArg(const FormulaArgs &args, size_t index, const FormulaContext &ctx)
{
    QV_TRY(FormulaValue v, evalArg(args, index, ctx));
    // A value without text gives an empty unit, which matches no unit name and so ends as
    // "invalid" in the callers. Unit names are compared exactly, so "Days" is not "days".
    return v.toText().value.value_or(QString());
}

// A date the functions make: a local wall time the zone skips moves on by the gap, as a clock set
// to it would (DATE(2022,3,27,2,30) in Berlin is 03:30). Dates read from files are never moved.
Result<FormulaValue> dateValue(std::optional<qint64> micros, bool utc)
{
    // The arithmetic helpers report a result outside the supported years as nullopt; here it
    // becomes the failure the user sees.
    if (!micros)
        return outOfRangeDate();
    // The trip to UTC and back is what moves a skipped time. UTC has no gaps, so a UTC date is
    // taken as it is.
    return FormulaValue::dateTime(utc ? *micros : localWallAt(localWallToUtc(*micros)), utc);
}

// The date moved by whole calendar months; a day past the end of the target month becomes its last
// day; the time of day stays.
std::optional<qint64> addMonths(const FormulaDateTime &d, qint64 months)
{
    // Works on a month index counted from 0, so that floor division carries into the year in both
    // directions. January 2022 minus 1 month gives total -1: the year drops by 1 to 2021 and the
    // month becomes 11 + 1 = 12.
    CivilDateTime c = microsToCivil(d.micros, d.utc);
    const qint64 total = c.month - 1 + months;
    c.year += floorDiv(total, 12);
    c.month = floorMod(total, 12) + 1;
    // Checked before the fields are used further, since a large month count can put the year far
    // outside the range.
    if (!isSupportedYear(c.year))
        return std::nullopt;
    // 31 January 2022 plus 1 month has day 31 cut to 28 and gives 28 February.
    c.day = std::min<qint64>(c.day, daysInMonth(c.year, int(c.month)));
    return civilToMicros(c, d.utc);
}

// Calendar days at the same wall-clock time, so that a daylight-saving change in between does not
// shift the time of day.
std::optional<qint64> addCalendarDays(const FormulaDateTime &d, qint64 days)
{
    // The product needs 128 bits: a count near 2^53 days, in microseconds, is far beyond 64 bits.
    // The value is narrowed again only after the range check below.
    const __int128 wall = __int128(wallMicros(d.micros, d.utc)) + __int128(days) * kMicrosPerDay;
    if (wall < kMinSupportedWall || wall >= kEndSupportedWall)
        return std::nullopt;
    return wallToMicros(qint64(wall), d.utc);
}

// Hours, minutes and seconds are elapsed time: added to the instant, then read on the date's clock.
std::optional<qint64> addElapsed(const FormulaDateTime &d, qint64 amount, qint64 unitMicros)
{
    // Noon plus 24 hours across a spring change of one hour reads 13:00 the next day, whereas
    // addCalendarDays with 1 day gives noon.
    const __int128 micros = __int128(instantOf(d.micros, d.utc)) + __int128(amount) * unitMicros;
    // Two days either side of the supported range leave room for any zone offset.
    if (micros < __int128(kMinSupportedWall) - 2 * kMicrosPerDay
        || micros >= __int128(kEndSupportedWall) + 2 * kMicrosPerDay)
        return std::nullopt;
    // The loose bounds above make this narrowing possible; the exact limit is then applied to the
    // wall time, which is the value that gets stored.
    const qint64 wall = d.utc ? qint64(micros) : localWallAt(qint64(micros));
    if (!isSupportedWall(wall))
        return std::nullopt;
    return wall;
}

// An amount of time truncated toward zero. Not finite fails; an amount past 2^53 of any unit (even
// seconds, 285 million years) leaves the date range, so it fails as such and the arithmetic below
// never overflows.
Result<qint64> truncateToAmount(double v)
{
    // NaN and the infinities have to be rejected before the cast, which is undefined for them.
    if (!std::isfinite(v))
        return generalFailure(QStringLiteral("cannot convert %1 to an integer").arg(plainNumberText(v)));
    const double t = std::trunc(v);
    if (std::abs(t) > 9007199254740992.0)
        return outOfRangeDate();
    return qint64(t);
}

// Length of a unit with a fixed duration, or 0 for any other text. The callers use 0 as "not an
// elapsed unit" and go on to test for calendar units, so 0 does not by itself mean that the unit
// is unknown.
qint64 elapsedUnit(const QString &unit)
{
    if (unit == QLatin1String("hours"))
        return kMicrosPerHour;
    if (unit == QLatin1String("minutes"))
        return kMicrosPerMinute;
    if (unit == QLatin1String("seconds"))
        return kMicrosPerSecond;
    return 0;
}

// The signed month difference from date1 to date2, with the fraction of the month in between.
Result<double> monthDifference(const FormulaDateTime &d1, const FormulaDateTime &d2)
{
    // The result is positive when d1 is the later date: 15 March against 15 January of the same
    // year gives 2.
    const CivilDateTime c1 = microsToCivil(d1.micros, d1.utc);
    const CivilDateTime c2 = microsToCivil(d2.micros, d2.utc);
    // Counts from the date with the larger day of the month, so that the month-end cut in
    // addMonths works in favour of whole months. For 28 February against 31 January the swap
    // measures from 31 January, whose next month is cut to 28 February, and the result is exactly
    // 1; unswapped it would be about 0.9 and truncate to 0. After a swap the first day is the
    // larger one, so the recursion goes one level deep.
    if (c1.day < c2.day) {
        QV_TRY(double m, monthDifference(d2, d1));
        return -m;
    }
    const qint64 whole = (c2.year - c1.year) * 12 + (c2.month - c1.month);
    // The anchor is d1 moved into the calendar month of d2; its neighbours give the length of the
    // month on either side of it.
    const std::optional<qint64> anchor = addMonths(d1, whole);
    const std::optional<qint64> before = addMonths(d1, whole - 1);
    const std::optional<qint64> after = addMonths(d1, whole + 1);
    if (!anchor || !before || !after)
        return outOfRangeDate();
    double fraction = 0;
    // The remainder is divided by the real length of the month it falls in. With d1 on 10 March
    // 2022 and d2 on 5 January 2022, whole is -2, the anchor is 10 January and the month before it
    // has 31 days, so the fraction is -5/31 and the result is about 2.16.
    if (d2.micros < *anchor)
        fraction = double(d2.micros - *anchor) / double(*anchor - *before);
    else
        fraction = double(d2.micros - *anchor) / double(*after - *anchor);
    return -(double(whole) + fraction);
}

} // namespace

QV_FORMULA_FUNCTION(DateFunction);
QV_FORMULA_FUNCTION(NowFunction);
QV_FORMULA_FUNCTION(TodayFunction);
QV_FORMULA_FUNCTION(DateaddFunction);
QV_FORMULA_FUNCTION(DatebetweenFunction);
QV_FORMULA_FUNCTION(StartofFunction);

FormulaResult evaluateDate(const FormulaArgs &args, const FormulaContext &ctx)
{
    // The upper limit also protects the array below, which has six slots: the evaluation itself
    // must not rely on the argument count having been checked earlier.
    if (args.empty() || args.size() > 6)
        return invalid();
    // Arguments that are left out keep these defaults, so DATE(2022) is midnight on 1 January
    // 2022.
    qint64 parts[6] = {1970, 1, 1, 0, 0, 0};
    for (size_t i = 0; i < args.size(); ++i) {
        QV_TRY(FormulaValue v, args[i]->evaluate(ctx));
        if (!v.isNumeric())
            return typeMismatch(QStringLiteral("DATE needs numbers"));
        // Integers are checked directly and reals are truncated toward zero, so 2.9 counts as 2.
        // Both paths limit a part to the 32-bit range.
        if (v.isInteger()) {
            if (v.asInteger() < std::numeric_limits<int>::min() || v.asInteger() > std::numeric_limits<int>::max())
                return rangeFailure(QStringLiteral("%1 does not fit a 32-bit integer").arg(v.asInteger()));
            parts[i] = v.asInteger();
        } else {
            QV_TRY(int n, truncateToCount(v.asReal()));
            parts[i] = n;
        }
    }
    CivilDateTime c{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], 0};
    return dateValue(civilToMicros(c, false), false);
}

FormulaResult DateFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    return evaluateDate(args, ctx);
}

FormulaResult NowFunction::value(const FormulaArgs &, const FormulaContext &, FormulaStateMap &) const
{
    // Skips dateValue because a time just read from the clock is one the zone really has.
    return FormulaValue::dateTime(currentLocalWallMicros(), false);
}

FormulaResult TodayFunction::value(const FormulaArgs &, const FormulaContext &, FormulaStateMap &) const
{
    // Midnight goes through dateValue because some zones change to daylight saving at 00:00; on
    // such a day the result is 01:00.
    CivilDateTime c = microsToCivil(currentLocalWallMicros(), false);
    c.hour = c.minute = c.second = c.microsecond = 0;
    return dateValue(civilToMicros(c, false), false);
}

// YEAR, MONTH, DAY, WEEKDAY, HOUR, MINUTE and SECOND: one field of the date as it is shown (local
// time, or UTC for a UTC date-time).
class DateFieldFunction final : public FormulaFunction {
public:
    using Field = qint64 (*)(const CivilDateTime &, qint64 micros, bool utc);
    explicit DateFieldFunction(Field field) : m_field(field) { }

    FormulaResult value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const override
    {
        // A value that is no date fails as "invalid", an empty one as a type mismatch.
        QV_TRY(std::optional<FormulaDateTime> d0, dateArg(args, 0, ctx));
        QV_TRY(FormulaDateTime d, requiredDate(d0));
        return FormulaValue::integer(m_field(microsToCivil(d.micros, d.utc), d.micros, d.utc));
    }

private:
    Field m_field;
};

FormulaResult DateaddFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    // All three arguments are evaluated before an empty date or amount is reported. An unknown
    // unit is therefore reported ahead of an empty date.
    QV_TRY(std::optional<FormulaDateTime> date, dateArg(args, 0, ctx));
    QV_TRY(FormulaValue amountValue, evalArg(args, 1, ctx));
    // The conversion has two outcomes to test: ok is false for a value that is no number, while an
    // empty value converts but carries no number and is caught further down.
    const Conversion<double> amount = amountValue.toNumber();
    if (!amount.ok)
        return invalid();
    QV_TRY(QString unit, unitArg(args, 2, ctx));
    const bool months = unit == QLatin1String("months");
    const bool weeks = unit == QLatin1String("weeks");
    const bool days = unit == QLatin1String("days");
    const qint64 elapsed = elapsedUnit(unit);
    if (!months && !weeks && !days && elapsed == 0)
        return invalid();
    QV_TRY(FormulaDateTime d, requiredDate(date));
    if (!amount.value)
        return typeMismatch(QStringLiteral("the amount is empty"));
    // Truncation is toward zero, so 1.9 days adds 1 day and -1.9 days takes away 1.
    QV_TRY(qint64 n, truncateToAmount(*amount.value));
    if (months)
        return dateValue(addMonths(d, n), d.utc);
    // Weeks are added as calendar days. The amount is at most 2^53 in size, so seven times it
    // still fits 64 bits.
    if (weeks || days)
        return dateValue(addCalendarDays(d, weeks ? qint64(n) * 7 : n), d.utc);
    return dateValue(addElapsed(d, n, elapsed), d.utc);
}

FormulaResult DatebetweenFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(std::optional<FormulaDateTime> first, dateArg(args, 0, ctx));
    QV_TRY(std::optional<FormulaDateTime> second, dateArg(args, 1, ctx));
    QV_TRY(QString unit, unitArg(args, 2, ctx));
    QV_TRY(FormulaDateTime d1, requiredDate(first));
    QV_TRY(FormulaDateTime d2, requiredDate(second));
    // Hours, minutes and seconds compare instants, so a daylight-saving change between the dates
    // counts. The result is first minus second, and the division drops the remainder toward zero:
    // 90 minutes is 1 hour and -90 minutes is -1.
    if (const qint64 elapsed = elapsedUnit(unit)) {
        // Dates at opposite ends of the supported years are more than 64 bits of microseconds
        // apart, so the subtraction is done in 128 bits; the quotient fits again.
        const __int128 diff = __int128(instantOf(d1.micros, d1.utc)) - instantOf(d2.micros, d2.utc);
        return FormulaValue::real(double(qint64(diff / elapsed)));
    }
    if (unit == QLatin1String("days") || unit == QLatin1String("weeks")) {
        // Calendar days: the wall-clock difference, so a daylight-saving change in between does not
        // make a week one hour short.
        const __int128 diff = __int128(wallMicros(d1.micros, d1.utc)) - wallMicros(d2.micros, d2.utc);
        // Whole 24-hour steps of wall time are counted, not midnights passed: 3 January 00:00
        // against 1 January 12:00 is 1.5 days and gives 1.
        const qint64 unitMicros = unit == QLatin1String("days") ? kMicrosPerDay : 7 * kMicrosPerDay;
        return FormulaValue::real(double(qint64(diff / unitMicros)));
    }
    if (unit == QLatin1String("months") || unit == QLatin1String("years")) {
        // Years come from the same month count: 23 months is 1.92 years and gives 1.
        QV_TRY(double m, monthDifference(d1, d2));
        // Less than a unit before the second date truncates to -0, and equal dates differ by -(0 + 0):
        // a zero difference is 0 whichever way it was reached.
        const double units = std::trunc(unit == QLatin1String("months") ? m : m / 12);
        return FormulaValue::real(units == 0 ? 0.0 : units);
    }
    return invalid();
}

FormulaResult StartofFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(std::optional<FormulaDateTime> date, dateArg(args, 0, ctx));
    QV_TRY(QString unit, unitArg(args, 1, ctx));
    QV_TRY(FormulaDateTime d, requiredDate(date));
    // For these units the remainder is taken off the stored value: 17:12:26 cut to "minutes" loses
    // 26 seconds. floorMod keeps the remainder from being negative, so times before 1970 also move
    // back to the start of their unit and not forward.
    if (const qint64 elapsed = elapsedUnit(unit)) {
        // Cut the wall-clock time.
        return FormulaValue::dateTime(d.micros - floorMod(wallMicros(d.micros, d.utc), elapsed), d.utc);
    }
    // The calendar units all start at midnight, so the time of day is cleared first and the
    // branches below change just the date fields.
    CivilDateTime c = microsToCivil(d.micros, d.utc);
    c.hour = c.minute = c.second = c.microsecond = 0;
    if (unit == QLatin1String("years")) {
        c.month = 1;
        c.day = 1;
    } else if (unit == QLatin1String("months")) {
        c.day = 1;
    } else if (unit == QLatin1String("weeks") || unit == QLatin1String("weeks-sun")
               || unit == QLatin1String("weeks-sat")) {
        // Weekdays run from 1 for Monday to 7 for Sunday, and firstDay is the one the week starts
        // on.
        const int firstDay = unit == QLatin1String("weeks") ? 1 : (unit == QLatin1String("weeks-sun") ? 7 : 6);
        const int weekday = weekdayFromDays(daysFromCivil(c.year, int(c.month), int(c.day)));
        // Steps back 0 to 6 days. Tuesday 1 March 2022 with "weeks" gives (2 - 1 + 7) % 7 = 1, so
        // the day becomes 0; this relies on civilToMicros carrying such a day into the month
        // before, here to Monday 28 February.
        c.day -= (weekday - firstDay + 7) % 7;
    } else if (unit != QLatin1String("days")) {
        // "days" needs no change beyond the cleared time, so what arrives here is an unknown unit.
        return invalid();
    }
    return dateValue(civilToMicros(c, d.utc), d.utc);
}

// DTEQ, DTGT, DTLT, DTGTE and DTLTE: two date-times and a flag saying whether the time of day counts.
class DateComparisonFunction final : public FormulaFunction {
public:
    using Test = bool (*)(int order);
    explicit DateComparisonFunction(Test test) : m_test(test) { }

    FormulaResult value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const override
    {
        // The comparisons take date-time values only. Unlike the other functions they do not
        // convert, so a text that reads as a date fails here.
        QV_TRY(FormulaValue a, evalArg(args, 0, ctx));
        if (!a.isDateTime())
            return typeMismatch(QStringLiteral("a date-time is needed"));
        QV_TRY(FormulaValue b, evalArg(args, 1, ctx));
        if (!b.isDateTime())
            return typeMismatch(QStringLiteral("a date-time is needed"));
        QV_TRY(FormulaValue withTime, evalArg(args, 2, ctx));
        if (!withTime.isBoolean())
            return typeMismatch(QStringLiteral("a boolean is needed"));
        const FormulaDateTime &x = a.asDateTime();
        const FormulaDateTime &y = b.asDateTime();
        // With the time of day counted, left holds the order of the two dates and is compared with
        // 0. Otherwise both variables are overwritten with day numbers, and one comparison at the
        // end serves both cases.
        qint64 left = compareDateTimes(x, y);
        qint64 right = 0;
        if (!withTime.asBoolean()) {
            // Each date is read on its own clock, local or UTC, before the time is dropped. 09:00
            // and 17:00 on the same day are then equal.
            const CivilDateTime cx = microsToCivil(x.micros, x.utc);
            const CivilDateTime cy = microsToCivil(y.micros, y.utc);
            left = daysFromCivil(cx.year, int(cx.month), int(cx.day));
            right = daysFromCivil(cy.year, int(cy.month), int(cy.day));
        }
        // Reduced to -1, 0 or 1 because the test takes an int and looks only at the sign.
        return FormulaValue::boolean(m_test(left < right ? -1 : (left > right ? 1 : 0)));
    }

private:
    Test m_test;
};

namespace {

// Registers one visible function with exactly one argument; the field getter is the part that
// differs between them.
void addField(FormulaRegistry &registry, const char *name, DateFieldFunction::Field field, const char *help,
              const char *example, const char *result)
{
    addFunctionObject(registry, std::make_shared<DateFieldFunction>(field), QString::fromLatin1(name), false,
                      exactly(1), QString::fromLatin1(help), QString::fromLatin1(example), QString::fromLatin1(result));
}

} // namespace

void registerDateFunctions(FormulaRegistry &registry)
{
    addFunction<NowFunction>(registry, QStringLiteral("NOW"), false, exactly(0),
                             QStringLiteral("Returns the current date and time as a date value."),
                             QStringLiteral("NOW()"), QStringLiteral("2023-01-01T12:22:23"));
    addFunction<TodayFunction>(registry, QStringLiteral("TODAY"), false, exactly(0),
                               QStringLiteral("Returns the current date as a date value."), QStringLiteral("TODAY()"),
                               QStringLiteral("2023-01-01"));
    // The limits match the six date parts that evaluateDate accepts.
    addFunction<DateFunction>(registry, QStringLiteral("DATE"), false, between(1, 6));
    addFunction<DateaddFunction>(
        registry, QStringLiteral("DATEADD"), false, exactly(3),
        QStringLiteral("Adds time to the date. The unit argument can be one of: \"months\", \"weeks\", \"days\", "
                       "\"hours\", \"minutes\" or \"seconds\"."),
        QStringLiteral("DATEADD(DATE(2022,1,1), 1, \"days\")"), QStringLiteral("2022-01-02"));
    addFunction<DatebetweenFunction>(
        registry, QStringLiteral("DATEBETWEEN"), false, exactly(3),
        QStringLiteral("Returns the difference between two dates. The unit argument can be one of: \"years\", "
                       "\"months\", \"weeks\", \"days\", \"hours\", \"minutes\" or \"seconds\"."),
        QStringLiteral("DATEBETWEEN(DATE(2022,1,3), DATE(2022,1,1), \"days\")"), QStringLiteral("2"));
    addFunction<StartofFunction>(
        registry, QStringLiteral("STARTOF"), false, exactly(2),
        QStringLiteral("Returns a date representing the start of the specified unit of time. The unit argument "
                       "can be one of: \"years\", \"months\", \"weeks\"(start Monday), \"weeks-sun\"(start "
                       "Sunday),\"weeks-sat\"(start Saturday),\"days\", \"hours\", \"minutes\" or \"seconds\"."),
        QStringLiteral("STARTOF(DATE(2022,1,3), \"months\")"), QStringLiteral("2022-1-1"));
    // The five comparisons differ only in their test on the sign, so one class and this table
    // cover them. They are registered as hidden and without help texts.
    const struct {
        const char *name;
        DateComparisonFunction::Test test;
    } comparisons[] = {
        {"DTEQ", [](int o) { return o == 0; }},  {"DTGT", [](int o) { return o > 0; }},
        {"DTLT", [](int o) { return o < 0; }},   {"DTGTE", [](int o) { return o >= 0; }},
        {"DTLTE", [](int o) { return o <= 0; }},
    };
    for (const auto &c : comparisons)
        addFunctionObject(registry, std::make_shared<DateComparisonFunction>(c.test), QString::fromLatin1(c.name), true,
                          exactly(3));
    addField(
        registry, "YEAR", [](const CivilDateTime &c, qint64, bool) { return c.year; },
        "Returns the year specified by a given date.", "YEAR(DATE(2023,1,1))", "2023");
    addField(
        registry, "MONTH", [](const CivilDateTime &c, qint64, bool) { return c.month; },
        "Returns the month specified by a given date.", "MONTH(DATE(2023,1,1))", "1");
    addField(
        registry, "DAY", [](const CivilDateTime &c, qint64, bool) { return c.day; },
        "Returns the day of month specified by a given date.", "DAY(DATE(2023,1,1))", "1");
    // The weekday is not a stored field, so it is worked out from the day number of the date.
    addField(
        registry, "WEEKDAY",
        [](const CivilDateTime &c, qint64, bool) {
            return qint64(weekdayFromDays(daysFromCivil(c.year, int(c.month), int(c.day))));
        },
        "Returns the day of week specified by a given date, between 1 (Monday) and 7 (Sunday).",
        "WEEKDAY(DATE(2023,1,1))", "7");
    addField(
        registry, "HOUR", [](const CivilDateTime &c, qint64, bool) { return c.hour; },
        "Returns the hour specified by a given date.", "HOUR(DATE(2023,1,1, 17,12))", "17");
    addField(
        registry, "MINUTE", [](const CivilDateTime &c, qint64, bool) { return c.minute; },
        "Returns the minute specified by a given date.", "MINUTE(DATE(2023,1,1, 17,12))", "12");
    addField(
        registry, "SECOND", [](const CivilDateTime &c, qint64, bool) { return c.second; },
        "Returns the second specified by a given date.", "SECOND(DATE(2023,1,1, 17,12, 26))", "26");
}

} // namespace qv
