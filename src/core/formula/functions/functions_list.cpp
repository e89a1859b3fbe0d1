/*
 * Computes aggregates over a list of values: extremes, first and last, counts, sum, mean and
 * median. Every value method starts by gathering its arguments into one FormulaList and then works
 * on that list, keeping nothing between calls. Extremes, ends and counts use the values as they
 * are, while the sum, mean and median first pass through a filter that drops whatever has no
 * number. What an empty list yields differs per function: a zero, or a failure where no result
 * would make sense.
 */
#include "core/formula/functions/function_groups.h"
#include "core/formula/functions/function_support.h"
#include "core/formula/real_arithmetic.h"

#include <QHash>

#include <cmath>
#include <unordered_map>

namespace qv {

namespace {

// Total order of numbers: -0 before 0, NaN after everything; an integer and a real by value.
int compareNumbers(const FormulaValue &a, const FormulaValue &b)
{
    // Two integers are compared without going through double, which would make 9007199254740993
    // and 9007199254740992 tie.
    if (a.isInteger() && b.isInteger())
        return a.asInteger() < b.asInteger() ? -1 : (a.asInteger() > b.asInteger() ? 1 : 0);
    return compareReals(a.numericValue(), b.numericValue());
}

// MAX and MIN order their values without converting them: all numbers, all texts (by code units)
// or all date-times (by instant).
FormulaResult extremeOf(const FormulaList &values, bool wantMax)
{
    // An empty list gives integer 0 here, whereas FIRST and LAST fail on one.
    if (values.empty())
        return FormulaValue::integer(0);
    // A lone value is returned before its kind is looked at, so a single boolean comes back
    // unchanged while two booleans are a type mismatch.
    if (values.size() == 1)
        return values.front();
    // The first value fixes the kind that all others must share. Integers and reals count as one
    // kind; a number next to a text is a mismatch, even if the text spells a number.
    const FormulaValue &first = values.front();
    enum class Order { number, text, date } order;
    if (first.isNumeric())
        order = Order::number;
    else if (first.isText())
        order = Order::text;
    else if (first.isDateTime())
        order = Order::date;
    else
        return typeMismatch(QStringLiteral("values that cannot be ordered"));
    auto compare = [order](const FormulaValue &a, const FormulaValue &b) {
        switch (order) {
        case Order::number: return compareNumbers(a, b);
        case Order::text: return a.asText() < b.asText() ? -1 : (a.asText() == b.asText() ? 0 : 1);
        case Order::date: return compareDateTimes(a.asDateTime(), b.asDateTime());
        }
        return 0;
    };
    size_t best = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const FormulaValue &v = values[i];
        const bool sameKind = order == Order::number ? v.isNumeric()
            : order == Order::text                   ? v.isText()
                                                     : v.isDateTime();
        // The kind has to be settled before compare runs, because compare reads both values
        // through the accessor of the chosen kind.
        if (!sameKind)
            return typeMismatch(QStringLiteral("values that cannot be ordered"));
        if (i == 0)
            continue;
        // For the integer 1 followed by the real 1.0, c is 0, so MAX returns the real and MIN the
        // integer.
        const int c = compare(v, values[best]);
        // Ties resolve as a stable ascending sort would: MIN keeps the first, MAX the last.
        if (wantMax ? c >= 0 : c < 0)
            best = i;
    }
    return values[best];
}

// Values that fail to convert and values that convert to nothing are both skipped silently, so the
// result can be shorter than the input or empty. Callers must take their count from the result,
// not from the list: 2, an unconvertible text and 4 average to 3, not 2.
std::vector<double> numbersOf(const FormulaList &values)
{
    std::vector<double> numbers;
    numbers.reserve(values.size());
    for (const FormulaValue &v : values) {
        const Conversion<double> n = v.toNumber();
        if (n.ok && n.value)
            numbers.push_back(*n.value);
    }
    return numbers;
}

// A hash that agrees with valuesEqual: equal values always share a bucket.
size_t hashOf(const FormulaValue &v)
{
    switch (v.kind()) {
    case FormulaValue::Kind::empty: return 1;
    case FormulaValue::Kind::real:
    case FormulaValue::Kind::integer: {
        // Integers and reals hash through the same double, so that 3 and 3.0 meet in one bucket.
        // Both zeros satisfy d == 0 and share the value 2.
        const double d = v.numericValue();
        return d == 0 ? 2 : std::hash<double>{}(d);
    }
    case FormulaValue::Kind::text: return qHash(v.asText());
    case FormulaValue::Kind::boolean: return v.asBoolean() ? 3 : 4;
    case FormulaValue::Kind::dateTime:
        return std::hash<std::int64_t>{}(v.asDateTime().micros) ^ (v.asDateTime().utc ? 5 : 0);
    // Lists and maps hash by the address of their storage, not by content. This fits only an
    // equality that goes by identity; if valuesEqual compares contents, these two cases have to
    // follow it.
    case FormulaValue::Kind::list: return std::hash<const void *>{}(v.listPointer().get());
    case FormulaValue::Kind::map: return std::hash<const void *>{}(&v.asMap());
    }
    return 0;
}

} // namespace

