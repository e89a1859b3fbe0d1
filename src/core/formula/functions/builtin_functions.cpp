/*
 * Fills the given registry with the built-in functions in one fixed order. The groups first
 * register into a local scratch registry, whose order does not matter for the listed names; a pass
 * over the name table then copies those entries, and a second pass appends the rest. Function
 * object, name and hidden flag are passed on as the group set them.
 */
#include "core/formula/formula_registry.h"
#include "core/formula/functions/function_groups.h"

#include <QStringList>

namespace qv {

namespace {

// The language's function order: the editor lists the functions in it.
const char *const kFunctionOrder[] = {
    "COLUMN",      "VAR",          "EQ",         "GT",       "LT",     "GTE",      "LTE",         "AND",
    "OR",          "FIND",         "NOT",        "MAX",      "MIN",    "FIRST",    "LAST",        "SPLIT",
    "COUNT",       "COUNTUNIQUE",  "JOIN",       "LEN",      "LEFT",   "RIGHT",    "MID",         "SUM",
    "AVERAGE",     "MEDIAN",       "SEQUENCE",   "IF",       "FAKER",  "RAND",     "RANDBETWEEN", "RANDPICK",
    "MOD",         "QUOTIENT",     "STARTSWITH", "ENDSWITH", "TEXT",   "JSONPATH", "LOWER",       "UPPER",
    "REGEXMATCH",  "REGEXEXTRACT", "TOTEXT",     "SEQPICK",  "NOW",    "TODAY",    "DATE",        "DATEADD",
    "DATEBETWEEN", "STARTOF",      "DTEQ",       "DTGT",     "DTLT",   "DTGTE",    "DTLTE",       "YEAR",
    "MONTH",       "DAY",          "WEEKDAY",    "HOUR",     "MINUTE", "SECOND",
};

} // namespace

void registerBuiltinFunctions(FormulaRegistry &registry)
{
    FormulaRegistry scratch;
    registerLogicFunctions(scratch);
    registerTextFunctions(scratch);
    registerNumberFunctions(scratch);
    registerListFunctions(scratch);
    registerRandomFunctions(scratch);
    registerFakeFunctions(scratch);
    registerDateFunctions(scratch);
    registerPatternFunctions(scratch);
    registerFormatFunctions(scratch);

    for (const char *name : kFunctionOrder) {
        // A listed name that no group registered is skipped without an error. A misspelt table
        // entry therefore shows up as its function moving to the end of the order.
        if (const FormulaRegistryEntry *e = scratch.find(QString::fromLatin1(name)))
            registry.registerFunction(e->function, e->name, e->hidden);
    }
    // Anything a group adds beyond the fixed list keeps its group order after it.
    for (const FormulaRegistryEntry *e : scratch.entries()) {
        // Skips what the first loop copied. An unlisted name that the caller's registry already
        // holds keeps its old entry too.
        if (!registry.find(e->name))
            registry.registerFunction(e->function, e->name, e->hidden);
    }
}

} // namespace qv
