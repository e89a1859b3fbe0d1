/*
 * Enters four number and sequence names in the registry through addNotAvailable, with their
 * argument rules and sample texts. Argument counts differ by entry, so the rule has to be kept in
 * step with the syntax in the description.
 */
#include "core/formula/function_groups.h"
#include "core/formula/function_support.h"

namespace qv {

void registerNumberFunctions(FormulaRegistry &registry)
{
    // The range 2 to 3 matches the syntax text, where start and step are required and the
    // bracketed end is optional.
    addNotAvailable(registry, QStringLiteral("SEQUENCE"), false, between(2, 3),
                    QStringLiteral("Returns an auto increase sequential number for each row. Syntax: SEQUENCE(start,step,[end])"),
                    QStringLiteral("SEQUENCE(0,1)"), QStringLiteral("0"));
    addNotAvailable(registry, QStringLiteral("MOD"), false, exactly(2),
                    QStringLiteral("Returns the result of the modulo operator, the remainder after a division operation."),
                    QStringLiteral("MOD(5,2)"), QStringLiteral("1"));
    addNotAvailable(registry, QStringLiteral("QUOTIENT"), false, exactly(2),
                    QStringLiteral("Returns one number divided by another, without the remainder."),
                    QStringLiteral("QUOTIENT(4,2)"), QStringLiteral("2"));
    addNotAvailable(registry, QStringLiteral("SEQPICK"), false, atLeast(1), QStringLiteral("Pick next value in all options"),
                    QStringLiteral("SEQPICK(\"apple\",\"banana\",\"orange\",\"lemon\")"), QStringLiteral("apple"));
}

} // namespace qv
