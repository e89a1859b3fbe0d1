/*
 * Evaluates column and variable references, comparisons, boolean connectives and the conditional
 * of the formula language. The value methods evaluate their argument nodes themselves, which lets
 * them stop at an error or leave an argument untouched. Conditions are read through toBool, which
 * has three outcomes that the connectives treat differently: a failure, no value, or a boolean.
 * Only the column lookup uses the state map, to remember a position from one row to the next. The
 * classes are local to this unit, so two query functions let other code recognise them.
 */
#include "core/formula/functions/function_groups.h"
#include "core/formula/functions/function_support.h"

#include <cmath>

namespace qv {

namespace {

QV_FORMULA_FUNCTION(ColumnFunction);
QV_FORMULA_FUNCTION(VarFunction);
QV_FORMULA_FUNCTION(EqFunction);
QV_FORMULA_FUNCTION(AndFunction);
QV_FORMULA_FUNCTION(OrFunction);
QV_FORMULA_FUNCTION(NotFunction);
QV_FORMULA_FUNCTION(IfFunction);

// GT, LT, GTE and LTE share one body that differs only in what an ordering means.
enum class Ordering { greater, less, greaterOrEqual, lessOrEqual };

// The ordering is a template argument rather than a member, so every alias is a distinct class.
// conditionFunctionOf depends on that to tell the four apart by dynamic_cast.
template <Ordering O>
class CompareFunction final : public FormulaFunction {
public:
    FormulaResult value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const override;
};

using GtFunction = CompareFunction<Ordering::greater>;
using LtFunction = CompareFunction<Ordering::less>;
using GteFunction = CompareFunction<Ordering::greaterOrEqual>;
using LteFunction = CompareFunction<Ordering::lessOrEqual>;

// The id of a reference call: a text literal is read without making a value; anything else is
// evaluated and must be a text.
Result<QString> referenceId(const FormulaArgs &args, const FormulaContext &ctx, const char *function)
{
    // The static_cast does no check of its own, so the nodeKind test has to precede it, and the
    // empty test has to precede args[0].
    if (!args.empty() && args[0]->nodeKind() == FormulaNode::NodeKind::textLiteral)
        return static_cast<const TextLiteralNode &>(*args[0]).text;
    QV_TRY(const FormulaValue id, evalArg(args, 0, ctx));
    // No conversion is tried: an id that evaluates to the number 5 is a mismatch, not the id "5".
    if (!id.isText())
        return typeMismatch(QStringLiteral("%1 needs a text id").arg(QLatin1String(function)));
    return id.asText();
}

FormulaResult ColumnFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &stateMap) const
{
    // Fast path: the id is a literal and the column sits where it sat at the previous row.
    if (!args.empty() && args[0]->nodeKind() == FormulaNode::NodeKind::textLiteral) {
        const QString &id = static_cast<const TextLiteralNode &>(*args[0]).text;
        // The hint is only a guess and is verified against the id list and the row before use.
        // With ids a, b, c and hint 2, a lookup of c returns cell 2 without a search. If the order
        // becomes c, a, b, position 2 holds b, so the search below runs and stores 0.
        const int hint = stateMap.columnHint;
        if (hint >= 0 && hint < ctx.columnIds.size() && size_t(hint) < ctx.row.cellCount() && ctx.columnIds[hint] == id)
            return ctx.row.cell(size_t(hint));
    }
    QV_TRY(const QString id, referenceId(args, ctx, "COLUMN"));
    // The search finds the first match, so with duplicate ids it settles on the leftmost column.
    const qsizetype index = ctx.columnIds.indexOf(id);
    if (index < 0)
        return rangeFailure(QStringLiteral("no column with the id ") + id);
    // A row may have fewer cells than there are column ids, so a known id alone does not make the
    // index valid for cell().
    if (size_t(index) >= ctx.row.cellCount())
        return rangeFailure(QStringLiteral("the row has no cell for the column ") + id);
    // Stored only after both checks, so a failed lookup leaves the earlier hint in place. A
    // computed id stores its position too, but the fast path reads it only for a literal.
    stateMap.columnHint = int(index);
    return ctx.row.cell(size_t(index));
}

FormulaResult VarFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(const QString id, referenceId(args, ctx, "VAR"));
    const auto it = ctx.variables.constFind(id);
    // An unknown variable gives a default-constructed value instead of a failure, unlike an
    // unknown column.
    if (it == ctx.variables.cend())
        return FormulaValue();
    return *it;
}

FormulaResult EqFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    // Both sides may be of any kind, since valuesEqual decides; the ordering functions below
    // instead reject everything but two numbers or two dates.
    QV_TRY(const FormulaValue a, evalArg(args, 0, ctx));
    QV_TRY(const FormulaValue b, evalArg(args, 1, ctx));
    return FormulaValue::boolean(valuesEqual(a, b));
}

