/*
 * Translates a formula value for the format-code engine: the payload is mapped kind by kind, the
 * cell type by broader class.
 */
#include "core/formula/formula_format_value.h"

#include "core/format/format_renderer.h"

namespace qv {

FormatValue formatValueOf(const FormulaValue &value)
{
    switch (value.kind()) {
    case FormulaValue::Kind::empty: return FormatValue();
    case FormulaValue::Kind::real: return FormatValue::ofReal(value.asReal());
    case FormulaValue::Kind::integer: return FormatValue::ofInteger(value.asInteger());
    case FormulaValue::Kind::text: return FormatValue::ofText(value.asText());
    case FormulaValue::Kind::boolean: return FormatValue::ofBoolean(value.asBoolean());
    case FormulaValue::Kind::dateTime:
        return FormatValue::ofEpochMicros(value.asDateTime().micros, value.asDateTime().utc);
    // Lists and maps pass as their plain text, marked as other rather than as text.
    case FormulaValue::Kind::list:
    case FormulaValue::Kind::map: return FormatValue::ofOther(plainText(value));
    }
    // Reached only by a kind outside the enumeration; without a `default` the compiler can report
    // an unhandled one.
    return FormatValue();
}

CellType formatCellTypeOf(const FormulaValue &value)
{
    if (value.isNumeric())
        return CellType::number;
    if (value.isDateTime())
        return CellType::date;
    return CellType::sharedString;
}

} // namespace qv
