// The group stage's flat key maps and typed aggregates give what the general paths give: the same
// groups in the same order, and aggregates equal to the bit to the function over the group's list.
#include "runtime/group_aggregate.h"
#include "runtime/group_engine.h"
#include "runtime/group_index.h"

#include "runtime/run_context.h"
#include "runtime/stage_progress.h"
#include "support/await_task.h"
#include "support/parallel_settings.h"
#include "support/run_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace qv {
namespace {

using test::I;
using test::N;
using test::T;

constexpr double kInf = std::numeric_limits<double>::infinity();

FormulaValue D(std::int64_t micros)
{
    return FormulaValue::dateTime(micros);
}

// Equal as stored: reals to the bit (NaN payloads and the sign of zero included).
bool sameCell(const FormulaValue &a, const FormulaValue &b)
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case FormulaValue::Kind::real:
        return std::bit_cast<std::uint64_t>(a.asReal()) == std::bit_cast<std::uint64_t>(b.asReal());
    case FormulaValue::Kind::integer: return a.asInteger() == b.asInteger();
    case FormulaValue::Kind::dateTime: return a.asDateTime() == b.asDateTime();
    case FormulaValue::Kind::text: return a.asText() == b.asText() && a.asText().isNull() == b.asText().isNull();
    default: return plainText(a) == plainText(b);
    }
}

std::string show(const FormulaValue &v)
{
    if (v.kind() == FormulaValue::Kind::real)
        return plainText(v).toStdString() + " bits " + std::to_string(std::bit_cast<std::uint64_t>(v.asReal()));
    return std::to_string(int(v.kind())) + ":" + plainText(v).toStdString();
}

struct Row {
    FormulaValue r; // a column of reals
    FormulaValue w; // a column of whole numbers
    FormulaValue d; // a column of date-times
};

struct Group {
    const char *key;
    std::vector<Row> rows;
    bool typed; // every r, w and d cell is held typed by its column
};

std::vector<Group> awkwardGroups()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double otherNan = -std::bit_cast<double>(std::bit_cast<std::uint64_t>(nan) | 1);
    const FormulaValue none;
    // First: its cells choose the columns' storage. Many rows of mixed magnitudes, where the order
    // of the additions shows in the last bits.
    Group many{"many", {}, true};
    for (int i = 0; i < 1000; ++i)
        many.rows.push_back({N((i % 7 - 3) * std::pow(10.0, i % 17 - 8) + 0.1 * i),
                             I((i % 5 - 2) * (std::int64_t(1) << (i % 60))), D((i * 7919) % 1000 * 1000000)});
    return {
        many,
        {"nan", {{N(nan), I(3), D(5)}, {N(1), I(-3), D(5)}, {N(otherNan), I(0), D(1)}, {N(-2), I(3), D(9)}}, true},
        {"zeros", {{N(0.0), I(0), D(0)}, {N(-0.0), I(0), D(0)}, {N(0.0), I(0), D(0)}, {N(-0.0), I(0), D(0)}}, true},
        {"negzero", {{N(-0.0), I(-1), D(-5)}, {N(-0.0), I(-1), D(-7)}}, true},
        {"inf",
         {{N(kInf), I(std::numeric_limits<std::int64_t>::max()), D(1)},
          {N(5), I(std::numeric_limits<std::int64_t>::min()), D(2)},
          {N(-kInf), I(1), D(3)}},
         true},
        {"huge",
         {{N(1e308), I((std::int64_t(1) << 53) + 1), D(4)},
          {N(1e308), I(std::int64_t(1) << 53), D(4)},
          {N(-1e308), I(1), D(4)},
          {N(1e-308), I(1), D(4)}},
         true},
        {"single", {{N(42.5), I(7), D(77)}}, true},
        {"empty", {{N(1), I(1), D(1)}, {none, none, none}, {N(3), I(2), D(3)}}, false},
        {"blank", {{none, none, none}, {none, none, none}}, false},
        {"text", {{N(1), T("x"), T("2020-01-01")}, {T("7"), I(1), D(8)}, {N(2), I(2), D(9)}}, false},
        // A whole number among reals, a real among whole numbers, a UTC time among local ones.
        {"mixed", {{N(1.5), I(1), D(5)}, {I(2), N(2.5), FormulaValue::dateTime(6, true)}, {N(2.5), I(3), D(7)}}, false},
        {"list",
         {{FormulaValue::list({N(1), N(2)}), I(1), FormulaValue::list({D(1)})},
          {N(3), FormulaValue::list({I(4)}), D(2)},
          {FormulaValue::list({}), I(3), D(3)}},
         false},
    };
}

