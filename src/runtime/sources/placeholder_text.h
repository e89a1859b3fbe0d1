#pragma once

#include "core/table/formula_value.h"

#include <QString>

namespace qv {

// The text a "{::COLUMN:id}" or "{::VAR:id}" placeholder of a request body or a prompt stands for:
// the value's text form, or "UNKNOWN" when it has none. A table cell read from an empty field holds
// the text "", never no value, so an empty cell (`isCell`) gives "UNKNOWN" too; a variable's empty
// text is what the user gave and stays "".
QString placeholderText(const FormulaValue &value, bool isCell);

} // namespace qv
