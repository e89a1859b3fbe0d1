/*
 * Compiles a formula made of real literals, column reads, signs and the four basic operators into
 * postfix steps, then runs those steps over blocks of rows. The nested compiler walks the parsed
 * tree once, emitting operands before their operator and tracking how deep the value stack gets.
 * That depth later sizes the scratch buffer of the block evaluation. Both stages may decline,
 * compilation with an empty optional and evaluation with false, and the caller then needs another
 * way to get the values.
 */
#include "core/formula/column_arithmetic.h"

#include "core/formula/formula_registry.h"
#include "core/formula/functions/function_groups.h"
#include "core/formula/parsed_formula.h"

#include <algorithm>
#include <vector>

namespace qv {

namespace {

// Larger trees are left to the general evaluation; this also bounds the compiler's recursion.
constexpr std::size_t kMaxSteps = 256;

} // namespace

// Used for one formula: `add` on the root, then `fits`, then `depth` and `steps`. After `add`
// fails, the steps gathered so far are incomplete and must be dropped. It keeps a reference to the
// column ids, which must outlive it.
class ColumnArithmetic::Compiler {
public:
    Compiler(const QStringList &columnIds, std::size_t cellCount) : m_columnIds(columnIds), m_cellCount(cellCount) { }

    // Appends the steps of `node`; false when it does not compile.
    bool add(const FormulaNode *node)
    {
        // Counts visited nodes, not emitted steps, so a unary plus uses up the budget too. The
        // 257th node fails before any deeper recursion.
        if (!node || ++m_visited > kMaxSteps)
            return false;
        switch (node->nodeKind()) {
        case FormulaNode::NodeKind::numberLiteral: return addLiteral(*node);
        case FormulaNode::NodeKind::call: return addColumn(static_cast<const FunctionCallNode &>(*node));
        case FormulaNode::NodeKind::binary: {
            const auto &binary = static_cast<const BinaryOperationNode &>(*node);
            Op op;
            switch (binary.op) {
            case TokenType::plus: op = Op::add; break;
            case TokenType::minus: op = Op::subtract; break;
            case TokenType::asterisk: op = Op::multiply; break;
            case TokenType::slash: op = Op::divide; break;
            default: return false;
            }
            // Left goes first so that the right operand ends on top of the stack; swapping them
            // would reverse subtraction and division.
            if (!add(binary.left.get()) || !add(binary.right.get()))
                return false;
            push(Step{op});
            return true;
        }
        case FormulaNode::NodeKind::prefix: {
            const auto &prefix = static_cast<const PrefixOperationNode &>(*node);
            if (prefix.op != TokenType::minus && prefix.op != TokenType::plus)
                return false;
            if (!add(prefix.operand.get()))
                return false;
            // A unary plus emits nothing, as its operand's value is already the result.
            if (prefix.op == TokenType::minus)
                push(Step{Op::negate});
            return true;
        }
        default: return false;
        }
    }

    bool fits() const { return m_maxDepth <= kMaxDepth; }
    std::size_t depth() const { return m_maxDepth; }
    // Moves the steps out, so it can be called only on an rvalue, as the last use of the compiler.
    std::vector<Step> steps() && { return std::move(m_steps); }

private:
    // A literal's value does not depend on the row: one evaluation tells it, and a literal that
    // fails (too large, not a number) is left to the general evaluation, which fails every row.
    bool addLiteral(const FormulaNode &node)
    {
        static const QStringList noIds;
        static const TableRow noRow;
        static const FormulaVariables noVariables;
        const FormulaResult value = node.evaluate(FormulaContext{noIds, noRow, noVariables});
        if (!value.ok() || !value.value().isReal())
            return false;
        push(Step{Op::constant, 0, value.value().asReal()});
        return true;
    }

    // COLUMN("id") as the built-in reads it: the first column of that id.
    bool addColumn(const FunctionCallNode &call)
    {
        // A call whose callee is a name runs the registry's entry of that name.
        if (!call.callee || call.callee->nodeKind() != FormulaNode::NodeKind::name)
            return false;
        // The entry's function decides, not the spelling of the name, so a name registered to some
        // other function is not taken for a column read.
        const FormulaRegistryEntry *entry =
            FormulaRegistry::instance().find(static_cast<const NameNode &>(*call.callee).name);
        if (!entry || !entry->function || !isColumnFunction(*entry->function) || call.arguments.size() != 1 ||
            !call.arguments[0] || call.arguments[0]->nodeKind() != FormulaNode::NodeKind::textLiteral)
            return false;
        const QString &id = static_cast<const TextLiteralNode &>(*call.arguments[0]).text;
        const qsizetype index = m_columnIds.indexOf(id);
        // The sign is tested before the cast, because -1 for an unknown id would become a huge
        // unsigned index.
        if (index < 0 || std::size_t(index) >= m_cellCount)
            return false;
        push(Step{Op::column, std::size_t(index)});
        return true;
    }

