#pragma once

#include "core/model/add_column_config.h"
#include "core/model/column_definition.h"
#include "core/model/filter_condition.h"
#include "core/model/update_column_config.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace qv {

class RunContext;
struct RunState;
struct StageProgress;
// Computes one column's cell for every selected row of the main table from the column's value source
// (formula, date expression, fixed value, HTTP request, or the AI sources of column_fill_sources.h).
// `isNew` appends the column to every row; otherwise the cells of the existing column are replaced in
// the rows `condition` selects (all rows without one). A cell that cannot be computed holds "#ERROR".
// Throws RunError when the updated column or a column of the condition is not in the table, and
// RunCancelled once the run was cancelled. A large new column of a formula without row-to-row state
// is computed on every core, off the window's thread; the other sources go row by row, in order.
QCoro::Task<void> fillColumn(const ColumnDefinition &column, RunContext &context, bool isNew, RunState &state,
                             StageProgress &progress, const std::optional<FilterCondition> &condition = std::nullopt);

QCoro::Task<void> runAddColumnStage(const AddColumnConfig &config, RunContext &context, RunState &state,
                                    StageProgress &progress);
QCoro::Task<void> runUpdateColumnStage(const UpdateColumnConfig &config, RunContext &context, RunState &state,
                                       StageProgress &progress);

} // namespace qv
