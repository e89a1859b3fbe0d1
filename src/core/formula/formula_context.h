#pragma once

#include "core/table/formula_value.h"
#include "core/table/table_row.h"

#include <QHash>
#include <QStringList>

namespace qv {

// Variable values by variable id.
using FormulaVariables = QHash<QString, FormulaValue>;

// What an evaluation reads, passed unchanged down the tree: the ids of the row's columns in the order
// of its values, the row, and the variables.
struct FormulaContext {
    const QStringList &columnIds;
    const TableRow &row;
    const FormulaVariables &variables;
};

} // namespace qv
