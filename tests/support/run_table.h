#pragma once

#include "core/formula/formula_registry.h"
#include "runtime/run_state.h"

#include <initializer_list>
#include <utility>

namespace qv::test {

inline FormulaValue T(const char *s)
{
    return FormulaValue::text(QString::fromUtf8(s));
}
inline FormulaValue N(double v)
{
    return FormulaValue::real(v);
}
inline FormulaValue I(std::int64_t v)
{
    return FormulaValue::integer(v);
}

// A run state over in-code columns (id, type) and rows of cells.
inline RunState runTable(std::initializer_list<std::pair<const char *, ColumnType>> columns,
                         std::initializer_list<std::vector<FormulaValue>> rows)
{
    RunState state;
    for (const auto &[id, type] : columns)
        state.appendColumn(ColumnDefinition(QString::fromUtf8(id), type, QString::fromUtf8(id)));
    for (const auto &cells : rows)
        state.rows.appendRow(cells);
    return state;
}

// One column of the table as plain texts, for compact expectations.
inline QStringList columnTexts(const RunState &state, int position)
{
    QStringList out;
    for (std::size_t r = 0; r < state.rows.rowCount(); ++r) {
        const FormulaValue cell = state.rows.cell(r, std::size_t(position));
        out.append(cell.isEmpty() ? QStringLiteral("<none>") : plainText(cell));
    }
    return out;
}

} // namespace qv::test
