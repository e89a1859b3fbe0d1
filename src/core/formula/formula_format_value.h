#pragma once

#include "core/format/format_value.h"
#include "core/table/formula_value.h"

namespace qv {

// The format-code engine's view of a formula value, and the cell kind TEXT renders it as: `number`
// for integers and reals, `date` for date-times, `sharedString` for everything else.
FormatValue formatValueOf(const FormulaValue &value);
CellType formatCellTypeOf(const FormulaValue &value);

} // namespace qv
