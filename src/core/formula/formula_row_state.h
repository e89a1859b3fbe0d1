#pragma once

namespace qv {

struct ParsedFormula;

// Whether evaluating the formula at one row can change what it gives at another: a call of a function
// that keeps state in its call site from one evaluation to the next (sequences, random generators,
// fake data). A formula without one gives each row's value from that row alone, so its rows may be
// evaluated in any order, by separate copies of the tree.
bool keepsStateBetweenRows(const ParsedFormula &formula);

} // namespace qv
