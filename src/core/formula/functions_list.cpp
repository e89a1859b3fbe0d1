/*
 * Enters the aggregate and list names in the formula registry through addNotAvailable. An entry
 * consists of an argument-count rule, a description, a sample call and the result of that sample,
 * all literals, and no value is computed here. The entries share no state, so an edit to one of
 * them leaves the others as they were.
 */
#include "core/formula/function_groups.h"
#include "core/formula/function_support.h"

namespace qv {

void registerListFunctions(FormulaRegistry &registry)
{
    // The lower bound of one, with no upper bound, admits both sample forms: a single list from
    // SPLIT, or the three separate arguments 1, 2 and 3.
    addNotAvailable(registry, QStringLiteral("MAX"), false, atLeast(1), QStringLiteral("Returns the maximum value in a numeric dataset."),
                    QStringLiteral("MAX(SPLIT(\"1-2-3\",\"-\")) or MAX(1,2,3)"), QStringLiteral("3"));
    addNotAvailable(registry, QStringLiteral("MIN"), false, atLeast(1), QStringLiteral("Returns the minimum value in a numeric dataset."),
                    QStringLiteral("MIN(SPLIT(\"1-2-3\",\"-\")) or MIN(1,2,3)"), QStringLiteral("1"));
    addNotAvailable(registry, QStringLiteral("FIRST"), false, atLeast(1), QStringLiteral("Returns first element of the list."),
                    QStringLiteral("FIRST(SPLIT(\"a-b-c\",\"-\"))"), QStringLiteral("a"));
    addNotAvailable(registry, QStringLiteral("LAST"), false, atLeast(1), QStringLiteral("Returns last element of the list."),
                    QStringLiteral("LAST(SPLIT(\"a-b-c\",\"-\")) or LAST(\"a\",\"b\",\"c\")"), QStringLiteral("c"));
    addNotAvailable(registry, QStringLiteral("COUNT"), false, atLeast(1),
                    QStringLiteral("Counts the number of values in a list of specified values and ranges."),
                    QStringLiteral("COUNT(SPLIT(\"1-2-3\",\"-\")) or COUNT(1,2,3)"), QStringLiteral("3"));
    // Differs from COUNT in how repeats are described: the sample 1,1,3 has three values but two
    // distinct ones, hence the result 2.
    addNotAvailable(registry, QStringLiteral("COUNTUNIQUE"), false, atLeast(1),
                    QStringLiteral("Counts the number of unique values in a list of specified values and ranges."),
                    QStringLiteral("COUNTUNIQUE(SPLIT(\"1-1-3\",\"-\")) or COUNTUNIQUE(1,1,3)"), QStringLiteral("2"));
    addNotAvailable(registry, QStringLiteral("SUM"), false, atLeast(1), QStringLiteral("Returns the sum of a series of numbers."),
                    QStringLiteral("SUM(1,2,3)"), QStringLiteral("6"));
    addNotAvailable(registry, QStringLiteral("AVERAGE"), false, atLeast(1), QStringLiteral("Returns the numerical average value in a dataset."),
                    QStringLiteral("AVERAGE(1,2,3)"), QStringLiteral("2"));
    addNotAvailable(registry, QStringLiteral("MEDIAN"), false, atLeast(1), QStringLiteral("Returns the median value in a numeric dataset."),
                    QStringLiteral("MEDIAN(1,2,3)"), QStringLiteral("2"));
}

} // namespace qv
