#pragma once

#include "core/table/formula_value.h"
#include "core/table/table_row.h"
#include "core/model/group_config.h"

#include <QCoro/QCoroTask>

#include <vector>

namespace qv {

class RunContext;
struct RunState;
struct StageProgress;

struct GroupKeyValue {
    int position = 0; // the group column's position
    FormulaValue value;
};

// The rows that share one combination of group-column values.
struct RowGroup {
    std::vector<GroupKeyValue> keys; // one per group column, in group-column order
    std::vector<std::uint32_t> rows; // row indexes, in input order
};

// Partitions the rows by the cells at `positions` in one pass; groups come in the order of their
// first row. Cells are equal as values (1 equals 1.0, NaN equals NaN). No positions: one group.
std::vector<RowGroup> groupRows(const RunTable &rows, const std::vector<int> &positions);

// One aggregate over a group's cells; a function that cannot compute it gives the cell "#ERROR".
FormulaValue aggregateValues(GroupOperator op, std::vector<FormulaValue> cells);

// Throws RunError when a group column or an aggregation source is not in the main table. A large
// table is grouped and its aggregates' passes made on every core, off the window's thread; the rest
// yields on the context's time slice. The table is only replaced at the end, so a cancelled or
// failed stage leaves it as it was.
QCoro::Task<void> runGroupStage(const GroupConfig &config, RunContext &context, RunState &state,
                                StageProgress &progress);

} // namespace qv