// The cells of the group in the table's column (1 r, 2 w, 3 d).
std::vector<FormulaValue> cellsOf(const Group &group, std::size_t column)
{
    std::vector<FormulaValue> cells;
    for (const Row &row : group.rows)
        cells.push_back(column == 1 ? row.r : (column == 2 ? row.w : row.d));
    return cells;
}

// The groups' rows interleaved, so that every group's rows lie apart.
RunState awkwardTable(const std::vector<Group> &groups)
{
    RunState state = test::runTable(
        {{"g", ColumnType::text}, {"r", ColumnType::number}, {"w", ColumnType::number}, {"d", ColumnType::date}}, {});
    for (std::size_t i = 0;; ++i) {
        bool any = false;
        for (const Group &group : groups) {
            if (i >= group.rows.size())
                continue;
            any = true;
            const Row &row = group.rows[i];
            state.rows.appendRow({T(group.key), row.r, row.w, row.d});
        }
        if (!any)
            return state;
    }
}

TEST(GroupFastPaths, TypedAggregatesEqualTheFunctionsOverEachGroupsList)
{
    const std::vector<Group> groups = awkwardGroups();
    RunState state = awkwardTable(groups);
    ASSERT_EQ(state.rows.column(1).storage(), TableColumn::Storage::real);
    ASSERT_EQ(state.rows.column(2).storage(), TableColumn::Storage::integer);
    ASSERT_EQ(state.rows.column(3).storage(), TableColumn::Storage::dateTime);

    const GroupOperator operators[] = {GroupOperator::sum,    GroupOperator::avg,    GroupOperator::max,
                                       GroupOperator::min,    GroupOperator::dtmax,  GroupOperator::dtmin,
                                       GroupOperator::first,  GroupOperator::last,   GroupOperator::count,
                                       GroupOperator::countu, GroupOperator::median, GroupOperator::join};
    const char *sources[] = {"r", "w", "d"};
    GroupConfig config;
    config.byColumns = {QStringLiteral("g")};
    config.mode = GroupMode::aggregation;
    for (const char *source : sources)
        for (const GroupOperator op : operators) {
            const QString id = QString::fromUtf8(source) + QString::number(int(op));
            config.aggs.append(Aggregation(id, op, QString::fromUtf8(source), id));
        }

    // The typed paths run where they should, so that the comparison below compares them: on every
    // group of typed cells, but where a sum or mean is NaN.
    {
        KeyGrouper grouper(state.rows, {0});
        grouper.add(0, state.rows.rowCount());
        ASSERT_EQ(grouper.index().groupCount(), groups.size());
        const std::pair<GroupOperator, std::size_t> paths[] = {
            {GroupOperator::sum, 1},    {GroupOperator::avg, 1},   {GroupOperator::sum, 2},   {GroupOperator::avg, 2},
            {GroupOperator::max, 1},    {GroupOperator::min, 2},   {GroupOperator::dtmax, 3}, {GroupOperator::dtmin, 3},
            {GroupOperator::median, 1}, {GroupOperator::median, 2}};
        for (const auto &[op, column] : paths) {
            const std::unique_ptr<TypedAggregate> typed = TypedAggregate::make(op, state.rows, column, grouper.index());
            ASSERT_TRUE(typed) << int(op) << " column " << column;
            typed->add(0, state.rows.rowCount());
            for (std::size_t g = 0; g < groups.size(); ++g) {
                const FormulaValue listed = aggregateValues(op, cellsOf(groups[g], column));
                const bool nan = (op == GroupOperator::sum || op == GroupOperator::avg) && listed.isNumeric()
                    && std::isnan(listed.numericValue());
                EXPECT_EQ(typed->value(g).has_value(), groups[g].typed && !nan)
                    << groups[g].key << " operator " << int(op) << " column " << column;
            }
        }
    }

    RunContext context;
    StageProgress progress;
    test::awaitTask(runGroupStage(config, context, state, progress));

    ASSERT_EQ(state.rows.rowCount(), groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(state.rows.cell(g, 0).asText(), QString::fromUtf8(groups[g].key));
        std::size_t result = 1;
        for (std::size_t column = 1; column <= std::size(sources); ++column) {
            const std::vector<FormulaValue> cells = cellsOf(groups[g], column);
            for (const GroupOperator op : operators) {
                const FormulaValue expected = aggregateValues(op, cells);
                const FormulaValue got = state.rows.cell(g, result++);
                EXPECT_TRUE(sameCell(got, expected)) << groups[g].key << " " << sources[column - 1] << " operator "
                                                     << int(op) << ": " << show(got) << " != " << show(expected);
            }
        }
    }
}

