#pragma once

#include "core/formula/formula_context.h"
#include "core/table/table_row.h"
#include "core/model/column_definition.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace qv {

// A column of a run table: its column in the table, and what it is.
struct MappedColumn {
    qsizetype position = 0;
    ColumnDefinition column;
};

// Column id -> column of the run table.
using ColumnMap = QHash<QString, MappedColumn>;

// What the export writer reads of a run: the table as it stands when its exports are written. Refers
// to the run's own data, which must outlive the export call.
struct ExportTable {
    const ColumnMap &columns;
    const FormulaVariables &variables;
    const RunTable &rows;
    // The names of the file columns that the rows carry as extra cells.
    const QStringList &unmappedHeaders;
    // Whether the run was cancelled: a writer that sees it stops soon, reports nothing and leaves it
    // to the run to end. None: never.
    std::function<bool()> cancelled = {};

    bool isCancelled() const { return cancelled && cancelled(); }
};

} // namespace qv
