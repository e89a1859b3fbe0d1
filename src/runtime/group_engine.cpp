#include "runtime/group_engine.h"

#include "core/formula/formula_registry.h"
#include "core/formula/parsed_formula.h"
#include "core/model/group_operator.h"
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
    case FormulaValue::Kind::empty:
        return 0;
    case FormulaValue::Kind::real:
    case FormulaValue::Kind::integer: {
        const double d = v.numericValue();
        if (std::isnan(d))
            return 1;
        return qHash(d == 0 ? 0.0 : d);
    }
    case FormulaValue::Kind::text:
        return qHash(v.asText());
    case FormulaValue::Kind::boolean:
        return v.asBoolean() ? 2 : 3;
    case FormulaValue::Kind::dateTime:
        return qHash(v.asDateTime().micros) ^ std::size_t(v.asDateTime().utc);
    case FormulaValue::Kind::list:
        return qHash(static_cast<const void *>(v.listPointer().get()));
    case FormulaValue::Kind::map:
        return qHash(static_cast<const void *>(&v.asMap()));
    }
    return 0;
}

// A node of the grouping tree: one per distinct prefix of key values.
struct GroupNode {
    FormulaValue value;
    QMultiHash<std::size_t, int> children;  // hash of the child's value -> node index
    int groupIndex = -1;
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

} // namespace

std::vector<RowGroup> groupRows(std::vector<TableRow> rows, const std::vector<int> &positions)
{
    std::vector<GroupNode> nodes(1);
    nodes[0].value = FormulaValue::text(QStringLiteral("__ROOT__"));
    std::vector<RowGroup> groups;
    for (TableRow &row : rows) {
        int node = 0;
        std::vector<GroupKeyValue> keys;
        keys.reserve(positions.size());
        for (const int position : positions) {
            const FormulaValue &v = cellAt(row, position);
            keys.push_back(GroupKeyValue{position, v});
            const std::size_t h = keyHash(v);
            int child = -1;
            for (auto it = nodes[std::size_t(node)].children.constFind(h);
                 it != nodes[std::size_t(node)].children.cend() && it.key() == h; ++it) {
                if (sameKey(nodes[std::size_t(it.value())].value, v)) {
                    child = it.value();
                    break;
                }
            }
            if (child < 0) {
                child = int(nodes.size());
                nodes.push_back(GroupNode{v, {}, -1});
                nodes[std::size_t(node)].children.insert(h, child);
            }
            node = child;
        }
        GroupNode &last = nodes[std::size_t(node)];
        if (last.groupIndex < 0) {
            last.groupIndex = int(groups.size());
            groups.push_back(RowGroup{std::move(keys), {}});
        }
        groups[std::size_t(last.groupIndex)].rows.push_back(std::move(row));
    }
    return groups;
}

FormulaValue aggregateValues(GroupOperator op, std::vector<FormulaValue> cells)
{
    if (op == GroupOperator::join) {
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
    registerBuiltinFunctions();  // fills the registry once; a no-op afterwards
    static const QString listName = QStringLiteral("__tmp__");
    // Parsed per call: every aggregate starts from a fresh evaluation state.
    const ParsedFormula parsed =
        parseFormula(groupOperatorInfo(op).function + QStringLiteral("(VAR(\"__tmp__\"))"));
    FormulaVariables variables;
    variables.insert(listName, FormulaValue::list(std::move(cells)));
    const QStringList noIds;
    const TableRow emptyRow;
    const FormulaResult result = parsed.evaluate(FormulaContext{noIds, emptyRow, variables});
    return result.ok() ? result.value() : errorCell();
}

void runGroupStage(const GroupConfig &config, RunState &state, StageProgress &progress)
{
    std::vector<int> positions;
    for (const QString &id : config.byColumns)
        positions.push_back(positionOf(state, id, "group column"));
    std::vector<int> sources;
    if (config.mode == GroupMode::aggregation)
        for (const Aggregation &agg : config.aggs)
            sources.push_back(positionOf(state, agg.sourceId, "aggregation column"));

    std::vector<RowGroup> groups = groupRows(std::move(state.rows), positions);
    state.rows.clear();
    progress.reportProgress(0.5);

    std::vector<TableRow> out;
    switch (config.mode) {
    case GroupMode::expand: {
        const std::size_t width = std::size_t(state.columnMap.size());
        for (RowGroup &group : groups) {
            for (TableRow &row : group.rows)
                out.push_back(std::move(row));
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
        for (RowGroup &group : groups) {
            const std::size_t keep = std::min(group.rows.size(), std::size_t(std::max(config.limit, 0)));
            for (std::size_t i = 0; i < keep; ++i)
                out.push_back(std::move(group.rows[i]));
        }
        break;
    case GroupMode::aggregation: {
        for (const RowGroup &group : groups) {
            std::vector<FormulaValue> cells;
            for (const GroupKeyValue &key : group.keys)
                cells.push_back(key.value);
            for (std::size_t a = 0; a < std::size_t(config.aggs.size()); ++a) {
                std::vector<FormulaValue> values;
                values.reserve(group.rows.size());
                for (const TableRow &row : group.rows)
                    values.push_back(cellAt(row, sources[a]));
                cells.push_back(aggregateValues(config.aggs[qsizetype(a)].operator_, std::move(values)));
            }
            out.emplace_back(std::move(cells));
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
