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
// verdict without building a value, for up to 64 rows at once as one bit a row. At any other row (an empty cell, a text, a date, a cell of
// another kind than its column's) it declines, and the caller evaluates the formula the general way:
// every rule of the language stays in the evaluator alone.

#include "core/formula/formula_context.h"
#include "core/table/run_table.h"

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

    // The verdicts of `count` (1 to 64) rows from `first` of `table`: bit k of `verdicts` for row
    // first + k, set where the condition holds, and of `declined` set where a column it reads does not
    // hold a typed number, which leaves that row to the general evaluation (and its verdict bit clear).
    void evaluate(const RunTable &table, std::size_t first, std::size_t count, std::uint64_t &verdicts,
                  std::uint64_t &declined) const
    {
        const std::uint64_t rows = count >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
        std::uint64_t stack[kMaxDepth];
        std::size_t depth = 0;
        std::uint64_t untyped = 0;
        for (const Step &step : m_steps) {
            switch (step.op) {
            case Op::eq: stack[depth++] = leaf<Op::eq>(step, table, first, count, untyped); break;
            case Op::gt: stack[depth++] = leaf<Op::gt>(step, table, first, count, untyped); break;
            case Op::lt: stack[depth++] = leaf<Op::lt>(step, table, first, count, untyped); break;
            case Op::gte: stack[depth++] = leaf<Op::gte>(step, table, first, count, untyped); break;
            case Op::lte: stack[depth++] = leaf<Op::lte>(step, table, first, count, untyped); break;
            case Op::not_: stack[depth - 1] = ~stack[depth - 1]; break;
            case Op::and_: {
                std::uint64_t all = ~std::uint64_t(0);
                for (std::size_t k = 0; k < step.count; ++k)
                    all &= stack[depth - 1 - k];
                depth -= step.count;
                stack[depth++] = all;
                break;
            }
            case Op::or_: {
                std::uint64_t any = 0;
                for (std::size_t k = 0; k < step.count; ++k)
                    any |= stack[depth - 1 - k];
                depth -= step.count;
                stack[depth++] = any;
                break;
            }
            }
        }
        declined = untyped & rows;
        verdicts = stack[0] & rows & ~declined;
    }

    // The verdict at one row, when the condition answers there; false otherwise, leaving `verdict` alone.
    bool evaluate(const RunTable &table, std::size_t row, bool &verdict) const
    {
        std::uint64_t verdicts = 0;
        std::uint64_t declined = 0;
        evaluate(table, row, 1, verdicts, declined);
        if (declined)
            return false;
        verdict = verdicts & 1;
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

    template <Op O, class T>
    static bool compare(T a, T b)
    {
        if constexpr (O == Op::eq)
            return a == b;
        else if constexpr (O == Op::gt)
            return a > b;
        else if constexpr (O == Op::lt)
            return a < b;
        else if constexpr (O == Op::gte)
            return a >= b;
        else
            return a <= b;
    }

    // The rows of the block where the comparison holds; rows whose cell is not a typed number are
    // added to `untyped`.
    template <Op O>
    static std::uint64_t leaf(const Step &step, const RunTable &table, std::size_t first, std::size_t count,
                              std::uint64_t &untyped)
    {
        if (step.column >= table.columnCount()) {
            untyped = ~std::uint64_t(0);
            return 0;
        }
        const TableColumn &column = table.column(step.column);
        std::uint64_t holds = 0;
        std::uint64_t typed = 0;
        switch (column.storage()) {
        case TableColumn::Storage::real:
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t row = first + k;
                const std::uint64_t has = column.hasTyped(row);
                typed |= has << k;
                holds |= std::uint64_t(has && compare<O>(column.realAt(row), step.real)) << k;
            }
            break;
        case TableColumn::Storage::integer:
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t row = first + k;
                const std::uint64_t has = column.hasTyped(row);
                typed |= has << k;
                const bool h = step.integerConstant ? compare<O>(column.wordAt(row), step.integer)
                                                    : compare<O>(double(column.wordAt(row)), step.real);
                holds |= std::uint64_t(has && h) << k;
            }
            break;
        default: break; // no typed numbers
        }
        untyped |= ~typed;
        return holds;
    }

    class Compiler;
    std::vector<Step> m_steps; // postfix order
};

} // namespace qv