// JOIN of a text column and COUNTUNIQUE of a text or number column are made in the pass over the
// rows, texts of one byte a character and of wide ones alike, on one thread and on several; a group
// with a cell of another kind, the null text or a NaN is left to the function. Each equals the
// function over the group's list.
TEST(GroupFastPaths, JoinsAndUniqueCountsEqualTheFunctionsOverEachGroupsList)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<FormulaValue> texts = {T("k1"),          T("caf\u00e9"), T("\u65e5\u672c"), T("k1"),
                                             T("x\U0001F600"), T("a,b"),       T("k2"),           T("")};
    const std::vector<FormulaValue> reals = {N(1.5), N(-0.0), N(0.0), N(2), N(1.5), N(7), N(1e300), N(-2)};
    RunState state = test::runTable(
        {{"g", ColumnType::text}, {"t", ColumnType::text}, {"r", ColumnType::number}, {"w", ColumnType::number}}, {});
    const char *keys[] = {"a", "b", "c", "d", "odd", "nan"};
    const int rows = 3000;
    for (int i = 0; i < rows; ++i) {
        const char *key = keys[(i * 7) % 6];
        FormulaValue t = texts[std::size_t(i) % texts.size()];
        FormulaValue r = reals[std::size_t(i / 2) % reals.size()];
        if (std::strcmp(key, "odd") == 0 && i % 50 == 4)
            t = N(3), r = T("3"); // a cell of another kind
        if (std::strcmp(key, "nan") == 0 && i % 40 == 5)
            r = N(nan);
        state.rows.appendRow({T(key), t, r, I(i % 11)});
    }
    ASSERT_EQ(state.rows.column(1).storage(), TableColumn::Storage::text);
    ASSERT_EQ(state.rows.column(2).storage(), TableColumn::Storage::real);
    ASSERT_EQ(state.rows.column(3).storage(), TableColumn::Storage::integer);
    {
        KeyGrouper grouper(state.rows, {0});
        grouper.add(0, state.rows.rowCount());
        for (const auto &[op, column] : {std::pair{GroupOperator::join, 1}, std::pair{GroupOperator::countu, 1},
                                         std::pair{GroupOperator::countu, 2}, std::pair{GroupOperator::countu, 3}})
            EXPECT_TRUE(TypedAggregate::make(op, state.rows, std::size_t(column), grouper.index())) << int(op);
        EXPECT_FALSE(TypedAggregate::make(GroupOperator::join, state.rows, 2, grouper.index())) << "numbers";
    }
    GroupConfig config;
    config.byColumns = {QStringLiteral("g")};
    config.mode = GroupMode::aggregation;
    const std::pair<GroupOperator, const char *> aggs[] = {{GroupOperator::join, "t"},
                                                           {GroupOperator::countu, "t"},
                                                           {GroupOperator::countu, "r"},
                                                           {GroupOperator::countu, "w"}};
    for (const auto &[op, source] : aggs) {
        const QString id = QString::fromUtf8(source) + QString::number(int(op));
        config.aggs.append(Aggregation(id, op, QString::fromUtf8(source), id));
    }
    for (const bool several : {false, true}) {
        std::optional<test::SmallParallelThreshold> parallel;
        if (several)
            parallel.emplace();
        RunState grouped = state;
        RunContext context;
        StageProgress progress;
        test::awaitTask(runGroupStage(config, context, grouped, progress));
        ASSERT_EQ(grouped.rows.rowCount(), std::size(keys));
        for (std::size_t g = 0; g < grouped.rows.rowCount(); ++g) {
            const QString key = grouped.rows.cell(g, 0).asText();
            for (std::size_t a = 0; a < std::size(aggs); ++a) {
                const int column = state.column(QString::fromUtf8(aggs[a].second))->position;
                std::vector<FormulaValue> cells;
                for (std::size_t r = 0; r < state.rows.rowCount(); ++r)
                    if (state.rows.cell(r, 0).asText() == key)
                        cells.push_back(state.rows.cell(r, std::size_t(column)));
                const FormulaValue expected = aggregateValues(aggs[a].first, cells);
                const FormulaValue got = grouped.rows.cell(g, 1 + a);
                EXPECT_TRUE(sameCell(got, expected)) << key.toStdString() << " aggregate " << a << " " << several
                                                     << ": " << show(got) << " != " << show(expected);
            }
        }
    }
}

