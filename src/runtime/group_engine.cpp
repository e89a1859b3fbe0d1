#include "runtime/group_engine.h"

#include "core/formula/formula_registry.h"
#include "core/formula/parsed_formula.h"
#include "core/model/group_operator.h"
#include "runtime/group_aggregate.h"
#include "runtime/group_index.h"
#include "runtime/parallel_work.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/run_state.h"
#include "runtime/stage_progress.h"

#include <algorithm>
#include <atomic>
#include <optional>

namespace qv {

namespace {

// One aggregation of a stage: its registry function parsed once over VAR("__tmp__"). The aggregate
// functions keep no state between evaluations, so one tree serves every group.
class Aggregator {
public:
    explicit Aggregator(GroupOperator op) : m_op(op)
    {
        if (op != GroupOperator::join)
            m_parsed = parseFormula(groupOperatorInfo(op).function + QStringLiteral("(VAR(\"__tmp__\"))"));
    }

    FormulaValue operator()(std::vector<FormulaValue> cells) const;
    // COUNT gives the number of the group's values whatever they hold, so they need not be read.
    bool countsOnly() const { return m_op == GroupOperator::count; }
    GroupOperator op() const { return m_op; }

private:
    GroupOperator m_op;
    ParsedFormula m_parsed;
};

FormulaValue errorCell()
{
    return FormulaValue::text(QStringLiteral("#ERROR"));
}

int positionOf(const RunState &state, const QString &id, const char *what)
{
    const RunColumn *column = state.column(id);
    if (!column)
        throw RunError::missingColumn(QLatin1String(what), id);
    return column->position;
}

FormulaValue Aggregator::operator()(std::vector<FormulaValue> cells) const
{
    if (m_op == GroupOperator::join) {
        // The group's values as texts, separated by ",".
        QString out;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0)
                out += u',';
            const Conversion<QString> text = cells[i].toText();
            if (text.ok && text.value)
                out += *text.value;
        }
        return FormulaValue::text(out);
    }
    static const QString listName = QStringLiteral("__tmp__");
    FormulaVariables variables;
    variables.insert(listName, FormulaValue::list(std::move(cells)));
    const QStringList noIds;
    const TableRow emptyRow;
    const FormulaResult result = m_parsed.evaluate(FormulaContext{noIds, emptyRow, variables});
    return result.ok() ? result.value() : errorCell();
}

// Rows a stage groups or aggregates between two looks at the time slice.
constexpr std::size_t kRowsPerCheck = 4096;

std::vector<GroupKeyValue> keysOf(const RunTable &table, const std::vector<int> &positions, std::uint32_t row)
{
    std::vector<GroupKeyValue> keys;
    keys.reserve(positions.size());
    for (const int position : positions)
        keys.push_back(GroupKeyValue{position, table.cell(row, std::size_t(position))});
    return keys;
}

// The column at `position` for the groups' first rows: their key cells, as the table holds them.
TableColumn keyColumn(const RunTable &table, int position, std::span<const std::uint32_t> firstRows,
                      const PieceRunner &runner = {})
{
    if (std::size_t(position) < table.columnCount())
        return table.column(std::size_t(position)).gathered(firstRows, runner);
    TableColumn empty;
    empty.resize(firstRows.size());
    return empty;
}

// The column of an aggregate whose every group's value is a real number without a list: the group's
// row count, or the typed aggregate's value; filled in ranges on every core. None when a group has
// another value (the list path then makes the whole column, as it pushes cells one by one).
std::optional<TableColumn> realAggregateColumn(bool countsOnly, const TypedAggregate *typed, const GroupIndex &groups,
                                               const CancelToken *cancel)
{
    // Only the aggregates of a pass over the rows: their values are read from what the pass left,
    // while MEDIAN (and FIRST and LAST) read the table or the group's rows when asked.
    if (!countsOnly && (!typed || !typed->readsRows()))
        return std::nullopt;
    const std::size_t n = groups.groupCount();
    TableColumn column(TableColumn::Storage::real);
    column.resize(n);
    std::atomic<bool> other{false};
    forEachRange(
        n,
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t g = begin; g < end && !other.load(std::memory_order_relaxed); ++g) {
                if (countsOnly) {
                    column.fillReal(g, double(groups.sizes[g]));
                    continue;
                }
                const std::optional<FormulaValue> value = typed->value(g);
                if (!value || !value->isReal()) {
                    other.store(true, std::memory_order_relaxed);
                    return;
                }
                column.fillReal(g, value->asReal());
            }
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
    if (other.load())
        return std::nullopt;
    return column;
}

