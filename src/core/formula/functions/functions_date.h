#pragma once

#include "core/formula/functions/function_support.h"

namespace qv {

// The body of DATE(year, month, day, hour, minute, second): the local date-time of 1 to 6 whole
// numbers, out-of-range components carried into the next larger unit. The date value editor calls
// it directly with the literal nodes of a stored DATE call.
FormulaResult evaluateDate(const FormulaArgs &args, const FormulaContext &ctx);

} // namespace qv
