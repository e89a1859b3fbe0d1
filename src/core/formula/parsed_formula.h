#pragma once

#include "core/formula/formula_node.h"
#include "core/formula/formula_parser.h"

#include <optional>

namespace qv {

// A parsed expression and the parse error the editor shows for it. The tree is evaluated whatever
// its stored errors say (stored formulas run as they always did); only an expression that gave no
// tree at all (a thrown parse error, nesting too deep) fails every evaluation with its error.
struct ParsedFormula {
    FormulaNodePtr root;
    std::optional<FormulaParseError> error;

    bool ok() const { return !error.has_value(); }
    FormulaResult evaluate(const FormulaContext &ctx) const;
};

// Parses an expression (the text after "="). Tokens left after a complete expression are an error at
// the first of them, so the editor refuses "COLUMN(x) > 5"; the tree is kept as it is.
ParsedFormula parseFormula(const QString &expression, const ReferenceMap *references = nullptr);

// Parse and evaluate once, for callers that evaluate a formula a single time.
FormulaResult evaluateFormula(const QString &expression, const FormulaContext &ctx);

} // namespace qv
