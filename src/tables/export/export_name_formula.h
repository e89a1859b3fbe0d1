#pragma once

#include "core/formula/formula_context.h"
#include "core/table/table_row.h"
#include "core/model/column_definition.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace qv {

// A file or sheet name computed from a stored formula ("=" followed by an expression) over one row:
// the value's text; "#ERROR" when that is empty; "ERROR" when the formula cannot be read or
// evaluated. `columnIds` are the ids of the row's values in order.
QString evaluateNameFormula(const QString &formula, const TableRow &row, const QStringList &columnIds,
                            const FormulaVariables &variables);
QString evaluateNameFormula(const QString &formula, const TableRow &row, const std::vector<ColumnDefinition> &columns,
                            const FormulaVariables &variables);

} // namespace qv
