#pragma once

// A filter condition over number columns, such as GTE(COLUMN("amount"),20) or
// AND(GT(COLUMN("a"),0),NOT(EQ(COLUMN("b"),VAR("limit")))), compiled once per filter to read the run
// table's typed columns.
//
// A formula compiles when its tree is made only of the built-in comparisons EQ, GT, LT, GTE and LTE,
// each between a COLUMN call whose one argument is a text literal naming a column of the table
// (resolved to its index once) and a constant number (a number literal, a signed one, or VAR of a
// variable that holds a number), joined by AND, OR and NOT. Where every column it reads holds a
// number of its column's kind (real or integer storage) at the row, the general evaluation can only
// compare those numbers the way the comparisons do (two integers as integers, anything else as
// doubles, NaN unordered and unequal, -0 equal to 0) and join the booleans, so evaluate() gives that
// verdict without building a value. At any other row (an empty cell, a text, a date, a cell of
// another kind than its column's) it declines, and the caller evaluates the formula the general way:
// every rule of the language stays in the evaluator alone.

#include "core/formula/formula_context.h"
#include "core/formula/run_table.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qv {

struct ParsedFormula;

class ColumnCondition {
public:
    // None when the formula holds anything else, a COLUMN id that is not one of the first `cellCount`
    // of `columnIds`, or a constant that is not a number. `variables` are those the formula will be
    // evaluated with; they do not change between rows.
    static std::optional<ColumnCondition> compile(const ParsedFormula &formula, const QStringList &columnIds,
                                                  std::size_t cellCount, const FormulaVariables &variables);

    // The condition's verdict at `row` of `table`, when every column it reads holds a typed number
    // there; false otherwise, leaving `verdict` alone.
    bool evaluate(const RunTable &table, std::size_t row, bool &verdict) const
    {
        bool stack[kMaxDepth];
        std::size_t depth = 0;
        for (const Step &step : m_steps) {
            switch (step.op) {
            case Op::eq:
            case Op::gt:
            case Op::lt:
            case Op::gte:
            case Op::lte: {
                if (step.column >= table.columnCount())
                    return false;
                const TableColumn &column = table.column(step.column);
                if (!column.hasTyped(row))
                    return false;
                bool holds;
                if (column.storage() == TableColumn::Storage::real)
                    holds = compare(step.op, column.realAt(row), step.real);
                else if (column.storage() != TableColumn::Storage::integer)
                    return false;
                else if (step.integerConstant)
                    holds = compare(step.op, column.wordAt(row), step.integer);
                else
                    holds = compare(step.op, double(column.wordAt(row)), step.real);
                stack[depth++] = holds;
                break;
            }
            case Op::not_: stack[depth - 1] = !stack[depth - 1]; break;
            case Op::and_: {
                bool all = true;
                for (std::size_t k = 0; k < step.count; ++k)
                    all = all && stack[depth - 1 - k];
                depth -= step.count;
                stack[depth++] = all;
                break;
            }
            case Op::or_: {
                bool any = false;
                for (std::size_t k = 0; k < step.count; ++k)
                    any = any || stack[depth - 1 - k];
                depth -= step.count;
                stack[depth++] = any;
                break;
            }
            }
        }
        verdict = stack[0];
        return true;
    }

private:
    // Deeper conditions are left to the general evaluation.
    static constexpr std::size_t kMaxDepth = 64;

    enum class Op : std::uint8_t { eq, gt, lt, gte, lte, not_, and_, or_ };
    struct Step {
        Op op;
        bool integerConstant = false; // the constant is an integer (compared as one with an integer cell)
        std::uint32_t count = 0;      // and_, or_: the operands, the top `count` of the stack
        std::size_t column = 0;
        double real = 0;            // the constant as the comparisons read it beside a real
        std::int64_t integer = 0;   // the constant, when an integer
    };

    template <class T>
    static bool compare(Op op, T a, T b)
    {
        switch (op) {
        case Op::eq: return a == b;
        case Op::gt: return a > b;
        case Op::lt: return a < b;
        case Op::gte: return a >= b;
        case Op::lte: return a <= b;
        default: return false;
        }
    }

    class Compiler;
    std::vector<Step> m_steps; // postfix order
};

} // namespace qv