TEST(GroupFastPaths, KeysOfOneColumnGroupAsTheTreeDoes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const FormulaValue none;
    struct Case {
        const char *what;
        std::vector<FormulaValue> keys;
        std::vector<std::vector<std::uint32_t>> groups;
    } cases[] = {
        {"reals: zeros, NaNs, empties and a text",
         {N(1), N(-0.0), N(nan), N(0.0), N(-nan), none, T("x"), N(1.0), none, N(kInf), T("x")},
         {{0, 7}, {1, 3}, {2, 4}, {5, 8}, {6, 10}, {9}}},
        {"whole numbers, a text of one, a boolean",
         {I(5), I(-5), none, I(5), T("5"), FormulaValue::boolean(true), I(-5)},
         {{0, 3}, {1, 6}, {2}, {4}, {5}}},
        {"a whole number among reals equals its real", {N(1), I(1), N(2), N(1.0), I(2)}, {{0, 1, 3}, {2, 4}}},
        {"texts: empty cells, the empty text, numbers held apart",
         {T("a"), none, T(""), N(3), T("a"), none, N(3.0), I(3), T("b"), T("3")},
         {{0, 4}, {1, 5}, {2}, {3, 6, 7}, {8}, {9}}},
        {"an empty column", {none, none}, {{0, 1}}},
    };
    for (const Case &c : cases) {
        RunTable table;
        for (const FormulaValue &key : c.keys)
            table.appendRow({key});
        const std::vector<RowGroup> groups = groupRows(table, {0});
        ASSERT_EQ(groups.size(), c.groups.size()) << c.what;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            EXPECT_EQ(groups[g].rows, c.groups[g]) << c.what << ", group " << g;
            ASSERT_EQ(groups[g].keys.size(), 1u);
            EXPECT_TRUE(sameCell(groups[g].keys[0].value, c.keys[c.groups[g].front()])) << c.what << ", group " << g;
        }
    }
}

// Every kind of key column, large enough to be grouped on several threads, by partitions or, for
// keys of few values, by ranges: the index must be the one the grouper makes on one thread, group
// numbers, first and last rows and members included.
TEST(GroupFastPaths, GroupingOnSeveralThreadsGivesTheIndexOfOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const FormulaValue none;
    const std::vector<FormulaValue> reals{N(1), N(-0.0), N(nan), N(0.0), none, T("x"), N(2.5), N(kInf)};
    const std::vector<FormulaValue> wholes{I(5), I(-5), none, T("5"), FormulaValue::boolean(true), I(7)};
    const std::vector<FormulaValue> texts{T("a"), none, T(""), N(3), T("b"), T("A"), I(3)};
    RunTable table;
    for (std::uint32_t i = 0; i < 5000; ++i) {
        const std::uint32_t h = (i * 2654435761u) >> 7;
        // Mostly distinct keys in "k" (a group of one or two rows), a few in the others; the last
        // column's texts meet a key first in the table's last fifth, among empty texts and cells.
        const FormulaValue late = i >= 4000 && h % 3 == 0 ? T("late") : (h % 5 == 0 ? none : T(h % 2 ? "a" : ""));
        table.appendRow({N(double(h % 2600)), reals[h % reals.size()], wholes[h % wholes.size()],
                         texts[h % texts.size()], i % 997 == 5 ? I(3) : N(double(h % 4)), late});
    }
    // Whether the keys are few enough to be grouped by ranges (at most one a 16 rows of a range).
    const std::vector<std::pair<std::vector<int>, bool>> choices{
        {{}, true},  {{0}, false}, {{1}, true},     {{2}, true},    {{3}, true},
        {{4}, true}, {{5}, true},  {{3, 1}, false}, {{5, 4}, true}, {{2, 0, 3}, false}};
    for (const auto &[positions, few] : choices) {
        KeyGrouper grouper(table, positions);
        grouper.add(0, table.rowCount());
        GroupIndex &one = grouper.index();
        const std::string what = "positions " + std::to_string(positions.size()) + ", first "
            + std::to_string(positions.empty() ? -1 : positions.front());
        const auto expectSame = [&](GroupIndex &several, const std::string &how) {
            EXPECT_EQ(several.groupOf, one.groupOf) << what << how;
            EXPECT_EQ(several.firstRow, one.firstRow) << what << how;
            EXPECT_EQ(several.lastRow, one.lastRow) << what << how;
            EXPECT_EQ(several.sizes, one.sizes) << what << how;
            EXPECT_EQ(several.rowsByGroup(), one.rowsByGroup()) << what << how;
        };
        {
            GroupPartitions partitions;
            const test::SmallParallelThreshold parallel;
            GroupIndex several = groupInParallel(table, positions, partitions, nullptr);
            several.buildMembers(partitions);
            expectSame(several, ", by partitions");
        }
        // Ranges of 256 rows: up to 16 keys each.
        const test::SmallParallelThreshold parallel(256);
        for (const bool members : {true, false}) {
            std::optional<GroupIndex> several = groupFewKeys(table, positions, members, nullptr);
            ASSERT_EQ(several.has_value(), few) << what;
            if (several)
                expectSame(*several, members ? ", by ranges" : ", by ranges, rows made after");
        }
    }
}

