/*
 * Enters the JSONPath and regular-expression names through addNotAvailable, with a rule of exactly
 * two arguments for each. The samples are formula text inside C++ literals, so their backslashes
 * are escaped for C++ first.
 */
#include "core/formula/function_groups.h"
#include "core/formula/function_support.h"

namespace qv {

void registerPatternFunctions(FormulaRegistry &registry)
{
    addNotAvailable(registry, QStringLiteral("JSONPATH"), false, exactly(2),
                    QStringLiteral("Extracts data from a JSON string using a JSONPath expression."),
                    QStringLiteral("JSONPATH(\"{\\\"name\\\":\\\"foo\\\"}\",\"$.name\")"), QStringLiteral("foo"));
    addNotAvailable(registry, QStringLiteral("REGEXMATCH"), false, exactly(2),
                    QStringLiteral("Whether a piece of text matches a regular expression."),
                    QStringLiteral("REGEXMATCH(\"Spreadsheets\", \"S.r\")"), QStringLiteral("TRUE"));
    // The doubled backslash is C++ escaping: the stored sample reads \d+ with one backslash.
    addNotAvailable(registry, QStringLiteral("REGEXEXTRACT"), false, exactly(2),
                    QStringLiteral("Extracts the first matching substrings according to a regular expression."),
                    QStringLiteral("REGEXEXTRACT(\"My favorite number is 241\", \"\\d+\")"), QStringLiteral("241"));
}

} // namespace qv
