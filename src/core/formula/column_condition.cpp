#include "core/formula/column_condition.h"

#include "core/formula/formula_registry.h"
#include "core/formula/functions/function_groups.h"
#include "core/formula/parsed_formula.h"

#include <algorithm>

namespace qv {

namespace {

// Larger trees are left to the general evaluation; this also bounds the compiler's recursion.
constexpr std::size_t kMaxNodes = 256;

// The built-in that a call runs, when its callee is a name (the evaluator runs the registry's entry
// of that name).
std::optional<ConditionFunction> calledFunction(const FunctionCallNode &call)
{
    if (!call.callee || call.callee->nodeKind() != FormulaNode::NodeKind::name)
        return std::nullopt;
    const FormulaRegistryEntry *entry =
        FormulaRegistry::instance().find(static_cast<const NameNode &>(*call.callee).name);
    if (!entry || !entry->function)
        return std::nullopt;
    return conditionFunctionOf(*entry->function);
}

const FunctionCallNode *asCall(const FormulaNode *node)
{
    return node && node->nodeKind() == FormulaNode::NodeKind::call ? static_cast<const FunctionCallNode *>(node)
                                                                    : nullptr;
}

} // namespace

class ColumnCondition::Compiler {
public:
    Compiler(const QStringList &columnIds, std::size_t cellCount, const FormulaVariables &variables)
        : m_columnIds(columnIds), m_cellCount(cellCount), m_variables(variables)
    {
    }

    // Appends the steps of `node`, which must give a boolean; false when it does not compile.
    bool add(const FormulaNode *node)
    {
        if (++m_visited > kMaxNodes)
            return false;
        const FunctionCallNode *call = asCall(node);
        if (!call)
            return false;
        const std::optional<ConditionFunction> function = calledFunction(*call);
        if (!function)
            return false;
        // The evaluator runs a call with a wrong number of arguments as it stands; such a call is
        // left to it.
        const std::size_t n = call->arguments.size();
        for (const FormulaNodePtr &argument : call->arguments)
            if (!argument)
                return false;
        switch (*function) {
        case ConditionFunction::eq: return n == 2 && addComparison(Op::eq, *call);
        case ConditionFunction::gt: return n == 2 && addComparison(Op::gt, *call);
        case ConditionFunction::lt: return n == 2 && addComparison(Op::lt, *call);
        case ConditionFunction::gte: return n == 2 && addComparison(Op::gte, *call);
        case ConditionFunction::lte: return n == 2 && addComparison(Op::lte, *call);
        case ConditionFunction::not_:
            if (n != 1 || !add(call->arguments[0].get()))
                return false;
            push(Step{Op::not_});
            return true;
        case ConditionFunction::and_:
        case ConditionFunction::or_: {
            if (n == 0 || n > kMaxDepth)
                return false;
            for (const FormulaNodePtr &argument : call->arguments)
                if (!add(argument.get()))
                    return false;
            Step step{*function == ConditionFunction::and_ ? Op::and_ : Op::or_};
            step.count = std::uint32_t(n);
            push(step);
            return true;
        }
        case ConditionFunction::var: return false;
        }
        return false;
    }

    bool fits() const { return m_maxDepth <= kMaxDepth; }
    std::vector<Step> steps() && { return std::move(m_steps); }

private:
    // COLUMN("id") compared with a constant number, in that order.
    bool addComparison(Op op, const FunctionCallNode &call)
    {
        Step step{op};
        if (!column(*call.arguments[0], step.column))
            return false;
        const std::optional<FormulaValue> value = constant(*call.arguments[1]);
        if (!value)
            return false;
        step.integerConstant = value->isInteger();
        step.integer = step.integerConstant ? value->asInteger() : 0;
        step.real = value->numericValue();
        push(step);
        return true;
    }

    // COLUMN("id") as the built-in reads it: the first column of that id.
    bool column(const FormulaNode &node, std::size_t &index) const
    {
        const FunctionCallNode *call = asCall(&node);
        if (!call || !call->callee || call->callee->nodeKind() != FormulaNode::NodeKind::name)
            return false;
        const FormulaRegistryEntry *entry =
            FormulaRegistry::instance().find(static_cast<const NameNode &>(*call->callee).name);
        if (!entry || !entry->function || !isColumnFunction(*entry->function) || call->arguments.size() != 1 ||
            !call->arguments[0] || call->arguments[0]->nodeKind() != FormulaNode::NodeKind::textLiteral)
            return false;
        const qsizetype found = m_columnIds.indexOf(static_cast<const TextLiteralNode &>(*call->arguments[0]).text);
        if (found < 0 || std::size_t(found) >= m_cellCount)
            return false;
        index = std::size_t(found);
        return true;
    }

    // The value of an operand that does not depend on the row: a number literal, one with signs, or
    // VAR("name") of a given variable. One evaluation tells it; anything but a number (a failure, a
    // text, no value) is left to the general evaluation.
    std::optional<FormulaValue> constant(const FormulaNode &node)
    {
        if (!isConstant(node))
            return std::nullopt;
        static const QStringList noIds;
        static const TableRow noRow;
        const FormulaResult value = node.evaluate(FormulaContext{noIds, noRow, m_variables});
        if (!value.ok() || !value.value().isNumeric())
            return std::nullopt;
        return value.value();
    }

    bool isConstant(const FormulaNode &node)
    {
        if (++m_visited > kMaxNodes)
            return false;
        switch (node.nodeKind()) {
        case FormulaNode::NodeKind::numberLiteral:
        case FormulaNode::NodeKind::integerLiteral: return true;
        case FormulaNode::NodeKind::prefix: {
            const auto &prefix = static_cast<const PrefixOperationNode &>(node);
            return (prefix.op == TokenType::minus || prefix.op == TokenType::plus) && prefix.operand &&
                isConstant(*prefix.operand);
        }
        case FormulaNode::NodeKind::call: {
            const auto &call = static_cast<const FunctionCallNode &>(node);
            return calledFunction(call) == ConditionFunction::var && call.arguments.size() == 1 &&
                call.arguments[0] && call.arguments[0]->nodeKind() == FormulaNode::NodeKind::textLiteral;
        }
        default: return false;
        }
    }

    void push(const Step &step)
    {
        switch (step.op) {
        case Op::eq:
        case Op::gt:
        case Op::lt:
        case Op::gte:
        case Op::lte: ++m_depth; break;
        case Op::not_: break;
        case Op::and_:
        case Op::or_: m_depth -= step.count - 1; break;
        }
        m_maxDepth = std::max(m_maxDepth, m_depth);
        m_steps.push_back(step);
    }

    const QStringList &m_columnIds;
    std::size_t m_cellCount;
    const FormulaVariables &m_variables;
    std::size_t m_visited = 0;
    std::size_t m_depth = 0;
    std::size_t m_maxDepth = 0;
    std::vector<Step> m_steps;
};

std::optional<ColumnCondition> ColumnCondition::compile(const ParsedFormula &formula, const QStringList &columnIds,
                                                        std::size_t cellCount, const FormulaVariables &variables)
{
    if (!formula.root)
        return std::nullopt;
    Compiler compiler(columnIds, cellCount, variables);
    if (!compiler.add(formula.root.get()) || !compiler.fits())
        return std::nullopt;
    ColumnCondition condition;
    condition.m_steps = std::move(compiler).steps();
    return condition;
}

} // namespace qv
