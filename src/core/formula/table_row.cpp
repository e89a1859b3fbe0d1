/*
 * Writes one cell of a table row, either growing the row by one or replacing an existing cell.
 */
#include "core/formula/table_row.h"

#include <QtGlobal>

namespace qv {

void setRowCell(TableRow &row, bool append, qsizetype index, FormulaValue value)
{
    if (append) {
        row.values.push_back(std::move(value));
        return;
    }
    Q_ASSERT(index >= 0 && size_t(index) < row.values.size());
    row.values[size_t(index)] = std::move(value);
}

} // namespace qv
