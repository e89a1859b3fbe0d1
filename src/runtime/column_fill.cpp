#include "runtime/column_fill.h"

#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/run_state.h"
#include "runtime/stage_progress.h"

namespace qv {

// Placeholder until the fill engine lands.
QCoro::Task<void> fillColumn(const ColumnDefinition &, RunContext &, bool, RunState &, StageProgress &,
                             const std::optional<FilterCondition> &)
{
    throw RunError(QStringLiteral("column fill is not available"));
    co_return;
}

QCoro::Task<void> runAddColumnStage(const AddColumnConfig &config, RunContext &context, RunState &state,
                                    StageProgress &progress)
{
    co_await fillColumn(config.column, context, true, state, progress);
}

QCoro::Task<void> runUpdateColumnStage(const UpdateColumnConfig &config, RunContext &context, RunState &state,
                                       StageProgress &progress)
{
    co_await fillColumn(config.updater.column, context, false, state, progress, config.updater.filter);
}

} // namespace qv
