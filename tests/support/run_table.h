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
        state.rows.emplace_back(cells);
    return state;
}

// One column of the table as plain texts, for compact expectations.
inline QStringList columnTexts(const RunState &state, int position)
{
    QStringList out;
    for (const TableRow &row : state.rows)
        out.append(row.values[std::size_t(position)].isEmpty() ? QStringLiteral("<none>")
                                                               : plainText(row.values[std::size_t(position)]));
    return out;
}

} // namespace qv::test
