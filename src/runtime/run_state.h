#pragma once

#include "core/formula/formula_context.h"
#include "core/table/table_row.h"
#include "core/model/column_definition.h"
#include "core/model/ordered_map.h"

#include <QStringList>

#include <vector>

namespace qv {

class AppSession;
struct Pipeline;
struct RuntimeRecord;

// A column of the current main table: `position` is the index of its cell in every row.
struct RunColumn {
    int position = 0;
    ColumnDefinition column;
    bool operator==(const RunColumn &) const = default;
};

// The one working table of a run. `columnMap` is kept in position order; a new column is appended
// with position = the number of columns before it: a column's position is its column in `rows`.
struct RunState {
    OrderedMap<RunColumn> columnMap;
    FormulaVariables variables; // text values before the run, typed values once it starts
    RunTable rows;
    AppSession *session = nullptr; // not owned
    QStringList unmappedNames;     // headers of the unused file columns the rows carry as extra cells

    // nullptr when the main table has no column `id`.
    const RunColumn *column(const QString &id) const { return columnMap.find(id); }
    // Appends a column at the next position and gives that position.
    int appendColumn(ColumnDefinition definition);
};

// A copy of the main table taken before a stage that writes a saved table.
struct MainTableSnapshot {
    OrderedMap<RunColumn> columnMap;
    QStringList unmappedNames;
    RunTable rows; // shares the main table's columns until either side writes one
};

RunState createRunState(const Pipeline &pipeline, const RuntimeRecord &record, RunTable rows,
                        AppSession *session = nullptr);

// The column ids sorted by position: the i-th id names every row's i-th cell.
QStringList orderedColumnIds(const RunState &state);

// The main table's columns, cells and extra cells, without the row contexts.
MainTableSnapshot snapshotMainTable(const RunState &state);
void restoreMainTable(RunState &state, MainTableSnapshot snapshot);

} // namespace qv
