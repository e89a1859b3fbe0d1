/*
 * Enters the random-value names in the registry through addNotAvailable. The sample results are
 * fixed literals that illustrate a possible outcome, so they are not values to compare a call
 * against.
 */
#include "core/formula/function_groups.h"
#include "core/formula/function_support.h"

namespace qv {

void registerRandomFunctions(FormulaRegistry &registry)
{
    // exactly(0) goes with the empty parentheses of the sample; RAND is the one entry here without
    // arguments.
    addNotAvailable(registry, QStringLiteral("RAND"), false, exactly(0),
                    QStringLiteral("Returns a random number between 0 inclusive and 1 exclusive."), QStringLiteral("RAND()"),
                    QStringLiteral("0.2445861"));
    addNotAvailable(registry, QStringLiteral("RANDBETWEEN"), false, exactly(2),
                    QStringLiteral("Returns a uniformly random integer between two values, inclusive."),
                    QStringLiteral("RANDBETWEEN(1,100)"), QStringLiteral("70"));
    addNotAvailable(registry, QStringLiteral("RANDPICK"), false, atLeast(1), QStringLiteral("Pick a random value in all options"),
                    QStringLiteral("RANDPICK(\"apple\",\"banana\",\"orange\",\"lemon\")"), QStringLiteral("orange"));
}

} // namespace qv
