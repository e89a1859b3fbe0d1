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
    RunState state = createRunState(abcPipeline(), record, {TableRow({T("1"), T("2"), T("3")})});
    EXPECT_EQ(orderedColumnIds(state), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(state.column(QStringLiteral("c"))->position, 2);
    EXPECT_EQ(state.variables.value(QStringLiteral("v")).asText(), QStringLiteral("TRUE"));
    EXPECT_EQ(state.unmappedNames, QStringList{QStringLiteral("extra")});
    EXPECT_EQ(state.appendColumn(ColumnDefinition(QStringLiteral("d"), ColumnType::number)), 3);

    RuntimeRecord shared;
    shared.shareSettings = ShareSettings{};
    shared.shareSettings->variables = Json{{"v", "preset"}};
    const RunState sharedState = createRunState(abcPipeline(), shared, {});
    EXPECT_EQ(sharedState.variables.value(QStringLiteral("v")).asText(), QStringLiteral("preset"));
}

TEST(RunState, RestoringASnapshotUndoesAStageAndDropsRowContexts)
{
    RunState state = createRunState(abcPipeline(), RuntimeRecord{}, {TableRow({T("1"), T("2"), T("3")})});
    state.rows[0].context.push_back({QStringLiteral("prompt"), QStringLiteral("answer")});
    MainTableSnapshot snapshot = snapshotMainTable(state);

    state.appendColumn(ColumnDefinition(QStringLiteral("d"), ColumnType::text, QStringLiteral("d")));
    state.rows[0].values.push_back(T("4"));
    state.unmappedNames.append(QStringLiteral("x"));

    restoreMainTable(state, std::move(snapshot));
    EXPECT_EQ(orderedColumnIds(state), (QStringList{"a", "b", "c"}));
    ASSERT_EQ(state.rows.size(), 1u);
    EXPECT_EQ(state.rows[0].values.size(), 3u);
    EXPECT_TRUE(state.rows[0].context.empty());
    EXPECT_TRUE(state.unmappedNames.isEmpty());
}

} // namespace
} // namespace qv
