/*
 * Evaluates the formula functions that draw random numbers or pick a random option, and registers
 * them. They get their generator through generatorOf, which keeps it in the state map, so
 * successive evaluations with one map continue a single random sequence. Arguments are evaluated
 * and checked before a number is drawn, so a failed evaluation does not advance the generator.
 */
#include "core/formula/functions/function_groups.h"
#include "core/formula/functions/function_support.h"
#include "core/formula/functions/number_argument.h"
#include "core/formula/functions/random_generator.h"

#include <cmath>

namespace qv {

namespace {

// The call site's generator, made at its first evaluation.
RandomGenerator &generatorOf(FormulaStateMap &stateMap)
{
    // The reference leads to the stored generator itself. Drawing from a copy would leave the
    // stored state unchanged and repeat the same number on the next row.
    if (RandomGenerator *g = stateMap.get<RandomGenerator>(kRandomStateKey))
        return *g;
    return stateMap.set<RandomGenerator>(kRandomStateKey, RandomGenerator::forNewCallSite());
}

} // namespace

QV_FORMULA_FUNCTION(RandFunction);
QV_FORMULA_FUNCTION(RandbetweenFunction);
QV_FORMULA_FUNCTION(RandpickFunction);

FormulaResult RandFunction::value(const FormulaArgs &, const FormulaContext &, FormulaStateMap &stateMap) const
{
    return FormulaValue::real(generatorOf(stateMap).nextDouble());
}

FormulaResult RandbetweenFunction::value(const FormulaArgs &args, const FormulaContext &ctx,
                                         FormulaStateMap &stateMap) const
{
    QV_TRY(std::optional<double> low0, optionalNumberArg(args, 0, ctx));
    QV_TRY(std::optional<double> high0, optionalNumberArg(args, 1, ctx));
    QV_TRY(double low, requiredNumber(low0, "the lower bound"));
    QV_TRY(double high, requiredNumber(high0, "the upper bound"));
    RandomGenerator &generator = generatorOf(stateMap);
    // RANDBETWEEN(1,100) has a span of 99, so nextBelow(100) draws 0 to 99, and adding the lower
    // bound gives 1 to 100.
    const double span = std::trunc(high - low);
    constexpr double kSpanLimit = 4294967296.0; // 2^32
    // The test is written in negated form so that NaN, for which both comparisons are false, is
    // refused too. It also makes the conversion to an unsigned integer below well defined and
    // keeps span + 1 within the 2^32 that nextBelow accepts.
    if (!(span >= 0 && span < kSpanLimit))
        return rangeFailure(QStringLiteral("RANDBETWEEN needs bounds less than 2^32 apart, the lower first"));
    // The lower bound itself is not truncated: bounds 1.5 and 3 give 1.5 or 2.5.
    return FormulaValue::real(low + double(generator.nextBelow(std::uint64_t(span) + 1)));
}

FormulaResult RandpickFunction::value(const FormulaArgs &args, const FormulaContext &ctx,
                                      FormulaStateMap &stateMap) const
{
    FormulaList options;
    options.reserve(args.size());
    for (const FormulaNodePtr &arg : args) {
        QV_TRY(FormulaValue v, arg->evaluate(ctx));
        options.push_back(std::move(v));
    }
    // This must come before the draw: nextBelow(0) returns 0, which would index past the end of an
    // empty list.
    if (options.empty())
        return rangeFailure(QStringLiteral("no options to pick from"));
    return options[size_t(generatorOf(stateMap).nextBelow(options.size()))];
}

void registerRandomFunctions(FormulaRegistry &registry)
{
    // The sample results given for these functions show one possible draw, so they cannot serve as
    // expected values.
    addFunction<RandFunction>(registry, QStringLiteral("RAND"), false, exactly(0),
                              QStringLiteral("Returns a random number between 0 inclusive and 1 exclusive."),
                              QStringLiteral("RAND()"), QStringLiteral("0.2445861"));
    addFunction<RandbetweenFunction>(
        registry, QStringLiteral("RANDBETWEEN"), false, exactly(2),
        QStringLiteral("Returns a uniformly random integer between two values, inclusive."),
        QStringLiteral("RANDBETWEEN(1,100)"), QStringLiteral("70"));
    addFunction<RandpickFunction>(
        registry, QStringLiteral("RANDPICK"), false, atLeast(1), QStringLiteral("Pick a random value in all options"),
        QStringLiteral("RANDPICK(\"apple\",\"banana\",\"orange\",\"lemon\")"), QStringLiteral("orange"));
}

} // namespace qv