// Takes either two operands or a three-way comparison result with 0 as the second argument, so the
// same switch serves numbers and dates.
template <Ordering O>
bool ordered(auto a, auto b)
{
    switch (O) {
    case Ordering::greater: return a > b;
    case Ordering::less: return a < b;
    case Ordering::greaterOrEqual: return a >= b;
    case Ordering::lessOrEqual: return a <= b;
    }
    return false;
}

template <Ordering O>
FormulaResult CompareFunction<O>::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(const FormulaValue a, evalArg(args, 0, ctx));
    QV_TRY(const FormulaValue b, evalArg(args, 1, ctx));
    // The sign of the date comparison is set against 0: equal dates give 0, which makes GTE and
    // LTE true and GT and LT false.
    if (a.isDateTime() && b.isDateTime())
        return FormulaValue::boolean(ordered<O>(compareDateTimes(a.asDateTime(), b.asDateTime()), 0));
    if (a.isNumeric() && b.isNumeric()) {
        // Two integers stay integers, which avoids rounding large ones; as soon as one side is
        // real, both are compared as doubles, as in 3 against 2.5.
        if (a.isInteger() && b.isInteger())
            return FormulaValue::boolean(ordered<O>(a.asInteger(), b.asInteger()));
        // Comparisons with NaN are false, as IEEE comparisons are.
        return FormulaValue::boolean(ordered<O>(a.numericValue(), b.numericValue()));
    }
    // Texts end up here as well, even when they spell a number, and so does a number paired with a
    // date.
    return typeMismatch(QStringLiteral("can only compare two numbers or two dates"));
}

FormulaResult AndFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    // Tracks whether some argument had a boolean value at all. Without it, arguments that all lack
    // one would leave the initial true as the answer.
    bool any = false;
    bool all = true;
    for (const FormulaNodePtr &arg : args) {
        // The loop does not stop at the first false, so a later argument that fails to evaluate or
        // convert still turns the whole call into an error.
        QV_TRY(const FormulaValue v, arg->evaluate(ctx));
        const Conversion<bool> b = v.toBool();
        if (!b.ok)
            return formulaError(QStringLiteral("error"));
        // An argument that converts to no value is passed over and affects neither flag. For 1, 1,
        // 0 the running result is true, true, false.
        if (b.value) {
            any = true;
            all = all && *b.value;
        }
    }
    if (!any)
        return formulaError(QStringLiteral("error"));
    return FormulaValue::boolean(all);
}

FormulaResult OrFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    // Works like AND, starting from false: a true argument does not end the loop, so errors in
    // later arguments still surface, and arguments without a value are skipped.
    bool any = false;
    bool result = false;
    for (const FormulaNodePtr &arg : args) {
        QV_TRY(const FormulaValue v, arg->evaluate(ctx));
        const Conversion<bool> b = v.toBool();
        if (!b.ok)
            return formulaError(QStringLiteral("invalid param"));
        if (b.value) {
            any = true;
            result = result || *b.value;
        }
    }
    // Arguments were given, but none of them had a boolean value, so false would claim more than
    // is known.
    if (!any)
        return formulaError(QStringLiteral("not enough params"));
    return FormulaValue::boolean(result);
}

FormulaResult NotFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(const FormulaValue v, evalArg(args, 0, ctx));
    const Conversion<bool> b = v.toBool();
    if (!b.ok)
        return formulaError(QStringLiteral("error"));
    // An operand without a value gives false, the same as a true operand, so NOT applied twice to
    // it gives true.
    if (!b.value)
        return FormulaValue::boolean(false);
    return FormulaValue::boolean(!*b.value);
}

FormulaResult IfFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(const FormulaValue condition, evalArg(args, 0, ctx));
    // Three outcomes matter here: a failed conversion is an error, true selects argument 1, and
    // both false and no value select argument 2. With EQ("a", "a") as the condition, index 1 is
    // evaluated.
    const Conversion<bool> b = condition.toBool();
    if (!b.ok)
        return formulaError(QStringLiteral("invalid"));
    // Only the branch taken is evaluated.
    return evalArg(args, b.value && *b.value ? 1 : 2, ctx);
}

} // namespace

// ColumnFunction is invisible outside this unit, so callers that need to single out column
// references have to ask here.
bool isColumnFunction(const FormulaFunction &function)
{
    return dynamic_cast<const ColumnFunction *>(&function) != nullptr;
}

