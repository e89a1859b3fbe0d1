#pragma once

// Plain arithmetic over a row's number cells, such as COLUMN("a")*2 or (COLUMN("a")+COLUMN("b"))/2,
// compiled once per fill to read the run table's typed columns.
//
// A formula compiles when its tree holds only number literals, COLUMN calls whose one argument is a
// text literal naming a column of the table (resolved to its index once), the operators + - * / and
// the prefix signs. Where every column it reads holds a real number at the row, the general
// evaluation can only give a real number, made by the same operations on the same operands, so
// evaluate() gives that number without building a value. At any other row (an empty cell, a text, an
// integer, a date, a cell of another kind than its column's) it declines, and the caller evaluates
// the formula the general way: every rule of the language stays in the evaluator alone.

#include "core/formula/real_arithmetic.h"
#include "core/table/run_table.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qv {

struct ParsedFormula;

class ColumnArithmetic {
public:
    // None when the formula holds anything else, or a COLUMN id that is not one of the first
    // `cellCount` of `columnIds` (the general evaluation fails those).
    static std::optional<ColumnArithmetic> compile(const ParsedFormula &formula, const QStringList &columnIds,
                                                   std::size_t cellCount);

    // The formula's value at `row` of `table`, when every column it reads holds a real number there;
    // false otherwise, leaving `value` alone.
    bool evaluate(const RunTable &table, std::size_t row, double &value) const
    {
        double stack[kMaxDepth];
        std::size_t depth = 0;
        for (const Step &step : m_steps) {
            switch (step.op) {
            case Op::column: {
                if (step.column >= table.columnCount())
                    return false;
                const TableColumn &column = table.column(step.column);
                if (column.storage() != TableColumn::Storage::real || !column.hasTyped(row))
                    return false;
                stack[depth++] = column.realAt(row);
                break;
            }
            case Op::constant: stack[depth++] = step.constant; break;
            case Op::negate: stack[depth - 1] = -stack[depth - 1]; break;
            case Op::add:
                --depth;
                stack[depth - 1] = stack[depth - 1] + stack[depth];
                break;
            case Op::subtract:
                --depth;
                stack[depth - 1] = stack[depth - 1] - stack[depth];
                break;
            case Op::multiply:
                --depth;
                stack[depth - 1] = stack[depth - 1] * stack[depth];
                break;
            case Op::divide:
                --depth;
                stack[depth - 1] = realQuotient(stack[depth - 1], stack[depth]);
                break;
            }
        }
        value = stack[0];
        return true;
    }

    // Rows evaluateBlock() takes at most.
    static constexpr std::size_t kBlockRows = 256;
    // The formula at each of the `n` rows from `begin` (n <= kBlockRows) into `out`, when every column
    // it reads holds a real number at all of them: the numbers evaluate() gives row by row, by the
    // same operations, without the steps' dispatch per row. False otherwise, `out` then unspecified.
    bool evaluateBlock(const RunTable &table, std::size_t begin, std::size_t n, double *out) const;

private:
    // Deeper formulas are left to the general evaluation.
    static constexpr std::size_t kMaxDepth = 32;

    enum class Op : std::uint8_t { column, constant, negate, add, subtract, multiply, divide };
    struct Step {
        Op op;
        std::size_t column = 0;
        double constant = 0;
    };

    class Compiler;
    std::vector<Step> m_steps; // postfix order
    std::size_t m_depth = 0;   // values on the stack at most
};

} // namespace qv