// The whole stage on several threads: aggregates (to the bit), top-N and expansion as on one.
TEST(GroupFastPaths, TheStageOnSeveralThreadsGivesTheTableOfOne)
{
    const std::vector<Group> groups = awkwardGroups();
    const RunState input = awkwardTable(groups);
    std::vector<GroupConfig> configs;
    {
        GroupConfig config;
        config.byColumns = {QStringLiteral("g")};
        config.mode = GroupMode::aggregation;
        for (const char *source : {"r", "w", "d"})
            for (const GroupOperator op :
                 {GroupOperator::sum, GroupOperator::avg, GroupOperator::max, GroupOperator::min, GroupOperator::count,
                  GroupOperator::median, GroupOperator::join}) {
                const QString id = QString::fromUtf8(source) + QString::number(int(op));
                config.aggs.append(Aggregation(id, op, QString::fromUtf8(source), id));
            }
        configs.push_back(config);
        config.byColumns = {QStringLiteral("w"), QStringLiteral("g")};
        configs.push_back(config);
        GroupConfig top;
        top.byColumns = {QStringLiteral("d")};
        top.mode = GroupMode::topn;
        top.limit = 2;
        configs.push_back(top);
        GroupConfig expand = top;
        expand.mode = GroupMode::expand;
        expand.expandCount = 1;
        configs.push_back(expand);
    }
    for (const GroupConfig &config : configs) {
        RunState one = input;
        RunState several = input;
        RunContext context;
        StageProgress progress;
        test::awaitTask(runGroupStage(config, context, one, progress));
        {
            const test::SmallParallelThreshold parallel;
            test::awaitTask(runGroupStage(config, context, several, progress));
        }
        ASSERT_EQ(several.rows.rowCount(), one.rows.rowCount()) << int(config.mode);
        ASSERT_EQ(several.rows.columnCount(), one.rows.columnCount()) << int(config.mode);
        for (std::size_t r = 0; r < one.rows.rowCount(); ++r)
            for (std::size_t c = 0; c < one.rows.columnCount(); ++c)
                ASSERT_TRUE(sameCell(several.rows.cell(r, c), one.rows.cell(r, c)))
                    << "mode " << int(config.mode) << " row " << r << " column " << c << ": "
                    << show(several.rows.cell(r, c)) << " != " << show(one.rows.cell(r, c));
    }
}

