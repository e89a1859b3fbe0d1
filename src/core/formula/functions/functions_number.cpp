/*
 * Evaluates the formula functions for remainders, whole quotients, running sequences and
 * round-robin picks, and enters them in the registry. MOD and QUOTIENT depend on their two
 * arguments alone. SEQUENCE and SEQPICK keep their last position in the state map they are given,
 * so their result also depends on earlier evaluations with the same map. They store the new
 * position as the last step before returning, so a row that fails leaves the sequence where it
 * was.
 */
#include "core/formula/functions/function_groups.h"
#include "core/formula/functions/function_support.h"
#include "core/formula/functions/number_argument.h"

#include <cmath>

namespace qv {

QV_FORMULA_FUNCTION(ModFunction);
QV_FORMULA_FUNCTION(QuotientFunction);
QV_FORMULA_FUNCTION(SequenceFunction);
QV_FORMULA_FUNCTION(SeqpickFunction);

FormulaResult ModFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(std::optional<double> a0, optionalNumberArg(args, 0, ctx));
    QV_TRY(std::optional<double> b0, optionalNumberArg(args, 1, ctx));
    // Both arguments are converted before either is tested for being empty, so a second argument
    // that does not convert is reported ahead of an empty first one.
    QV_TRY(double a, requiredNumber(a0, "the dividend"));
    QV_TRY(double b, requiredNumber(b0, "the divisor"));
    // fmod is exact and keeps the sign of a; the result is then made non-negative.
    double r = std::fmod(a, b);
    // A negative zero becomes plain zero here. A negative remainder gets the magnitude of b added:
    // MOD(-5,3) has r = -2 and gives 1, and MOD(-5,-3) gives -2 - (-3) = 1 as well.
    if (r == 0)
        r = 0.0;
    else if (r < 0)
        r = b < 0 ? r - b : r + b;
    return FormulaValue::real(r);
}

FormulaResult QuotientFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(std::optional<double> a0, optionalNumberArg(args, 0, ctx));
    QV_TRY(std::optional<double> b0, optionalNumberArg(args, 1, ctx));
    QV_TRY(double a, requiredNumber(a0, "the dividend"));
    QV_TRY(double b, requiredNumber(b0, "the divisor"));
    // The division is done on doubles, so a zero divisor yields infinity or NaN, and it is left to
    // truncateToInteger to accept or refuse that.
    QV_TRY(std::int64_t q, truncateToInteger(a / b));
    return FormulaValue::integer(q);
}

FormulaResult SequenceFunction::value(const FormulaArgs &args, const FormulaContext &ctx,
                                      FormulaStateMap &stateMap) const
{
    QV_TRY(std::optional<double> start, optionalNumberArg(args, 0, ctx));
    QV_TRY(std::optional<double> step, optionalNumberArg(args, 1, ctx));
    std::optional<double> end;
    if (args.size() > 2) {
        QV_TRY(std::optional<double> e, optionalNumberArg(args, 2, ctx));
        end = e;
    }
    double next = 0;
    // The start is needed when a sequence begins and the step once a value is stored, so an empty
    // step passes on the first row and fails on the next.
    if (const double *last = stateMap.get<double>(kSequenceStateKey)) {
        QV_TRY(double s, requiredNumber(step, "the step"));
        next = *last + s;
    } else {
        QV_TRY(double s, requiredNumber(start, "the start"));
        next = s;
    }
    // Any value above the end, the first one included, starts the sequence again.
    if (end && next > *end) {
        // SEQUENCE(1,2,5) gives 1, 3, 5, and then 7 is above 5, so 1 comes back. The restarted
        // value is not compared with the end again.
        QV_TRY(double s, requiredNumber(start, "the start"));
        next = s;
    }
    stateMap.set<double>(kSequenceStateKey, next);
    return FormulaValue::real(next);
}

FormulaResult SeqpickFunction::value(const FormulaArgs &args, const FormulaContext &ctx,
                                     FormulaStateMap &stateMap) const
{
    FormulaList options;
    options.reserve(args.size());
    // The options are evaluated before one is chosen, so a failing option fails the row even when
    // its turn has not come.
    for (const FormulaNodePtr &arg : args) {
        QV_TRY(FormulaValue v, arg->evaluate(ctx));
        options.push_back(std::move(v));
    }
    if (options.empty())
        return rangeFailure(QStringLiteral("no options to pick from"));
    std::int64_t position = 0;
    if (const std::int64_t *last = stateMap.get<std::int64_t>(kSequenceStateKey))
        position = *last + 1;
    // The state holds an index, not a value: with three options it runs 0, 1, 2, and then 3 wraps
    // to 0. The test also covers a stored index that no longer fits the list.
    if (position >= std::int64_t(options.size()))
        position = 0;
    stateMap.set<std::int64_t>(kSequenceStateKey, position);
    return options[size_t(position)];
}

void registerNumberFunctions(FormulaRegistry &registry)
{
    addFunction<SequenceFunction>(
        registry, QStringLiteral("SEQUENCE"), false, between(2, 3),
        QStringLiteral("Returns an auto increase sequential number for each row. Syntax: SEQUENCE(start,step,[end])"),
        QStringLiteral("SEQUENCE(0,1)"), QStringLiteral("0"));
    addFunction<ModFunction>(
        registry, QStringLiteral("MOD"), false, exactly(2),
        QStringLiteral("Returns the result of the modulo operator, the remainder after a division operation."),
        QStringLiteral("MOD(5,2)"), QStringLiteral("1"));
    addFunction<QuotientFunction>(registry, QStringLiteral("QUOTIENT"), false, exactly(2),
                                  QStringLiteral("Returns one number divided by another, without the remainder."),
                                  QStringLiteral("QUOTIENT(4,2)"), QStringLiteral("2"));
    addFunction<SeqpickFunction>(
        registry, QStringLiteral("SEQPICK"), false, atLeast(1), QStringLiteral("Pick next value in all options"),
        QStringLiteral("SEQPICK(\"apple\",\"banana\",\"orange\",\"lemon\")"), QStringLiteral("apple"));
}

} // namespace qv
