#pragma once

#include "core/formula/formula_value.h"
#include "tables/format_value.h"

namespace qv {

// The format-code engine's view of a formula value, and the cell kind TEXT renders it as: `number`
// for integers and reals, `date` for date-times, `sharedString` for everything else.
FormatValue formatValueOf(const FormulaValue &value);
CellType formatCellTypeOf(const FormulaValue &value);

// Makes the formula layer's TEXT function render through this engine. Idempotent; it also happens
// by itself in every program that links the renderer.
void installFormatCodeRenderer();

} // namespace qv
