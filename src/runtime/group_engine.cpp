#include "runtime/group_engine.h"

#include "core/formula/formula_registry.h"
#include "core/formula/parsed_formula.h"
#include "core/model/group_operator.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/run_state.h"
#include "runtime/stage_progress.h"

#include <QHash>
#include <QMultiHash>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

bool sameKey(const FormulaValue &a, const FormulaValue &b)
{
    if (a.isNumeric() && b.isNumeric() && std::isnan(a.numericValue()) && std::isnan(b.numericValue()))
        return true;
    return valuesEqual(a, b);
}

// Agrees with sameKey: numbers hash by value (so 1 and 1.0, 0 and -0 meet), shared lists and maps
// by identity.
std::size_t keyHash(const FormulaValue &v)
{
    switch (v.kind()) {
    case FormulaValue::Kind::empty: return 0;
    case FormulaValue::Kind::real:
    case FormulaValue::Kind::integer: {
        const double d = v.numericValue();
        if (std::isnan(d))
            return 1;
        return qHash(d == 0 ? 0.0 : d);
    }
    case FormulaValue::Kind::text: return qHash(v.asText());
    case FormulaValue::Kind::boolean: return v.asBoolean() ? 2 : 3;
    case FormulaValue::Kind::dateTime: return qHash(v.asDateTime().micros) ^ std::size_t(v.asDateTime().utc);
    case FormulaValue::Kind::list: return qHash(static_cast<const void *>(v.listPointer().get()));
    case FormulaValue::Kind::map: return qHash(static_cast<const void *>(&v.asMap()));
    }
    return 0;
}

// The grouping tree: one node per distinct prefix of key values, the root standing for no key.
// Children are found through one hash over (parent node, value) for the whole tree. A text held in a
// text column's typed storage is matched by its pool id (the pool holds each text once), without
// hashing or comparing the text; any other cell by its value. The two never meet: a text column
// keeps every text typed.
class RowGrouper {
public:
    struct Group {
        std::vector<GroupKeyValue> keys;
        std::vector<std::uint32_t> rows; // row indexes, in input order
    };

    explicit RowGrouper(std::vector<int> positions) : m_positions(std::move(positions))
    {
        m_nodes.push_back(Node{FormulaValue::text(QStringLiteral("__ROOT__")), -1, -1, kNoId});
    }

    void add(const RunTable &table, std::uint32_t index)
    {
        int node = 0;
        for (const int position : m_positions) {
            const std::size_t column = std::size_t(position);
            const bool byId = column < table.columnCount()
                && table.column(column).storage() == TableColumn::Storage::text && table.column(column).hasTyped(index);
            const std::uint32_t id = byId ? table.column(column).textIdAt(index) : kNoId;
            const FormulaValue v = byId ? FormulaValue() : table.cell(index, column);
            const std::size_t h = (byId ? std::size_t(id) * 0xC2B2AE3D27D4EB4Full + 7 : keyHash(v))
                ^ (std::size_t(node) * 0x9E3779B97F4A7C15ull);
            int child = -1;
            for (auto it = m_children.constFind(h); it != m_children.cend() && it.key() == h; ++it) {
                const Node &candidate = m_nodes[std::size_t(it.value())];
                if (candidate.parent != node || candidate.textId != id)
                    continue;
                if (byId || sameKey(candidate.value, v)) {
                    child = it.value();
                    break;
                }
            }
            if (child < 0) {
                child = int(m_nodes.size());
                m_nodes.push_back(Node{byId ? table.cell(index, column) : v, node, -1, id});
                m_children.insert(h, child);
            }
            node = child;
        }
        Node &last = m_nodes[std::size_t(node)];
        if (last.groupIndex < 0) {
            last.groupIndex = int(m_groups.size());
            Group group;
            group.keys.reserve(m_positions.size());
            for (const int position : m_positions)
                group.keys.push_back(GroupKeyValue{position, table.cell(index, std::size_t(position))});
            m_groups.push_back(std::move(group));
        }
        m_groups[std::size_t(last.groupIndex)].rows.push_back(index);
    }

    std::vector<Group> &groups() { return m_groups; }

private:
    static constexpr std::uint32_t kNoId = UINT32_MAX;

