#pragma once

#include "core/formula/formula_result.h"
#include "core/formula/formula_value.h"

#include <QString>

#include <functional>

namespace qv {

// Renders a value with a spreadsheet format code and gives the text (or a failure). The format-code
// engine lives in a higher layer, which installs itself here at start-up; TEXT calls it.
using FormatCodeRenderer = std::function<FormulaResult(const FormulaValue &value, const QString &code)>;

void setFormatCodeRenderer(FormatCodeRenderer renderer);
// The installed renderer; an empty function when none is installed.
const FormatCodeRenderer &formatCodeRenderer();

} // namespace qv
