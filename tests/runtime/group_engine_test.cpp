/*
 * Checks grouping through groupRows and aggregateValues called directly, and through runGroupStage
 * run to its end on an event loop over tables built in memory. The stage replaces the table in
 * place: a test fills a RunState, puts the grouping columns and mode in a GroupConfig, runs the
 * stage, then reads columns and rows back from the same state. Group order, typed result columns,
 * cells that fail, yields in the middle of a run and missing columns are covered.
 */
#include "runtime/group_engine.h"

#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/stage_progress.h"
#include "support/run_table.h"

#include "support/await_task.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <set>

namespace qv {
namespace {

using test::I;
using test::N;
using test::T;

// Runs the stage to its end on the event loop.
void groupNow(const GroupConfig &config, RunState &state, StageProgress &progress)
{
    RunContext context;
    // An error thrown inside the stage comes out of this call; the EXPECT_THROW checks on missing
    // columns depend on that.
    test::awaitTask(runGroupStage(config, context, state, progress));
}

// The two "x" rows lie apart with "y" between them, so grouping has to gather rows that are not
// neighbours. Column n mixes a whole number and a real within "x", and the dates are out of order.
RunState sampleTable()
{
    return test::runTable({{"g", ColumnType::text}, {"n", ColumnType::number}, {"d", ColumnType::date}},
                          {{T("x"), I(1), FormulaValue::dateTime(2000)},
                           {T("y"), I(5), FormulaValue::dateTime(1000)},
                           {T("x"), N(2.5), FormulaValue::dateTime(3000)}});
}

// Leaves aggs, limit and expandCount to the caller. An empty column list puts the whole table in
// one group.
GroupConfig groupBy(QStringList columns, GroupMode mode)
{
    GroupConfig config;
    config.byColumns = std::move(columns);
    config.mode = mode;
    return config;
}

TEST(GroupRows, GroupsByValueInOrderOfFirstAppearance)
{
    RunTable rows;
    // Rows 0 and 2 share a group, row 1 stands alone, 3 and 5 are the NaNs, 4 and 6 the empties.
    // NaN never compares equal to itself, so the grouping needs its own rule for it.
    for (const FormulaValue &v : std::vector<FormulaValue>{I(1), T("1"), N(1.0), N(NAN), {}, N(NAN), {}})
        rows.appendRow({v});
    const std::vector<RowGroup> groups = groupRows(rows, {0});
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].rows.size(), 2u); // 1 and 1.0
    EXPECT_EQ(groups[1].rows.size(), 1u); // the text "1"
    EXPECT_EQ(groups[2].rows.size(), 2u); // both NaN
    EXPECT_EQ(groups[3].rows.size(), 2u); // both empty
    EXPECT_EQ(groups[3].keys[0].position, 0);

    const std::vector<RowGroup> one = groupRows(rows, {});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one[0].keys.empty());
    EXPECT_EQ(one[0].rows.size(), rows.rowCount());
}

TEST(GroupStage, AggregationMakesOneRowPerGroupWithTypedColumns)
{
    RunState state = sampleTable();
    GroupConfig config = groupBy({"g"}, GroupMode::aggregation);
    // The arguments are the result column's name, the operator, the source column and the result
    // column's id.
    config.aggs = {
        Aggregation("count", GroupOperator::count, "n", "c"), Aggregation("sum", GroupOperator::sum, "n", "s"),
        Aggregation("first", GroupOperator::first, "d", "f"), Aggregation("join", GroupOperator::join, "n", "j"),
        Aggregation("bad", GroupOperator::avg, "g", "e")};
    // Filled beforehand so that the check below sees the stage clear it.
    state.unmappedNames = {QStringLiteral("extra")};
    StageProgress progress;
    std::vector<double> reports;
    progress.listener = [&] { reports.push_back(progress.fraction); };
    groupNow(config, state, progress);

    EXPECT_EQ(orderedColumnIds(state), (QStringList{"g", "c", "s", "f", "j", "e"}));
    EXPECT_EQ(state.column("c")->column.name, QStringLiteral("count"));
    EXPECT_EQ(state.column("c")->column.type, ColumnType::number);
    // FIRST keeps the type of its source column, while JOIN gives text whatever it joins.
    EXPECT_EQ(state.column("f")->column.type, ColumnType::date);
    EXPECT_EQ(state.column("j")->column.type, ColumnType::text);
    EXPECT_EQ(test::columnTexts(state, 0), (QStringList{"x", "y"}));
    EXPECT_DOUBLE_EQ(state.rows.cell(0, 1).numericValue(), 2);
    EXPECT_DOUBLE_EQ(state.rows.cell(1, 1).numericValue(), 1);
    EXPECT_DOUBLE_EQ(state.rows.cell(0, 2).numericValue(), 3.5);
    EXPECT_EQ(state.rows.cell(0, 3).asDateTime().micros, 2000);
    EXPECT_EQ(state.rows.cell(0, 4).asText(), QStringLiteral("1,2.5"));
    // Texts have no average; the cell says so and the run goes on.
    EXPECT_EQ(state.rows.cell(0, 5).asText(), QStringLiteral("#ERROR"));
    EXPECT_TRUE(state.unmappedNames.isEmpty());
    // Compared exactly and in full: an extra report, or a fraction off in its last bit, fails the
    // test.
    EXPECT_EQ(reports, (std::vector<double>{0.5, 0.8, 1.0}));
}

