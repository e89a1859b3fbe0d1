/*
 * Registers the single name FAKER through addNotAvailable with a one-argument rule, a description
 * and a sample call; the sample result is a fixed literal.
 */
#include "core/formula/function_groups.h"
#include "core/formula/function_support.h"

namespace qv {

void registerFakeFunctions(FormulaRegistry &registry)
{
    addNotAvailable(registry, QStringLiteral("FAKER"), false, exactly(1),
                    QStringLiteral("Returns random generated fake data. Type can be \"email\",\"name\",\"country\",\"address\",\"job\",\"color\",\"animal\""),
                    QStringLiteral("FAKER(\"email\")"), QStringLiteral("jane.doe@example.com"));
}

} // namespace qv
