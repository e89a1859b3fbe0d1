#pragma once

#include "core/formula/formula_parser.h"
#include "core/model/column_definition.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

// What a palette entry inserts; the palette shows the kinds in this order.
enum class FormulaInputOptionType { column, variable, function };

// The help of a built-in function as the palette shows it.
struct FunctionHelp {
    QString help;
    QString example;
    QString exampleResult;
};

// One entry of the formula editor's palette.
struct FormulaInputOption {
    QString label; // the column or variable name, or the function name
    FormulaInputOptionType kind = FormulaInputOptionType::function;
    QString id; // the column or variable id; "" for a function
    char16_t icon = 0;
    std::optional<FunctionHelp> help;     // functions only
    std::optional<int> mostArguments = 0; // a function's maximum, none when unbounded; 0 otherwise
};

// "column", "variable" or "function".
QString formulaInputOptionTypeName(FormulaInputOptionType kind);
// The icon of a column's type, and the function sign.
char16_t columnTypeIcon(ColumnType type);
char16_t functionSignIcon();

// The definition a reference character stands for: for a column reference the first column with
// its id, else the first variable with it; for a variable reference the first variable. Null when
// none has the id.
const ColumnDefinition *referencedDefinition(const ReferenceTarget &target, const QList<ColumnDefinition> &columns,
                                             const QList<ColumnDefinition> &variables);

// The palette: every column in order, every variable (the text icon for text variables, the number
// icon for all others), then every function of the registry that is not hidden, in registration
// order.
QList<FormulaInputOption> buildFormulaInputOptions(const QList<ColumnDefinition> &columns,
                                                   const QList<ColumnDefinition> &variables);

} // namespace qv
