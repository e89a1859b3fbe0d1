#pragma once

#include "core/table/formula_value.h"
#include "core/formula/json/jsonpath_ast.h"

#include <QString>

#include <memory>
#include <vector>

namespace qv {

// What one selection may cost before it fails: nodes held by any one step (the result included),
// and steps of work over the whole selection, filter queries included.
constexpr qint64 kJsonPathMaxNodes = 1'000'000;
constexpr qint64 kJsonPathMaxWork = 10'000'000;

struct JsonPathResult {
    bool ok = false;
    std::vector<FormulaValue> values; // the selected nodes' values, when ok
    QString error;                    // which limit the selection passed, when not ok
};

// A parsed JSONPath query (RFC 9535) that selects nodes of a decoded JSON document (json_decode.h:
// the empty value is null, maps are objects, lists arrays). Immutable; parse once, select often.
class JsonPath {
public:
    // nullptr with *error set when the text is not a well-formed, well-typed query.
    static std::shared_ptr<const JsonPath> parse(const QString &query, QString *error);

    // The values of the selected nodes, in the order the query gives them. Fails, with nothing
    // selected, past the limits above or for a document nested deeper than JSON decodes (200).
    JsonPathResult evaluate(const FormulaValue &document) const;
    // The values of evaluate; none when it fails.
    std::vector<FormulaValue> select(const FormulaValue &document) const;

private:
    JsonPath() = default;
    std::shared_ptr<const jsonpath::Query> m_query;
};

// Equality of JSON values as queries compare them: numbers by value (1 equals 1.0), arrays item by
// item, objects by their sets of members regardless of order.
bool jsonValuesEqual(const FormulaValue &a, const FormulaValue &b);

} // namespace qv
