#include "core/formula/format_code_renderer.h"
#include "core/formula/function_groups.h"
#include "core/formula/function_support.h"

namespace qv {

namespace {

QV_FORMULA_FUNCTION(TextFunction);

// TEXT(value, format): the value is rendered as it is (not converted); the format is read as plain
// text. The renderer lives in the tables layer and installs itself through the hook.
FormulaResult TextFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(const FormulaValue v, evalArg(args, 0, ctx));
    QV_TRY(const FormulaValue code, evalArg(args, 1, ctx));
    const FormatCodeRenderer &render = formatCodeRenderer();
    if (!render)
        return generalFailure(QStringLiteral("TEXT cannot render format codes: no format-code renderer is installed"));
    return render(v, plainText(code));
}

} // namespace

void registerFormatFunctions(FormulaRegistry &registry)
{
    addFunction<TextFunction>(registry, QStringLiteral("TEXT"), false, exactly(2),
                              QStringLiteral("Converts a number/date into text according to a specified format."),
                              QStringLiteral("TEXT(12.3,\"###.##\")"), QStringLiteral("12.3"));
}

} // namespace qv
