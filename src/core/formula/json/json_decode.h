#pragma once

#include "core/table/formula_value.h"

#include <QString>

namespace qv {

// Arrays and objects nested deeper than this fail to decode instead of exhausting the stack.
constexpr int kJsonMaxDepth = 200;

struct JsonDecodeResult {
    bool ok = false;
    FormulaValue value; // valid when ok
    QString error;      // why the text is not JSON, with the code-unit position, when not ok
};

// Decodes JSON text (RFC 8259, nothing before or after the value but white space) into formula
// values: null is the empty value, a number without fraction or exponent that fits 64 bits an
// integer and every other number a real, an array a list, an object a map with its keys in text
// order, where a repeated key keeps its first position and takes its last value. Escaped lone
// surrogates stay as they are in the decoded texts.
JsonDecodeResult decodeJson(const QString &text);

} // namespace qv
