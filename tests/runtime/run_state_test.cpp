/*
 * Checks how a run's table state is built from a pipeline and a record, and how it comes back
 * after a stage has changed it. Both tests start from the same three-column pipeline and go
 * through createRunState; the second takes a snapshot, changes the state and hands the snapshot to
 * restoreMainTable.
 */
#include "runtime/run_state.h"

#include "core/model/pipeline.h"
#include "core/model/runtime_record.h"
#include "support/run_table.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::T;

Pipeline abcPipeline()
{
    Pipeline pipeline;
    for (const char *id : {"a", "b", "c"})
        pipeline.input.columns.append(ColumnDefinition(QString::fromUtf8(id), ColumnType::text, QString::fromUtf8(id)));
    return pipeline;
}

TEST(RunState, TakesColumnsInInputOrderAndVariablesFromTheRecordOrTheShareSettings)
{
    RuntimeRecord record;
    record.variables.set(QStringLiteral("v"), QStringLiteral("TRUE"));
    record.unmappedHeaders = {QStringLiteral("extra")};
    RunState state = createRunState(abcPipeline(), record, RunTable::fromRows({{T("1"), T("2"), T("3")}}));
    EXPECT_EQ(orderedColumnIds(state), (QStringList{"a", "b", "c"}));
    // Positions count from zero: the third column is at 2, and the column appended below gets 3.
    EXPECT_EQ(state.column(QStringLiteral("c"))->position, 2);
    EXPECT_EQ(state.variables.value(QStringLiteral("v")).asText(), QStringLiteral("TRUE"));
    EXPECT_EQ(state.unmappedNames, QStringList{QStringLiteral("extra")});
    EXPECT_EQ(state.appendColumn(ColumnDefinition(QStringLiteral("d"), ColumnType::number)), 3);

    RuntimeRecord shared;
    // The record's own variables stay empty here, so preset can only come from the share settings.
    shared.shareSettings = ShareSettings{};
    shared.shareSettings->variables = Json{{"v", "preset"}};
    const RunState sharedState = createRunState(abcPipeline(), shared, RunTable());
    EXPECT_EQ(sharedState.variables.value(QStringLiteral("v")).asText(), QStringLiteral("preset"));
}

TEST(RunState, RestoringASnapshotUndoesAStageAndDropsRowContexts)
{
    RunState state = createRunState(abcPipeline(), RuntimeRecord{}, RunTable::fromRows({{T("1"), T("2"), T("3")}}));
    // Added before the snapshot is taken, so its absence at the end shows that restoring drops
    // contexts instead of bringing them back.
    state.rows.addContext(0, {QStringLiteral("prompt"), QStringLiteral("answer")});
    MainTableSnapshot snapshot = snapshotMainTable(state);

    state.appendColumn(ColumnDefinition(QStringLiteral("d"), ColumnType::text, QStringLiteral("d")));
    // The cells get their new column by a call of their own, whose result tells setCell where to
    // write.
    state.rows.setCell(0, state.rows.appendColumn(), T("4"));
    state.unmappedNames.append(QStringLiteral("x"));

    restoreMainTable(state, std::move(snapshot));
    EXPECT_EQ(orderedColumnIds(state), (QStringList{"a", "b", "c"}));
    ASSERT_EQ(state.rows.rowCount(), 1u);
    EXPECT_EQ(state.rows.columnCount(), 3u);
    EXPECT_TRUE(state.rows.context(0).empty());
    EXPECT_TRUE(state.unmappedNames.isEmpty());
}

} // namespace
} // namespace qv
