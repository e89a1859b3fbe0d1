/*
 * Registers the names, argument counts and help texts of the date functions through
 * addNotAvailable. No function class is bound to a name here, so the entries carry descriptions
 * and samples but no evaluation code. The sample formulas and results are plain strings, and
 * nothing in this function checks one against the other.
 */
#include "core/formula/function_groups.h"
#include "core/formula/function_support.h"

namespace qv {

void registerDateFunctions(FormulaRegistry &registry)
{
    addNotAvailable(registry, QStringLiteral("NOW"), false, exactly(0), QStringLiteral("Returns the current date and time as a date value."),
                    QStringLiteral("NOW()"), QStringLiteral("2023-01-01T12:22:23"));
    addNotAvailable(registry, QStringLiteral("TODAY"), false, exactly(0), QStringLiteral("Returns the current date as a date value."),
                    QStringLiteral("TODAY()"), QStringLiteral("2023-01-01"));
    // Registered without a description or sample. The samples of other entries show its use with
    // three arguments for a day, as in DATE(2022,1,1), and with up to six when a time is added.
    addNotAvailable(registry, QStringLiteral("DATE"), false, between(1, 6));
    addNotAvailable(registry, QStringLiteral("DATEADD"), false, exactly(3),
                    QStringLiteral("Adds time to the date. The unit argument can be one of: \"months\", \"weeks\", \"days\", \"hours\", \"minutes\" or \"seconds\"."),
                    QStringLiteral("DATEADD(DATE(2022,1,1), 1, \"days\")"), QStringLiteral("2022-01-02"));
    // The sample gives the order of the operands: 3 January before 1 January yields 2, so the
    // second date is subtracted from the first.
    addNotAvailable(registry, QStringLiteral("DATEBETWEEN"), false, exactly(3),
                    QStringLiteral("Returns the difference between two dates. The unit argument can be one of: \"years\", \"months\", \"weeks\", \"days\", \"hours\", \"minutes\" or \"seconds\"."),
                    QStringLiteral("DATEBETWEEN(DATE(2022,1,3), DATE(2022,1,1), \"days\")"), QStringLiteral("2"));
    // The start of a week depends on its first day, so there are three week units, and plain
    // "weeks" begins on Monday.
    addNotAvailable(registry, QStringLiteral("STARTOF"), false, exactly(2),
                    QStringLiteral("Returns a date representing the start of the specified unit of time. The unit argument can be one of: \"years\", \"months\", \"weeks\"(start Monday), \"weeks-sun\"(start Sunday),\"weeks-sat\"(start Saturday),\"days\", \"hours\", \"minutes\" or \"seconds\"."),
                    QStringLiteral("STARTOF(DATE(2022,1,3), \"months\")"), QStringLiteral("2022-1-1"));
    // These five names share one argument count and have no help text. They are also the entries
    // here that pass true as the third argument. The names come from a run-time array, so they are
    // converted with fromLatin1, as QStringLiteral accepts only a literal.
    for (const char *name : {"DTEQ", "DTGT", "DTLT", "DTGTE", "DTLTE"})
        addNotAvailable(registry, QString::fromLatin1(name), true, exactly(3));
    addNotAvailable(registry, QStringLiteral("YEAR"), false, exactly(1), QStringLiteral("Returns the year specified by a given date."),
                    QStringLiteral("YEAR(DATE(2023,1,1))"), QStringLiteral("2023"));
    addNotAvailable(registry, QStringLiteral("MONTH"), false, exactly(1), QStringLiteral("Returns the month specified by a given date."),
                    QStringLiteral("MONTH(DATE(2023,1,1))"), QStringLiteral("1"));
    addNotAvailable(registry, QStringLiteral("DAY"), false, exactly(1), QStringLiteral("Returns the day of month specified by a given date."),
                    QStringLiteral("DAY(DATE(2023,1,1))"), QStringLiteral("1"));
    // Days are numbered from Monday as 1, so 1 January 2023, a Sunday, gives 7 and not 0.
    addNotAvailable(registry, QStringLiteral("WEEKDAY"), false, exactly(1),
                    QStringLiteral("Returns the day of week specified by a given date, between 1 (Monday) and 7 (Sunday)."),
                    QStringLiteral("WEEKDAY(DATE(2023,1,1))"), QStringLiteral("7"));
    // The sample value 17 shows that hours are counted on the 24-hour clock.
    addNotAvailable(registry, QStringLiteral("HOUR"), false, exactly(1), QStringLiteral("Returns the hour specified by a given date."),
                    QStringLiteral("HOUR(DATE(2023,1,1, 17,12))"), QStringLiteral("17"));
    addNotAvailable(registry, QStringLiteral("MINUTE"), false, exactly(1), QStringLiteral("Returns the minute specified by a given date."),
                    QStringLiteral("MINUTE(DATE(2023,1,1, 17,12))"), QStringLiteral("12"));
    addNotAvailable(registry, QStringLiteral("SECOND"), false, exactly(1), QStringLiteral("Returns the second specified by a given date."),
                    QStringLiteral("SECOND(DATE(2023,1,1, 17,12, 26))"), QStringLiteral("26"));
}

} // namespace qv