// FIRST or LAST as the source column's cells at the groups' first or last rows, their text ids kept
// (a text is then not interned again), when every such cell is held typed (none is a list). None
// otherwise.
std::optional<TableColumn> pickedColumn(const RunTable &table, std::size_t source,
                                        const ZeroedVector<std::uint32_t> &rows, const PieceRunner &runner)
{
    if (source >= table.columnCount())
        return std::nullopt;
    const TableColumn &column = table.column(source);
    for (const std::uint32_t row : rows)
        if (!column.hasTyped(row))
            return std::nullopt;
    return column.gathered(std::span<const std::uint32_t>(rows), runner);
}

// Results of at most this many rows may take a pool of their own.
constexpr std::size_t kOwnPoolRows = 4096;

// The column's cells with their texts in `to`; a column of typed cells that are not texts as it is.
TableColumn repooled(TableColumn &&column, const StringPool &from, StringPool &to)
{
    using Storage = TableColumn::Storage;
    const Storage storage = column.storage();
    bool texts = storage == Storage::text || storage == Storage::generic || storage == Storage::none;
    for (std::size_t row = 0; row < column.size() && !texts; ++row)
        texts = !column.hasTyped(row);
    if (!texts)
        return std::move(column);
    TableColumn out;
    out.reserve(column.size());
    for (std::size_t row = 0; row < column.size(); ++row)
        out.push(column.get(row, from), to);
    return out;
}

// The groups, largest first: pieces of work a group each, in the order that lets the threads end
// together.
std::vector<std::uint32_t> largestFirst(const GroupIndex &groups)
{
    std::vector<std::uint32_t> order(groups.groupCount());
    for (std::size_t g = 0; g < order.size(); ++g)
        order[g] = std::uint32_t(g);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return groups.sizes[a] > groups.sizes[b]; });
    return order;
}

// The rows at `order`, every column gathered at once, off the window's thread for a large table.
QCoro::Task<void> moveRows(RunContext &context, RunTable &rows, const std::vector<std::uint32_t> &order)
{
    QCoro::Task<void> moving =
        offThread(context, order.size(), [&rows, &order] { rows.selectRows(order, columnPieceRunner()); });
    co_await std::move(moving);
}

} // namespace

std::vector<RowGroup> groupRows(const RunTable &rows, const std::vector<int> &positions)
{
    KeyGrouper grouper(rows, positions);
    grouper.add(0, rows.rowCount());
    GroupIndex &index = grouper.index();
    std::vector<RowGroup> groups;
    groups.reserve(index.groupCount());
    for (std::size_t g = 0; g < index.groupCount(); ++g) {
        const std::span<const std::uint32_t> members = index.rowsOf(g);
        groups.push_back(RowGroup{keysOf(rows, positions, index.firstRow[g]),
                                  std::vector<std::uint32_t>(members.begin(), members.end())});
    }
    return groups;
}

FormulaValue aggregateValues(GroupOperator op, std::vector<FormulaValue> cells)
{
    return Aggregator(op)(std::move(cells));
}

