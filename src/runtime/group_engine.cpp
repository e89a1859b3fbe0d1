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
// Children are found through one hash over (parent node, value) for the whole tree.
class RowGrouper {
public:
    struct Group {
        std::vector<GroupKeyValue> keys;
        std::vector<std::uint32_t> rows; // row indexes, in input order
    };

    explicit RowGrouper(std::vector<int> positions) : m_positions(std::move(positions))
    {
        m_nodes.push_back(Node{FormulaValue::text(QStringLiteral("__ROOT__")), -1, -1});
    }

    void add(const TableRow &row, std::uint32_t index)
    {
        int node = 0;
        for (const int position : m_positions) {
            const FormulaValue &v = cellAt(row, position);
            const std::size_t h = keyHash(v) ^ (std::size_t(node) * 0x9E3779B97F4A7C15ull);
            int child = -1;
            for (auto it = m_children.constFind(h); it != m_children.cend() && it.key() == h; ++it) {
                const Node &candidate = m_nodes[std::size_t(it.value())];
                if (candidate.parent == node && sameKey(candidate.value, v)) {
                    child = it.value();
                    break;
                }
            }
            if (child < 0) {
                child = int(m_nodes.size());
                m_nodes.push_back(Node{v, node, -1});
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
                group.keys.push_back(GroupKeyValue{position, cellAt(row, position)});
            m_groups.push_back(std::move(group));
        }
        m_groups[std::size_t(last.groupIndex)].rows.push_back(index);
    }

    std::vector<Group> &groups() { return m_groups; }

private:
    static const FormulaValue &cellAt(const TableRow &row, int position)
    {
        static const FormulaValue none;
        return position < int(row.values.size()) ? row.values[std::size_t(position)] : none;
    }

    struct Node {
        FormulaValue value;
        int parent;
        int groupIndex;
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

private:
    GroupOperator m_op;
    ParsedFormula m_parsed;
};

const FormulaValue &cellAt(const TableRow &row, int position)
{
    static const FormulaValue none;
    return position < int(row.values.size()) ? row.values[std::size_t(position)] : none;
}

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

std::vector<RowGroup> groupRows(std::vector<TableRow> rows, const std::vector<int> &positions)
{
    RowGrouper grouper(positions);
    for (std::size_t i = 0; i < rows.size(); ++i)
        grouper.add(rows[i], std::uint32_t(i));
    std::vector<RowGroup> groups;
    groups.reserve(grouper.groups().size());
    for (RowGrouper::Group &g : grouper.groups()) {
        RowGroup group{std::move(g.keys), {}};
        group.rows.reserve(g.rows.size());
        for (const std::uint32_t i : g.rows)
            group.rows.push_back(std::move(rows[i]));
        groups.push_back(std::move(group));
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
    if (state.rows.size() > std::size_t(UINT32_MAX))
        throw RunError(QStringLiteral("The table has too many rows to group."));

    // Groups of row indexes: the rows stay in the table until the result replaces it.
    RowGrouper grouper(positions);
    for (std::size_t i = 0; i < state.rows.size(); ++i) {
        grouper.add(state.rows[i], std::uint32_t(i));
        if ((i + 1) % 256 == 0 && context.sliceOver())
            co_await context.yieldNow();
    }
    std::vector<RowGrouper::Group> &groups = grouper.groups();
    progress.reportProgress(0.5);

    std::vector<TableRow> out;
    switch (config.mode) {
    case GroupMode::expand: {
        const std::size_t width = std::size_t(state.columnMap.size());
        out.reserve(state.rows.size() + groups.size() * std::size_t(std::max(config.expandCount, 0)));
        for (RowGrouper::Group &group : groups) {
            for (const std::uint32_t i : group.rows)
                out.push_back(std::move(state.rows[i]));
            for (int i = 0; i < config.expandCount; ++i) {
                std::vector<FormulaValue> cells(width, FormulaValue::text(QString()));
                for (const GroupKeyValue &key : group.keys)
                    if (std::size_t(key.position) < width)
                        cells[std::size_t(key.position)] = key.value;
                out.emplace_back(std::move(cells));
            }
        }
        break;
    }
    case GroupMode::topn:
        for (RowGrouper::Group &group : groups) {
            const std::size_t keep = std::min(group.rows.size(), std::size_t(std::max(config.limit, 0)));
            for (std::size_t i = 0; i < keep; ++i)
                out.push_back(std::move(state.rows[group.rows[i]]));
        }
        break;
    case GroupMode::aggregation: {
        out.reserve(groups.size());
        std::size_t work = 0;
        for (const RowGrouper::Group &group : groups) {
            std::vector<FormulaValue> cells;
            cells.reserve(group.keys.size() + aggregators.size());
            for (const GroupKeyValue &key : group.keys)
                cells.push_back(key.value);
            for (std::size_t a = 0; a < aggregators.size(); ++a) {
                std::vector<FormulaValue> values;
                values.reserve(group.rows.size());
                for (const std::uint32_t i : group.rows)
                    values.push_back(cellAt(state.rows[i], sources[a]));
                cells.push_back(aggregators[a](std::move(values)));
            }
            out.emplace_back(std::move(cells));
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
        break;
    }
    }
    state.rows = std::move(out);
    progress.reportProgress(1);
}

} // namespace qv