// These classes sit outside the unnamed namespace, so their names must stay unique within qv
// across the whole program.
QV_FORMULA_FUNCTION(MaxFunction);
QV_FORMULA_FUNCTION(MinFunction);
QV_FORMULA_FUNCTION(FirstFunction);
QV_FORMULA_FUNCTION(LastFunction);
QV_FORMULA_FUNCTION(CountFunction);
QV_FORMULA_FUNCTION(CountuniqueFunction);
QV_FORMULA_FUNCTION(SumFunction);
QV_FORMULA_FUNCTION(AverageFunction);
QV_FORMULA_FUNCTION(MedianFunction);

FormulaResult MaxFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(FormulaList values, collectArguments(args, ctx));
    return extremeOf(values, true);
}

FormulaResult MinFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(FormulaList values, collectArguments(args, ctx));
    return extremeOf(values, false);
}

FormulaResult FirstFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(FormulaList values, collectArguments(args, ctx));
    // The check must come first, since front() on an empty list is undefined.
    if (values.empty())
        return rangeFailure(QStringLiteral("no first value of an empty list"));
    return values.front();
}

FormulaResult LastFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(FormulaList values, collectArguments(args, ctx));
    if (values.empty())
        return rangeFailure(QStringLiteral("no last value of an empty list"));
    return values.back();
}

FormulaResult CountFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(FormulaList values, collectArguments(args, ctx));
    // Every gathered value counts, whether or not it is a number, and the result is a real like
    // that of SUM.
    return FormulaValue::real(double(values.size()));
}

FormulaResult CountuniqueFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(FormulaList values, collectArguments(args, ctx));
    // Buckets by a hash that agrees with EQ keep large groups linear.
    std::unordered_multimap<size_t, size_t> seen;
    // Each entry maps a hash to the index of the first value seen with it. Unequal values may
    // share a hash, which is why this is a multimap and why valuesEqual has the last word within a
    // bucket.
    seen.reserve(values.size());
    size_t unique = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const size_t h = hashOf(values[i]);
        bool found = false;
        for (auto [it, end] = seen.equal_range(h); it != end; ++it) {
            if (valuesEqual(values[it->second], values[i])) {
                found = true;
                break;
            }
        }
        // Only first occurrences are stored. For 1, 1, 3 the indexes 0 and 2 go in, index 1
        // matches index 0, and the result is 2.
        if (!found) {
            seen.emplace(h, i);
            ++unique;
        }
    }
    return FormulaValue::real(double(unique));
}

FormulaResult SumFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(FormulaList values, collectArguments(args, ctx));
    // The sum is built in double even for integers, so large ones can be rounded. Without any
    // convertible number the result stays 0.0, where AVERAGE and MEDIAN fail.
    double sum = 0.0;
    for (double n : numbersOf(values))
        sum += n;
    return FormulaValue::real(sum);
}