QCoro::Task<void> runGroupStage(const GroupConfig &config, RunContext &context, RunState &state,
                                StageProgress &progress)
{
    std::vector<int> positions;
    for (const QString &id : config.byColumns)
        positions.push_back(positionOf(state, id, "group column"));
    std::vector<int> sources;
    std::vector<Aggregator> aggregators;
    if (config.mode == GroupMode::aggregation) {
        for (const Aggregation &agg : config.aggs) {
            sources.push_back(positionOf(state, agg.sourceId, "aggregation column"));
            aggregators.emplace_back(agg.operator_);
        }
    }
    const std::size_t rowCount = state.rows.rowCount();
    if (rowCount > std::size_t(UINT32_MAX))
        throw RunError(QStringLiteral("The table has too many rows to group."));

    // Groups of row indexes: the rows stay in the table until the result replaces it. A large table
    // is grouped on every core, off the window's thread, with the aggregates' passes over the rows
    // (each partition's groups read by one thread, in row order, so sums add up as on one).
    // Keys of few values are grouped by ranges of rows instead, and each aggregate's pass reads each
    // group's rows on one thread, in row order, the pairs of a group and an aggregate side by side.
    std::optional<KeyGrouper> grouper;
    GroupIndex parallelIndex;
    bool fewGroups = false;
    std::vector<std::unique_ptr<TypedAggregate>> typed(aggregators.size());
    const auto makeTyped = [&](GroupIndex &index) {
        for (std::size_t a = 0; a < aggregators.size(); ++a)
            if (!aggregators[a].countsOnly())
                typed[a] = TypedAggregate::make(config.aggs[qsizetype(a)].operator_, state.rows,
                                                std::size_t(sources[a]), index);
    };
    const bool parallel = worthSplitting(rowCount);
    if (parallel) {
        const RunTable &table = state.rows;
        const CancelToken *cancel = &context.cancelToken();
        QCoro::Task<void> grouping = offThread(context, rowCount, [&, cancel] {
            bool readsGroups = config.mode != GroupMode::aggregation;
            for (const Aggregator &aggregator : aggregators)
                readsGroups |= !aggregator.countsOnly();
            if (std::optional<GroupIndex> byRanges = groupFewKeys(table, positions, readsGroups, cancel)) {
                fewGroups = true;
                parallelIndex = std::move(*byRanges);
                makeTyped(parallelIndex);
                std::vector<TypedAggregate *> passes;
                for (const std::unique_ptr<TypedAggregate> &aggregate : typed)
                    if (aggregate && aggregate->readsRows())
                        passes.push_back(aggregate.get());
                if (passes.empty())
                    return;
                // A piece for each group and aggregate, the largest groups first.
                const std::vector<std::uint32_t> order = largestFirst(parallelIndex);
                forEachPiece(
                    order.size() * passes.size(),
                    [&](std::size_t piece) {
                        passes[piece % passes.size()]->addRows(parallelIndex.rowsOf(order[piece / passes.size()]));
                    },
                    cancel);
                if (cancel->isCancelled())
                    throw RunCancelled();
                return;
            }
            GroupPartitions partitions;
            parallelIndex = groupInParallel(table, positions, partitions, cancel);
            makeTyped(parallelIndex);
            for (const std::unique_ptr<TypedAggregate> &aggregate : typed)
                if (aggregate && aggregate->readsRows())
                    forEachPiece(
                        partitions.count(), [&](std::size_t p) { aggregate->addRows(partitions.of(p)); }, cancel);
            if (cancel->isCancelled())
                throw RunCancelled();
            // Top-N, expansion, MEDIAN and the aggregates read through lists want each group's rows;
            // a group whose typed aggregate has no value after all has them made when it asks.
            bool needsMembers = config.mode != GroupMode::aggregation;
            for (std::size_t a = 0; a < aggregators.size(); ++a)
                needsMembers |= !aggregators[a].countsOnly() && (!typed[a] || !typed[a]->readsRows());
            if (needsMembers)
                parallelIndex.buildMembers(partitions);
        });
        co_await std::move(grouping);
    } else {
        grouper.emplace(state.rows, positions);
        for (std::size_t begin = 0; begin < rowCount; begin += kRowsPerCheck) {
            grouper->add(begin, std::min(rowCount, begin + kRowsPerCheck));
            if (context.sliceOver())
                co_await context.yieldNow();
        }
    }
    GroupIndex &groups = parallel ? parallelIndex : grouper->index();
    const std::size_t groupCount = groups.groupCount();
    progress.reportProgress(0.5);

    switch (config.mode) {
    case GroupMode::expand: {
        // The new rows go after the table's own, then one permutation puts every row in its place.
        const std::size_t width = std::size_t(state.columnMap.size());
        const std::size_t expand = std::size_t(std::max(config.expandCount, 0));
        std::vector<std::uint32_t> order;
        order.reserve(rowCount + groupCount * expand);
        std::size_t next = rowCount;
        RunTable &rows = state.rows;
        // Many small groups make many new rows: the window gets its turn between slices of them.
        std::size_t work = 0;
        for (std::size_t g = 0; g < groupCount; ++g) {
            if (work >= kRowsPerCheck) {
                work = 0;
                if (context.sliceOver())
                    co_await context.yieldNow();
            }
            for (const std::uint32_t i : groups.rowsOf(g))
                order.push_back(i);
            work += groups.sizes[g] + expand;
            if (expand == 0)
                continue;
            const std::vector<GroupKeyValue> keys = keysOf(rows, positions, groups.firstRow[g]);
            for (std::size_t i = 0; i < expand; ++i) {
                std::vector<FormulaValue> cells(width, FormulaValue::text(QString()));
                for (const GroupKeyValue &key : keys)
                    if (std::size_t(key.position) < width)
                        cells[std::size_t(key.position)] = key.value;
                rows.appendRow(cells);
                order.push_back(std::uint32_t(next++));
            }
        }
        QCoro::Task<void> moving = moveRows(context, rows, order);
        co_await std::move(moving);
        break;
    }
    case GroupMode::topn: {
        std::vector<std::uint32_t> order;
        const std::size_t limit = std::size_t(std::max(config.limit, 0));
        std::size_t work = 0;
        for (std::size_t g = 0; g < groupCount; ++g) {
            if (work >= kRowsPerCheck) {
                work = 0;
                if (context.sliceOver())
                    co_await context.yieldNow();
            }
            const std::span<const std::uint32_t> members = groups.rowsOf(g);
            order.insert(order.end(), members.begin(),
                         members.begin() + std::ptrdiff_t(std::min(members.size(), limit)));
            work += 1 + std::min(members.size(), limit);
        }
        QCoro::Task<void> moving = moveRows(context, state.rows, order);
        co_await std::move(moving);
        break;
    }
    case GroupMode::aggregation: {
        // Aggregates with a typed path read their columns in one pass over the rows (done above
        // when the table was grouped on every core).
        if (!parallel) {
            makeTyped(groups);
            for (const std::unique_ptr<TypedAggregate> &aggregate : typed) {
                if (!aggregate || !aggregate->readsRows())
                    continue;
                for (std::size_t begin = 0; begin < rowCount; begin += kRowsPerCheck) {
                    aggregate->add(begin, std::min(rowCount, begin + kRowsPerCheck));
                    if (context.sliceOver())
                        co_await context.yieldNow();
                }
            }
        }

        // The result shares the pool, so that its key texts keep their ids; but a result of few rows
        // from groups made on several threads takes a pool of its own, so that its texts (a JOIN's
        // long ones among them) are interned without indexing the whole table's texts, and a later
        // stage that reads every text of its pool (a sort, a filter) reads only the result's.
        const bool ownPool = fewGroups && groupCount <= kOwnPoolRows;
        RunTable out = ownPool ? RunTable() : state.rows.emptyLike();
        out.resizeRows(groupCount);
        // A large table's key columns are gathered on every core, and an aggregate whose every value
        // is a real number known without a list (a count, a typed sum) fills its column there too,
        // as does, for few groups, a FIRST or LAST of typed cells (gathered, keeping text ids);
        // what interns a text or reads a list is made below, on this thread.
        std::vector<TableColumn> keyColumns;
        std::vector<std::optional<TableColumn>> realColumns(aggregators.size());
        // Few groups: every typed aggregate's values, made a group a thread (MEDIAN sorts each
        // group's numbers).
        std::vector<std::vector<std::optional<FormulaValue>>> known(aggregators.size());
        if (parallel) {
            const RunTable &table = state.rows;
            const CancelToken *cancel = &context.cancelToken();
            QCoro::Task<void> building = offThread(context, rowCount, [&, cancel] {
                for (const int position : positions)
                    keyColumns.push_back(keyColumn(table, position, groups.firstRow, columnPieceRunner()));
                if (!fewGroups) {
                    for (std::size_t a = 0; a < aggregators.size(); ++a)
                        realColumns[a] =
                            realAggregateColumn(aggregators[a].countsOnly(), typed[a].get(), groups, cancel);
                    return;
                }
                for (std::size_t a = 0; a < aggregators.size(); ++a) {
                    const GroupOperator op = aggregators[a].op();
                    const std::size_t source = std::size_t(sources[a]);
                    if (op == GroupOperator::first || op == GroupOperator::last)
                        realColumns[a] =
                            pickedColumn(table, source, op == GroupOperator::first ? groups.firstRow : groups.lastRow,
                                         columnPieceRunner());
                    else if (typed[a] && op != GroupOperator::join) // a JOIN's long texts are made one by one, below
                        known[a].resize(groupCount);
                }
                const std::vector<std::uint32_t> order = largestFirst(groups);
                forEachPiece(
                    order.size(),
                    [&](std::size_t piece) {
                        const std::uint32_t g = order[piece];
                        for (std::size_t a = 0; a < aggregators.size(); ++a)
                            if (!known[a].empty())
                                known[a][g] = typed[a]->value(g);
                    },
                    cancel);
                if (cancel->isCancelled())
                    throw RunCancelled();
                for (std::size_t a = 0; a < aggregators.size(); ++a) {
                    if (!aggregators[a].countsOnly() && known[a].empty())
                        continue;
                    TableColumn column(TableColumn::Storage::real);
                    column.resize(groupCount);
                    bool real = true;
                    for (std::size_t g = 0; g < groupCount && real; ++g) {
                        if (aggregators[a].countsOnly()) {
                            column.fillReal(g, double(groups.sizes[g]));
                            continue;
                        }
                        real = known[a][g] && known[a][g]->isReal();
                        if (real)
                            column.fillReal(g, known[a][g]->asReal());
                    }
                    if (real)
                        realColumns[a] = std::move(column);
                }
            });
            co_await std::move(building);
        } else {
            for (const int position : positions)
                keyColumns.push_back(keyColumn(state.rows, position, groups.firstRow));
        }
        const auto place = [&](TableColumn &&column) {
            out.appendColumn(ownPool ? repooled(std::move(column), state.rows.pool(), out.pool()) : std::move(column));
        };
        for (TableColumn &column : keyColumns)
            place(std::move(column));
        std::size_t work = 0;
        for (std::size_t a = 0; a < aggregators.size(); ++a) {
            if (realColumns[a]) {
                place(std::move(*realColumns[a]));
                continue;
            }
            TableColumn column;
            column.reserve(groupCount);
            const std::size_t source = std::size_t(sources[a]);
            for (std::size_t g = 0; g < groupCount; ++g) {
                ++work;
                if (aggregators[a].countsOnly()) {
                    column.push(FormulaValue::real(double(groups.sizes[g])), out.pool());
                } else if (!known[a].empty() && known[a][g]) {
                    column.push(*known[a][g], out.pool());
                } else if (std::optional<FormulaValue> value =
                               typed[a] && known[a].empty() ? typed[a]->value(g) : std::nullopt) {
                    if (!typed[a]->readsRows())
                        work += groups.sizes[g]; // read now, not in a pass
                    column.push(*value, out.pool());
                } else {
                    // The group's cells as a list, through the function.
                    std::vector<FormulaValue> values;
                    values.reserve(groups.sizes[g]);
                    for (const std::uint32_t i : groups.rowsOf(g))
                        values.push_back(state.rows.cell(i, source));
                    work += values.size();
                    column.push(aggregators[a](std::move(values)), out.pool());
                }
                if (work >= kRowsPerCheck) {
                    work = 0;
                    if (context.sliceOver())
                        co_await context.yieldNow();
                }
            }
            out.appendColumn(std::move(column));
        }
        progress.reportProgress(0.8);
        OrderedMap<RunColumn> columns;
        int next = 0;
        for (const QString &id : config.byColumns)
            columns.set(id, RunColumn{next++, state.column(id)->column});
        for (std::size_t a = 0; a < std::size_t(config.aggs.size()); ++a) {
            const Aggregation &agg = config.aggs[qsizetype(a)];
            const GroupOperatorInfo &info = groupOperatorInfo(agg.operator_);
            const ColumnType type = info.result ? *info.result : state.column(agg.sourceId)->column.type;
            ColumnDefinition definition(agg.name, type, agg.id);
            columns.set(agg.id, RunColumn{next++, std::move(definition)});
        }
        state.columnMap = std::move(columns);
        state.unmappedNames.clear();
        state.rows = std::move(out);
        break;
    }
    }
    progress.reportProgress(1);
}

} // namespace qv
