#pragma once

#include "core/formula/formula_context.h"
#include "core/formula/formula_node.h"
#include "core/formula/formula_result.h"
#include "core/formula/formula_state_map.h"

#include <QString>

#include <optional>

namespace qv {

// A built-in formula function. It holds no state of its own: whatever it must carry from one
// evaluation to the next lives in the call site's state map. `value` gets the call's argument nodes
// unevaluated, in source order, and evaluates those it needs, left to right, each at most once.
class FormulaFunction {
public:
    virtual ~FormulaFunction() = default;

    virtual FormulaResult value(const FormulaArgs &args, const FormulaContext &ctx,
                                FormulaStateMap &stateMap) const = 0;

    std::optional<int> minArgs; // none: no lower bound
    std::optional<int> maxArgs; // none: no upper bound
    QString help;               // may hold code spans in backticks
    QString example;
    QString exampleResult;
};

} // namespace qv