FormulaResult AverageFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(FormulaList values, collectArguments(args, ctx));
    const std::vector<double> numbers = numbersOf(values);
    // Without this check the loop would not run and the mean would be reported as 0.
    if (numbers.empty())
        return generalFailure(QStringLiteral("no elements to average"));
    // A running mean does not overflow where a plain sum would.
    double mean = 0.0;
    double count = 0.0;
    // Each step moves the mean towards n by its share of the count: 1, 2, 3 takes it through 1,
    // 1.5 and 2. The count must be raised before the division, or the first step would divide by
    // zero.
    for (double n : numbers) {
        count += 1.0;
        mean += (n - mean) / count;
    }
    return FormulaValue::real(mean);
}

FormulaResult MedianFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(FormulaList values, collectArguments(args, ctx));
    std::vector<double> numbers = numbersOf(values);
    const std::optional<double> median = medianOf(numbers);
    // The median is missing when no argument yielded a number, even if the list itself had values.
    if (!median)
        return rangeFailure(QStringLiteral("no numbers for a median"));
    return FormulaValue::real(*median);
}

// The last two texts of each registration are an example call and its result, so they need to stay
// in step with the methods above.
void registerListFunctions(FormulaRegistry &registry)
{
    addFunction<MaxFunction>(registry, QStringLiteral("MAX"), false, atLeast(1),
                             QStringLiteral("Returns the maximum value in a numeric dataset."),
                             QStringLiteral("MAX(SPLIT(\"1-2-3\",\"-\")) or MAX(1,2,3)"), QStringLiteral("3"));
    addFunction<MinFunction>(registry, QStringLiteral("MIN"), false, atLeast(1),
                             QStringLiteral("Returns the minimum value in a numeric dataset."),
                             QStringLiteral("MIN(SPLIT(\"1-2-3\",\"-\")) or MIN(1,2,3)"), QStringLiteral("1"));
    addFunction<FirstFunction>(registry, QStringLiteral("FIRST"), false, atLeast(1),
                               QStringLiteral("Returns first element of the list."),
                               QStringLiteral("FIRST(SPLIT(\"a-b-c\",\"-\"))"), QStringLiteral("a"));
    addFunction<LastFunction>(
        registry, QStringLiteral("LAST"), false, atLeast(1), QStringLiteral("Returns last element of the list."),
        QStringLiteral("LAST(SPLIT(\"a-b-c\",\"-\")) or LAST(\"a\",\"b\",\"c\")"), QStringLiteral("c"));
    addFunction<CountFunction>(registry, QStringLiteral("COUNT"), false, atLeast(1),
                               QStringLiteral("Counts the number of values in a list of specified values and ranges."),
                               QStringLiteral("COUNT(SPLIT(\"1-2-3\",\"-\")) or COUNT(1,2,3)"), QStringLiteral("3"));
    addFunction<CountuniqueFunction>(
        registry, QStringLiteral("COUNTUNIQUE"), false, atLeast(1),
        QStringLiteral("Counts the number of unique values in a list of specified values and ranges."),
        QStringLiteral("COUNTUNIQUE(SPLIT(\"1-1-3\",\"-\")) or COUNTUNIQUE(1,1,3)"), QStringLiteral("2"));
    addFunction<SumFunction>(registry, QStringLiteral("SUM"), false, atLeast(1),
                             QStringLiteral("Returns the sum of a series of numbers."), QStringLiteral("SUM(1,2,3)"),
                             QStringLiteral("6"));
    addFunction<AverageFunction>(registry, QStringLiteral("AVERAGE"), false, atLeast(1),
                                 QStringLiteral("Returns the numerical average value in a dataset."),
                                 QStringLiteral("AVERAGE(1,2,3)"), QStringLiteral("2"));
    addFunction<MedianFunction>(registry, QStringLiteral("MEDIAN"), false, atLeast(1),
                                QStringLiteral("Returns the median value in a numeric dataset."),
                                QStringLiteral("MEDIAN(1,2,3)"), QStringLiteral("2"));
}

} // namespace qv
