#pragma once

#include "core/formula/json/jsonpath_ast.h"

#include <QString>

#include <memory>

namespace qv {

// Reads the text of a JSONPath query (RFC 9535): the whole grammar, the integer ranges, and the
// declared types of the function extensions length, count, match, search and value.
class JsonPathParser {
public:
    // The query, or nullptr with *error naming the first fault and its code-unit position.
    static std::shared_ptr<const jsonpath::Query> parse(const QString &text, QString *error);
};

} // namespace qv