    struct Node {
        FormulaValue value;
        int parent;
        int groupIndex;
        std::uint32_t textId; // kNoId unless the node was matched by pool id
    };
    std::vector<int> m_positions;
    std::vector<Node> m_nodes;
    QMultiHash<std::size_t, int> m_children;
    std::vector<Group> m_groups;
};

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
        throw RunError(QStringLiteral("The %1 \"%2\" is not in the table.").arg(QLatin1String(what), id));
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

} // namespace

std::vector<RowGroup> groupRows(const RunTable &rows, const std::vector<int> &positions)
{
    RowGrouper grouper(positions);
    for (std::size_t i = 0; i < rows.rowCount(); ++i)
        grouper.add(rows, std::uint32_t(i));
    std::vector<RowGroup> groups;
    groups.reserve(grouper.groups().size());
    for (RowGrouper::Group &g : grouper.groups())
        groups.push_back(RowGroup{std::move(g.keys), std::move(g.rows)});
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
    if (state.rows.rowCount() > std::size_t(UINT32_MAX))
        throw RunError(QStringLiteral("The table has too many rows to group."));

    // Groups of row indexes: the rows stay in the table until the result replaces it.
    RowGrouper grouper(positions);
    for (std::size_t i = 0; i < state.rows.rowCount(); ++i) {
        grouper.add(state.rows, std::uint32_t(i));
        if ((i + 1) % 256 == 0 && context.sliceOver())
            co_await context.yieldNow();
    }
    std::vector<RowGrouper::Group> &groups = grouper.groups();
    progress.reportProgress(0.5);

    switch (config.mode) {
    case GroupMode::expand: {
        // The new rows go after the table's own, then one permutation puts every row in its place.
        const std::size_t width = std::size_t(state.columnMap.size());
        const std::size_t expand = std::size_t(std::max(config.expandCount, 0));
        std::vector<std::uint32_t> order;
        order.reserve(state.rows.rowCount() + groups.size() * expand);
        std::size_t next = state.rows.rowCount();
        RunTable &rows = state.rows;
        for (RowGrouper::Group &group : groups) {
            for (const std::uint32_t i : group.rows)
                order.push_back(i);
            for (std::size_t i = 0; i < expand; ++i) {
                std::vector<FormulaValue> cells(width, FormulaValue::text(QString()));
                for (const GroupKeyValue &key : group.keys)
                    if (std::size_t(key.position) < width)
                        cells[std::size_t(key.position)] = key.value;
                rows.appendRow(cells);
                order.push_back(std::uint32_t(next++));
            }
        }
        rows.selectRows(order);
        break;
    }
    case GroupMode::topn: {
        std::vector<std::uint32_t> order;
        for (RowGrouper::Group &group : groups) {
            const std::size_t keep = std::min(group.rows.size(), std::size_t(std::max(config.limit, 0)));
            order.insert(order.end(), group.rows.begin(), group.rows.begin() + std::ptrdiff_t(keep));
        }
        state.rows.selectRows(order);
        break;
    }
    case GroupMode::aggregation: {
        // The result shares the pool, so that its key texts keep their ids.
        RunTable out = state.rows.emptyLike();
        std::size_t work = 0;
        for (const RowGrouper::Group &group : groups) {
            std::vector<FormulaValue> cells;
            cells.reserve(group.keys.size() + aggregators.size());
            for (const GroupKeyValue &key : group.keys)
                cells.push_back(key.value);
            for (std::size_t a = 0; a < aggregators.size(); ++a) {
                if (aggregators[a].countsOnly()) {
                    cells.push_back(FormulaValue::real(double(group.rows.size())));
                    continue;
                }
                std::vector<FormulaValue> values;
                values.reserve(group.rows.size());
                const std::size_t source = std::size_t(sources[a]);
                for (const std::uint32_t i : group.rows)
                    values.push_back(state.rows.cell(i, source));
                cells.push_back(aggregators[a](std::move(values)));
            }
            out.appendRow(cells);
            work += 1 + group.rows.size() * aggregators.size();
            if (work >= 4096) {
                work = 0;
                if (context.sliceOver())
                    co_await context.yieldNow();
            }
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
