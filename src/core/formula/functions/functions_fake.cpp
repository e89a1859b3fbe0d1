/*
 * Produces random sample texts for FAKER from a kind name given as its one argument. The generator
 * lives in the state map passed to each evaluation, so evaluations that share a map draw from the
 * same generator.
 */
#include "core/formula/functions/fake_data.h"
#include "core/formula/functions/function_groups.h"
#include "core/formula/functions/function_support.h"

namespace qv {

QV_FORMULA_FUNCTION(FakerFunction);

FormulaResult FakerFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &stateMap) const
{
    QV_TRY(FormulaValue kind, evalArg(args, 0, ctx));
    // A null pointer means this map holds no generator yet; creating one each time would discard
    // the progress of the previous one.
    FakeDataGenerator *generator = stateMap.get<FakeDataGenerator>(kFakerStateKey);
    if (!generator)
        generator =
            &stateMap.set<FakeDataGenerator>(kFakerStateKey, FakeDataGenerator(RandomGenerator::forNewCallSite()));
    const std::optional<QString> text = kind.toText().value;
    // A kind without a text value and a kind the generator has no datum for end in the same error.
    const std::optional<QString> datum = text ? generator->generate(*text) : std::nullopt;
    if (!datum)
        return formulaError(QStringLiteral("invalid"));
    return FormulaValue::text(*datum);
}

void registerFakeFunctions(FormulaRegistry &registry)
{
    addFunction<FakerFunction>(
        registry, QStringLiteral("FAKER"), false, exactly(1),
        QStringLiteral("Returns random generated fake data. Type can be "
                       "\"email\",\"name\",\"country\",\"address\",\"job\",\"color\",\"animal\""),
        QStringLiteral("FAKER(\"email\")"), QStringLiteral("jane.doe@example.com"));
}

} // namespace qv
