#pragma once

#include "core/formula/formula_value.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace qv {

// The cell of a source-file column that no input column maps, carried along when the pipeline keeps
// unmapped columns. cellKind 1: `cellValue` holds a workbook cell's value (empty for an absent cell);
// cellKind 2: `plainValue` holds the CSV field as read.
struct ExtraCell {
    int cellKind = 2;
    FormulaValue cellValue;
    std::optional<QString> plainValue;
};

// One row of a run table. `values` holds one cell per column in the table's column order (an empty
// cell is the empty value); `context` the row's AI (prompt, answer) pairs; `extraCells` the cells of
// unmapped file columns.
struct TableRow {
    std::vector<FormulaValue> values;
    std::vector<QStringList> context;
    std::vector<ExtraCell> extraCells;

    TableRow() = default;
    explicit TableRow(std::vector<FormulaValue> cells) : values(std::move(cells)) { }
};

// Appends `value` to the row's values when `append` is set, else replaces the value at `index`, which
// must be the position of an existing column.
void setRowCell(TableRow &row, bool append, qsizetype index, FormulaValue value);

} // namespace qv