TEST(GroupStage, AggregatesEveryOperatorOverOneGroup)
{
    // The repeated 3 tells count (4) from countu (3). Sorted, the list is 1, 2, 3, 3, so the
    // median is (2 + 3) / 2 = 2.5, and the mean is 9 / 4 = 2.25.
    const std::vector<FormulaValue> numbers{I(3), I(1), I(3), I(2)};
    struct Case {
        GroupOperator op;
        double expected;
    } cases[] = {{GroupOperator::max, 3},   {GroupOperator::min, 1},    {GroupOperator::sum, 9},
                 {GroupOperator::count, 4}, {GroupOperator::countu, 3}, {GroupOperator::first, 3},
                 {GroupOperator::last, 2},  {GroupOperator::avg, 2.25}, {GroupOperator::median, 2.5}};
    for (const Case &c : cases) {
        const FormulaValue v = aggregateValues(c.op, numbers);
        ASSERT_TRUE(v.isNumeric()) << plainText(v).toStdString();
        EXPECT_DOUBLE_EQ(v.numericValue(), c.expected) << int(c.op);
    }
    const std::vector<FormulaValue> dates{FormulaValue::dateTime(5), FormulaValue::dateTime(9),
                                          FormulaValue::dateTime(1)};
    EXPECT_EQ(aggregateValues(GroupOperator::dtmax, dates).asDateTime().micros, 9);
    EXPECT_EQ(aggregateValues(GroupOperator::dtmin, dates).asDateTime().micros, 1);
}

TEST(GroupStage, WithoutGroupColumnsAggregatesTheWholeTable)
{
    RunState state = sampleTable();
    GroupConfig config = groupBy({}, GroupMode::aggregation);
    config.aggs = {Aggregation("max", GroupOperator::max, "n", "m")};
    StageProgress progress;
    groupNow(config, state, progress);
    // With no grouping column the result holds the aggregates alone, in a single row.
    EXPECT_EQ(orderedColumnIds(state), QStringList{"m"});
    ASSERT_EQ(state.rows.rowCount(), 1u);
    EXPECT_DOUBLE_EQ(state.rows.cell(0, 0).numericValue(), 5);
}

TEST(GroupStage, TopNAndExpandKeepTheColumns)
{
    // Top-N takes a group's first rows in table order without sorting: a limit of 1 keeps n = 1
    // for "x", and "y" gives its one row even at 2. A limit of 0 empties the table but keeps its
    // columns. Expanding by 1 adds to each group a row that repeats the key and leaves n empty.
    struct Case {
        GroupMode mode;
        int count;
        QStringList g;
        QStringList n;
    } cases[] = {
        {GroupMode::topn, 1, {"x", "y"}, {"1", "5"}},
        {GroupMode::topn, 2, {"x", "x", "y"}, {"1", "2.5", "5"}},
        {GroupMode::topn, 0, {}, {}},
        {GroupMode::expand, 1, {"x", "x", "x", "y", "y"}, {"1", "2.5", "", "5", ""}},
    };
    for (const Case &c : cases) {
        RunState state = sampleTable();
        GroupConfig config = groupBy({"g"}, c.mode);
        // Both counts are set whatever the mode, and the other one must be ignored: expansion with
        // a limit of 1 still keeps both "x" rows.
        config.limit = c.count;
        config.expandCount = c.count;
        StageProgress progress;
        groupNow(config, state, progress);
        EXPECT_EQ(orderedColumnIds(state), (QStringList{"g", "n", "d"}));
        EXPECT_EQ(test::columnTexts(state, 0), c.g);
        EXPECT_EQ(test::columnTexts(state, 1), c.n);
    }
}