// Maps a function object to its condition kind by its class. Functions without a kind, such as
// COLUMN and IF, give nullopt, and so would a new comparison until it gets a test here.
std::optional<ConditionFunction> conditionFunctionOf(const FormulaFunction &function)
{
    // Casting a pointer yields null on a mismatch, whereas casting the reference would throw.
    const FormulaFunction *f = &function;
    if (dynamic_cast<const VarFunction *>(f))
        return ConditionFunction::var;
    if (dynamic_cast<const EqFunction *>(f))
        return ConditionFunction::eq;
    if (dynamic_cast<const GtFunction *>(f))
        return ConditionFunction::gt;
    if (dynamic_cast<const LtFunction *>(f))
        return ConditionFunction::lt;
    if (dynamic_cast<const GteFunction *>(f))
        return ConditionFunction::gte;
    if (dynamic_cast<const LteFunction *>(f))
        return ConditionFunction::lte;
    // The enumerators for AND, OR and NOT end in an underscore because and, or and not are
    // reserved operator spellings in C++.
    if (dynamic_cast<const AndFunction *>(f))
        return ConditionFunction::and_;
    if (dynamic_cast<const OrFunction *>(f))
        return ConditionFunction::or_;
    if (dynamic_cast<const NotFunction *>(f))
        return ConditionFunction::not_;
    return std::nullopt;
}

// The argument counts have to cover the indexes the value methods read: IF reads up to index 2 and
// so asks for exactly three. COLUMN and VAR are registered without a description or example.
void registerLogicFunctions(FormulaRegistry &registry)
{
    addFunction<ColumnFunction>(registry, QStringLiteral("COLUMN"), true, exactly(1));
    addFunction<VarFunction>(registry, QStringLiteral("VAR"), true, exactly(1));
    addFunction<EqFunction>(
        registry, QStringLiteral("EQ"), false, exactly(2),
        QStringLiteral(
            "Returns `TRUE` if two specified values are equal and `FALSE` otherwise. Equivalent to the `=` operator."),
        QStringLiteral("EQ(1,1)"), QStringLiteral("TRUE"));
    addFunction<GtFunction>(registry, QStringLiteral("GT"), false, exactly(2),
                            QStringLiteral("Returns `TRUE` if the first argument is strictly greater than the second, "
                                           "and `FALSE` otherwise. Equivalent to the `>` operator."),
                            QStringLiteral("GT(1,2)"), QStringLiteral("FALSE"));
    addFunction<LtFunction>(registry, QStringLiteral("LT"), false, exactly(2),
                            QStringLiteral("Returns `TRUE` if the first argument is strictly less than the second, and "
                                           "`FALSE` otherwise. Equivalent to the `<` operator."),
                            QStringLiteral("LT(1,2)"), QStringLiteral("TRUE"));
    addFunction<GteFunction>(registry, QStringLiteral("GTE"), false, exactly(2),
                             QStringLiteral("Returns `TRUE` if the first argument is greater than or equal to the "
                                            "second, and `FALSE` otherwise. Equivalent to the `>=` operator."),
                             QStringLiteral("GTE(1,2)"), QStringLiteral("FALSE"));
    addFunction<LteFunction>(registry, QStringLiteral("LTE"), false, exactly(2),
                             QStringLiteral("Returns `TRUE` if the first argument is less than or equal to the second, "
                                            "and `FALSE` otherwise. Equivalent to the `<=` operator."),
                             QStringLiteral("LTE(1,2)"), QStringLiteral("TRUE"));
    addFunction<AndFunction>(registry, QStringLiteral("AND"), false, atLeast(1),
                             QStringLiteral("Returns true if all of the provided arguments are logically true, and "
                                            "false if any of the provided arguments are logically false."),
                             QStringLiteral("AND(1,1,0) or AND(\"TRUE\", 1, \"FALSE\")"), QStringLiteral("FALSE"));
    addFunction<OrFunction>(registry, QStringLiteral("OR"), false, atLeast(1),
                            QStringLiteral("Returns true if any of the provided arguments are logically true, and "
                                           "false if all of the provided arguments are logically false."),
                            QStringLiteral("OR(1,1,0) or OR(\"TRUE\", 1, \"FALSE\")"), QStringLiteral("TRUE"));
    addFunction<NotFunction>(
        registry, QStringLiteral("NOT"), false, exactly(1),
        QStringLiteral(
            "Returns the opposite of a logical value - `NOT(TRUE)` returns `FALSE`; `NOT(FALSE)` returns `TRUE`."),
        QStringLiteral("NOT(1) or NOT(\"TRUE\")"), QStringLiteral("FALSE"));
    addFunction<IfFunction>(registry, QStringLiteral("IF"), false, exactly(3),
                            QStringLiteral("Returns one value if a logical expression is `TRUE` and another if it is "
                                           "`FALSE`. Syntax: IF(logical_expression, value_if_true, value_if_false)"),
                            QStringLiteral("IF(EQ(\"a\", \"a\"),\"foo\", \"bar\")"), QStringLiteral("foo"));
}

} // namespace qv
