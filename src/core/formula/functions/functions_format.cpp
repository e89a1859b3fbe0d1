#include "core/format/format_renderer.h"
#include "core/formula/formula_format_value.h"
#include "core/formula/functions/function_groups.h"
#include "core/formula/functions/function_support.h"

namespace qv {

namespace {

QV_FORMULA_FUNCTION(TextFunction);

// TEXT(value, format): the value is rendered as it is (not converted); the format is read as plain
// text.
FormulaResult TextFunction::value(const FormulaArgs &args, const FormulaContext &ctx, FormulaStateMap &) const
{
    QV_TRY(const FormulaValue v, evalArg(args, 0, ctx));
    QV_TRY(const FormulaValue code, evalArg(args, 1, ctx));
    const FormatResult r = formatWithFormatCode(formatValueOf(v), plainText(code), formatCellTypeOf(v));
    if (!r.ok())
        return generalFailure(r.error);
    return FormulaValue::text(r.text);
}

} // namespace

void registerFormatFunctions(FormulaRegistry &registry)
{
    addFunction<TextFunction>(registry, QStringLiteral("TEXT"), false, exactly(2),
                              QStringLiteral("Converts a number/date into text according to a specified format."),
                              QStringLiteral("TEXT(12.3,\"###.##\")"), QStringLiteral("12.3"));
}

} // namespace qv