TEST(GroupStage, GroupsAndAggregatesALargeTableAcrossYields)
{
    RunState state = test::runTable({{"g", ColumnType::text}, {"n", ColumnType::number}}, {});
    for (int i = 0; i < 3000; ++i)
        state.rows.appendRow(std::vector<FormulaValue>{T(i % 3 == 0 ? "three" : (i % 2 ? "odd" : "even")), I(1)});
    GroupConfig config = groupBy({"g"}, GroupMode::aggregation);
    config.aggs = {Aggregation("sum", GroupOperator::sum, "n", "s")};
    // Rows skipped or counted twice around a yield would move a sum away from 1000, the number of
    // rows each key has.
    RunContext everyCheckYields(nullptr, {}, 0);
    StageProgress progress;
    test::awaitTask(runGroupStage(config, everyCheckYields, state, progress));
    EXPECT_EQ(test::columnTexts(state, 0), (QStringList{"three", "odd", "even"}));
    // The sum of whole numbers comes back as a real, hence the ".0".
    EXPECT_EQ(test::columnTexts(state, 1), (QStringList{"1000.0", "1000.0", "1000.0"}));
}

TEST(GroupStage, ExpandingManyGroupsHandsBackControlBetweenSlices)
{
    // Every row its own group, two new rows each: the new rows are made across several slices, and
    // the window's events run between them.
    const int groupCount = 3000;
    RunState state = test::runTable({{"g", ColumnType::number}, {"n", ColumnType::number}}, {});
    for (int i = 0; i < groupCount; ++i)
        state.rows.appendRow(std::vector<FormulaValue>{I(i), I(i)});
    GroupConfig config = groupBy({"g"}, GroupMode::expand);
    config.expandCount = 2;
    RunContext everyCheckYields(nullptr, {}, 0);
    StageProgress progress;
    // A set, so timer ticks that find the table at the same size count once.
    std::set<std::size_t> seen;
    QTimer events;
    QObject::connect(&events, &QTimer::timeout, [&] { seen.insert(state.rows.rowCount()); });
    // A timer of interval 0 fires whenever the event loop gets a turn, so it samples the row count
    // each time the stage lets the loop run.
    events.start(0);
    test::awaitTask(runGroupStage(config, everyCheckYields, state, progress));
    events.stop();
    ASSERT_EQ(state.rows.rowCount(), std::size_t(groupCount) * 3);
    // Counts sizes strictly between 3000 and 9000, leaving out the table before its first new row
    // and after its last.
    const auto midway = std::count_if(seen.begin(), seen.end(), [&](std::size_t rows) {
        return rows > std::size_t(groupCount) && rows < std::size_t(groupCount) * 3;
    });
    EXPECT_GE(midway, 2) << "the new rows were made in one piece";
    const QStringList g = test::columnTexts(state, 0);
    const QStringList n = test::columnTexts(state, 1);
    // New rows stand right after their own group's row, not at the end of the table.
    EXPECT_EQ(g.mid(0, 6), (QStringList{"0", "0", "0", "1", "1", "1"}));
    EXPECT_EQ(n.mid(0, 6), (QStringList{"0", "", "", "1", "", ""}));
    EXPECT_EQ(g.last(), QString::number(groupCount - 1));
}

TEST(GroupStage, FailsOnAMissingColumn)
{
    StageProgress progress;
    RunState state = sampleTable();
    EXPECT_THROW(groupNow(groupBy({"gone"}, GroupMode::topn), state, progress), RunError);
    // Here the grouping column exists and only the aggregate's source is missing. The state is the
    // one the first failure left behind, so the row count below covers both failures.
    GroupConfig config = groupBy({"g"}, GroupMode::aggregation);
    config.aggs = {Aggregation("c", GroupOperator::count, "gone", "c")};
    EXPECT_THROW(groupNow(config, state, progress), RunError);
    EXPECT_EQ(state.rows.rowCount(), 3u); // nothing was lost
}

} // namespace
} // namespace qv