    void push(Step step)
    {
        // Operands add one stack entry, a negation works in place, and a binary operator turns two
        // entries into one. For a + b * c the depth runs 1, 2, 3, 2, 1, so the maximum is 3.
        switch (step.op) {
        case Op::column:
        case Op::constant: ++m_depth; break;
        case Op::negate: break;
        case Op::add:
        case Op::subtract:
        case Op::multiply:
        case Op::divide: --m_depth; break;
        }
        m_maxDepth = std::max(m_maxDepth, m_depth);
        m_steps.push_back(step);
    }

    const QStringList &m_columnIds;
    std::size_t m_cellCount;
    std::size_t m_visited = 0;
    std::size_t m_depth = 0;
    std::size_t m_maxDepth = 0;
    std::vector<Step> m_steps;
};

std::optional<ColumnArithmetic> ColumnArithmetic::compile(const ParsedFormula &formula, const QStringList &columnIds,
                                                          std::size_t cellCount)
{
    if (!formula.root)
        return std::nullopt;
    Compiler compiler(columnIds, cellCount);
    // The depth limit is checked once, after the whole tree has compiled.
    if (!compiler.add(formula.root.get()) || !compiler.fits())
        return std::nullopt;
    ColumnArithmetic arithmetic;
    arithmetic.m_depth = compiler.depth();
    arithmetic.m_steps = std::move(compiler).steps();
    return arithmetic;
}

// Computes rows `begin` to `begin + n - 1` into `out`. `n` must not exceed `kBlockRows`, the width
// of one stack entry, or neighbouring entries would overlap. When it returns false, `out` has not
// been written.
bool ColumnArithmetic::evaluateBlock(const RunTable &table, std::size_t begin, std::size_t n, double *out) const
{
    // The postfix steps over whole blocks: each stack entry holds the values of all n rows.
    thread_local std::vector<double> scratch;
    // The buffer belongs to the thread and keeps its capacity between calls, so later blocks
    // seldom allocate. Old contents do not matter, since each entry is filled before it is read.
    scratch.resize(m_depth * kBlockRows);
    double *stack = scratch.data();
    std::size_t depth = 0;
    const auto at = [stack](std::size_t entry) { return stack + entry * kBlockRows; };
    for (const Step &step : m_steps) {
        switch (step.op) {
        case Op::column: {
            // Compilation checked the index against a cell count, not against this table, so it is
            // checked again here.
            if (step.column >= table.columnCount())
                return false;
            const TableColumn &column = table.column(step.column);
            if (column.storage() != TableColumn::Storage::real)
                return false;
            double *to = at(depth++);
            for (std::size_t i = 0; i < n; ++i) {
                // A single row without a typed value rejects the whole block, not just that row.
                if (!column.hasTyped(begin + i))
                    return false;
                to[i] = column.realAt(begin + i);
            }
            break;
        }
        case Op::constant: std::fill_n(at(depth++), n, step.constant); break;
        case Op::negate: {
            double *a = at(depth - 1);
            for (std::size_t i = 0; i < n; ++i)
                a[i] = -a[i];
            break;
        }
        case Op::add:
        case Op::subtract:
        case Op::multiply:
        case Op::divide: {
            // Drops the right operand and writes the result over the left one. At depth 2, `a` is
            // entry 0, `b` is entry 1, and the result stays in entry 0.
            --depth;
            double *a = at(depth - 1);
            const double *b = at(depth);
            switch (step.op) {
            case Op::add:
                for (std::size_t i = 0; i < n; ++i)
                    a[i] = a[i] + b[i];
                break;
            case Op::subtract:
                for (std::size_t i = 0; i < n; ++i)
                    a[i] = a[i] - b[i];
                break;
            case Op::multiply:
                for (std::size_t i = 0; i < n; ++i)
                    a[i] = a[i] * b[i];
                break;
            // Only division can arrive here, as the outer case admits just the four operators.
            default:
                for (std::size_t i = 0; i < n; ++i)
                    a[i] = realQuotient(a[i], b[i]);
                break;
            }
            break;
        }
        }
    }
    // A compiled formula leaves exactly one entry, at the bottom of the stack.
    std::copy_n(at(0), n, out);
    return true;
}

} // namespace qv
