/*
 * Builds the state a run works on and can later put its main table back to an earlier copy. The
 * columns come from the pipeline, the variables and unmapped headers from the record, and the
 * given rows are taken over. Since columns are numbered by the map's size, the pipeline's column
 * order must match the cell order of the rows. Restoring a snapshot leaves variables and session
 * as they are.
 */
#include "runtime/run_state.h"

#include "core/model/pipeline.h"
#include "core/model/runtime_record.h"

#include <algorithm>

namespace qv {

int RunState::appendColumn(ColumnDefinition definition)
{
    const int position = int(columnMap.size());
    // Copied first, because the next line moves the definition away together with its id.
    const QString id = definition.id;
    columnMap.set(id, RunColumn{position, std::move(definition)});
    return position;
}

namespace {

// Share settings keep their variables as JSON; a run reads them as the texts the variable page wrote.
FormulaValue shareVariableValue(const Json &value)
{
    if (value.is_string())
        return FormulaValue::text(fromJsonText(value));
    if (value.is_null())
        return FormulaValue::text(QString());
    // Other JSON becomes its compact JSON text: 5 gives "5", true gives "true".
    return FormulaValue::text(QString::fromStdString(value.dump()));
}

} // namespace

RunState createRunState(const Pipeline &pipeline, const RuntimeRecord &record, RunTable rows, AppSession *session)
{
    RunState state;
    for (const ColumnDefinition &column : pipeline.input.columns)
        state.appendColumn(column);
    // Share settings replace the record's own variables and are not merged with them; if theirs
    // are not an object, the run starts with none.
    if (record.shareSettings) {
        const Json &vars = record.shareSettings->variables;
        if (vars.is_object())
            for (auto it = vars.begin(); it != vars.end(); ++it)
                state.variables.insert(QString::fromStdString(it.key()), shareVariableValue(it.value()));
    } else {
        for (const auto &[id, text] : record.variables)
            state.variables.insert(id, FormulaValue::text(text));
    }
    state.rows = std::move(rows);
    state.session = session;
    state.unmappedNames = record.unmappedHeaders;
    return state;
}

QStringList orderedColumnIds(const RunState &state)
{
    std::vector<const std::pair<QString, RunColumn> *> entries;
    entries.reserve(std::size_t(state.columnMap.size()));
    for (const auto &entry : state.columnMap)
        entries.push_back(&entry);
    std::stable_sort(entries.begin(), entries.end(),
                     [](auto *a, auto *b) { return a->second.position < b->second.position; });
    QStringList ids;
    ids.reserve(qsizetype(entries.size()));
    for (auto *e : entries)
        ids.append(e->first);
    return ids;
}

MainTableSnapshot snapshotMainTable(const RunState &state)
{
    MainTableSnapshot snapshot{state.columnMap, state.unmappedNames, state.rows};
    // Only the copy loses its contexts, so rows restored from it come back without them.
    snapshot.rows.clearContexts();
    return snapshot;
}

void restoreMainTable(RunState &state, MainTableSnapshot snapshot)
{
    state.columnMap = std::move(snapshot.columnMap);
    state.unmappedNames = std::move(snapshot.unmappedNames);
    state.rows = std::move(snapshot.rows);
}

} // namespace qv
