#pragma once

#include "core/table/formula_value.h"

#include <QString>

#include <vector>

namespace qv {

// Compact JSON text of a value: the empty value is null, integers are digits, reals their
// shortest form ("1.0", "2.5", "1e+21"; NaN and infinities, which JSON cannot hold, are null),
// lists are arrays and maps objects in their key order. A date-time is written as the string of
// its plain text. Lone surrogates are escaped, so the text stays valid when written as UTF-8.
QString encodeJson(const FormulaValue &value);
// The values as one JSON array.
QString encodeJsonArray(const std::vector<FormulaValue> &values);

} // namespace qv
