#pragma once

#include "core/table/formula_value.h"
#include "core/formula/json/jsonpath.h"

#include <QString>

#include <memory>

namespace qv {

// The text of one JSONPath match as a cell shows it: texts as they are (also inside objects and
// arrays, without quotes), integers in digits, reals in their shortest form with at least one decimal
// ("1.0", "2.5"), "true", "false", "null", objects as "{k: v, ...}" and arrays as "[a, b]".
QString jsonPathMatchText(const FormulaValue &value);

// The outcome of applying a query to an answer text: the texts of all matches in match order joined
// with ",", or why that was impossible.
struct JsonPathSelection {
    bool ok = false;
    QString text;    // when ok
    QString failure; // a short description for a cell, when not ok
};

// A query parsed once and kept for the answers of a whole column fill.
struct JsonPathQuery {
    QString text;
    std::shared_ptr<const JsonPath> path; // null when `text` does not parse
    QString error;                        // the parser's message when it does not

    static JsonPathQuery parse(const QString &text);
};

JsonPathSelection selectJsonPathText(const QString &answer, const JsonPathQuery &query);
JsonPathSelection selectJsonPathText(const QString &answer, const QString &query);

} // namespace qv
