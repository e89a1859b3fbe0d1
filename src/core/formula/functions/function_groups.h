#pragma once

// The built-in functions are registered by group, one group per file functions_<group>.cpp, each
// defining the classes of its functions (one class per function, QV_FORMULA_FUNCTION in
// function_support.h) and one register<Group>Functions that adds them with their argument counts,
// hidden flags, help texts and examples (addFunction). registerBuiltinFunctions calls every group once
// into a scratch registry and copies the entries into the given registry in the language's fixed
// function order, so the order the editor shows does not depend on how the groups are split.
// FormulaRegistry::instance() calls it once, when first used; nothing else needs to.
// A group that is not built yet registers its names with bodies that fail with
// "<NAME> is not available yet".

#include <optional>

namespace qv {

class FormulaRegistry;

class FormulaFunction;

void registerBuiltinFunctions(FormulaRegistry &registry);
// Whether `function` is the built-in COLUMN (a registration may have put another one in its place).
bool isColumnFunction(const FormulaFunction &function);
// Which of the built-in functions a filter condition is made of `function` is, if any (a registration
// may have put another one in place of a name).
enum class ConditionFunction { var, eq, gt, lt, gte, lte, and_, or_, not_ };
std::optional<ConditionFunction> conditionFunctionOf(const FormulaFunction &function);

void registerLogicFunctions(FormulaRegistry &registry); // COLUMN, VAR, comparisons, AND, OR, NOT, IF
void registerTextFunctions(
    FormulaRegistry &registry); // FIND, SPLIT, JOIN, LEN, LEFT, RIGHT, MID, LOWER, UPPER, TOTEXT, STARTSWITH, ENDSWITH
void registerNumberFunctions(FormulaRegistry &registry); // MOD, QUOTIENT, SEQUENCE, SEQPICK
void registerListFunctions(
    FormulaRegistry &registry); // MAX, MIN, FIRST, LAST, COUNT, COUNTUNIQUE, SUM, AVERAGE, MEDIAN
void registerRandomFunctions(FormulaRegistry &registry); // RAND, RANDBETWEEN, RANDPICK
void registerFakeFunctions(FormulaRegistry &registry);   // FAKER
void registerDateFunctions(
    FormulaRegistry &registry); // DATE, NOW, TODAY, components, DATEADD, DATEBETWEEN, STARTOF, DT*
void registerPatternFunctions(FormulaRegistry &registry); // REGEXMATCH, REGEXEXTRACT, JSONPATH
void registerFormatFunctions(FormulaRegistry &registry);  // TEXT

} // namespace qv