// Keys of few values on several threads, grouped by ranges and aggregated a group a thread: groups in
// the order of their first rows (one first met in the table's last part), the empty text and the
// empty cell apart, sums to the bit, joins in row order, and "#ERROR" where a group's cells fail
// the function, all as on one thread.
TEST(GroupFastPaths, FewKeysOnSeveralThreadsGiveTheTableOfOne)
{
    const FormulaValue none;
    RunState input = test::runTable(
        {{"g", ColumnType::text}, {"v", ColumnType::number}, {"w", ColumnType::number}, {"t", ColumnType::text}}, {});
    const char *const keys[] = {"b", "", nullptr, "a"};
    for (int i = 0; i < 3000; ++i) {
        const unsigned h = (unsigned(i) * 2654435761u) >> 9;
        const char *key = i >= 2400 && i % 3 == 0 ? "late" : keys[h % 4];
        // Mixed magnitudes, where the order of the additions shows in the last bits; "late" has texts
        // only, which AVERAGE and MEDIAN fail on, and "a" one text among its numbers.
        FormulaValue v = N((int(h % 7) - 3) * std::pow(10.0, int(h % 13) - 6) + 0.01 * i);
        const std::string named = key ? key : "(none)";
        if (named == "late" || (named == "a" && i == 1777))
            v = T("x");
        const FormulaValue t =
            h % 11 == 0 ? none : (h % 5 == 0 ? T("") : (h % 17 == 0 ? T("жар") : T(std::to_string(i).c_str())));
        input.rows.appendRow({key ? T(key) : none, v, I(std::int64_t(h % 9)), t});
    }
    GroupConfig config;
    config.byColumns = {QStringLiteral("g")};
    config.mode = GroupMode::aggregation;
    const std::pair<GroupOperator, const char *> aggs[] = {
        {GroupOperator::sum, "v"},    {GroupOperator::avg, "v"},    {GroupOperator::min, "v"},
        {GroupOperator::max, "v"},    {GroupOperator::median, "v"}, {GroupOperator::count, "v"},
        {GroupOperator::countu, "w"}, {GroupOperator::sum, "w"},    {GroupOperator::first, "t"},
        {GroupOperator::last, "t"},   {GroupOperator::join, "t"},   {GroupOperator::join, "v"}};
    for (const auto &[op, source] : aggs) {
        const QString id = QString::fromUtf8(source) + QString::number(int(op));
        config.aggs.append(Aggregation(id, op, QString::fromUtf8(source), id));
    }

    RunState one = input;
    RunState several = input;
    RunContext context;
    StageProgress progress;
    test::awaitTask(runGroupStage(config, context, one, progress));
    {
        const test::SmallParallelThreshold parallel(256);
        ASSERT_TRUE(groupFewKeys(several.rows, {0}, true, nullptr)); // the path this test is for
        test::awaitTask(runGroupStage(config, context, several, progress));
    }

    ASSERT_EQ(one.rows.rowCount(), 5u);
    const FormulaValue expectedKeys[] = {T("b"), T(""), none, T("a"), T("late")};
    for (std::size_t g = 0; g < 5; ++g)
        EXPECT_TRUE(sameCell(one.rows.cell(g, 0), expectedKeys[g])) << g << ": " << show(one.rows.cell(g, 0));
    EXPECT_EQ(one.rows.cell(4, 2).asText(), QStringLiteral("#ERROR")); // AVERAGE of texts
    // The join of "a", in row order.
    QStringList parts;
    for (std::size_t r = 0; r < input.rows.rowCount(); ++r)
        if (input.rows.cell(r, 0).isText() && input.rows.cell(r, 0).asText() == u"a") {
            const Conversion<QString> text = input.rows.cell(r, 3).toText();
            parts << (text.ok && text.value ? *text.value : QString());
        }
    EXPECT_EQ(one.rows.cell(3, 11).asText(), parts.join(u','));

    ASSERT_EQ(several.rows.rowCount(), one.rows.rowCount());
    ASSERT_EQ(several.rows.columnCount(), one.rows.columnCount());
    // The result's texts are all its pool holds, not the thousands of the table it was made from.
    EXPECT_LE(several.rows.pool().size(), several.rows.rowCount() * several.rows.columnCount() + 1);
    for (std::size_t r = 0; r < one.rows.rowCount(); ++r)
        for (std::size_t c = 0; c < one.rows.columnCount(); ++c)
            EXPECT_TRUE(sameCell(several.rows.cell(r, c), one.rows.cell(r, c)))
                << "row " << r << " column " << c << ": " << show(several.rows.cell(r, c))
                << " != " << show(one.rows.cell(r, c));

    // Top-N and expansion take each group's rows, made as the ranges' rows are put in place.
    GroupConfig top;
    top.byColumns = {QStringLiteral("g")};
    top.mode = GroupMode::topn;
    top.limit = 3;
    GroupConfig expand = top;
    expand.mode = GroupMode::expand;
    expand.expandCount = 1;
    for (const GroupConfig &other : {top, expand}) {
        RunState oneOther = input;
        RunState severalOther = input;
        test::awaitTask(runGroupStage(other, context, oneOther, progress));
        {
            const test::SmallParallelThreshold parallel(256);
            test::awaitTask(runGroupStage(other, context, severalOther, progress));
        }
        ASSERT_EQ(severalOther.rows.rowCount(), oneOther.rows.rowCount()) << int(other.mode);
        for (std::size_t r = 0; r < oneOther.rows.rowCount(); ++r)
            for (std::size_t c = 0; c < oneOther.rows.columnCount(); ++c)
                ASSERT_TRUE(sameCell(severalOther.rows.cell(r, c), oneOther.rows.cell(r, c)))
                    << "mode " << int(other.mode) << " row " << r << " column " << c;
    }
}

} // namespace
} // namespace qv
