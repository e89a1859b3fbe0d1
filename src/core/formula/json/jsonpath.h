#pragma once

#include "core/formula/formula_value.h"
#include "core/formula/json/jsonpath_ast.h"

#include <QString>

#include <memory>
#include <vector>

namespace qv {

// A parsed JSONPath query (RFC 9535) that selects nodes of a decoded JSON document (json_decode.h:
// the empty value is null, maps are objects, lists arrays). Immutable; parse once, select often.
class JsonPath {
public:
    // nullptr with *error set when the text is not a well-formed, well-typed query.
    static std::shared_ptr<const JsonPath> parse(const QString &query, QString *error);

    // The values of the selected nodes, in the order the query gives them.
    std::vector<FormulaValue> select(const FormulaValue &document) const;

private:
    JsonPath() = default;
    std::shared_ptr<const jsonpath::Query> m_query;
};

// Equality of JSON values as queries compare them: numbers by value (1 equals 1.0), arrays item by
// item, objects by their sets of members regardless of order.
bool jsonValuesEqual(const FormulaValue &a, const FormulaValue &b);

} // namespace qv
