/*
 * Decides whether a formula's rows depend on one another by searching its tree for calls to
 * functions that keep state. The search goes through operands and arguments and stops at the first
 * hit. Where it cannot tell, it answers true, which costs only the freedom to reorder rows.
 */
#include "core/formula/formula_row_state.h"

#include "core/formula/parsed_formula.h"

#include <QString>

#include <array>

namespace qv {

namespace {

// Ignores letter case and surrounding spaces, so " rand " matches too. A new function that keeps
// state must be added to this list, or its formulas count as free of state.
bool isStatefulName(const QString &name)
{
    static const std::array<QString, 6> names{QStringLiteral("SEQUENCE"), QStringLiteral("SEQPICK"),
                                              QStringLiteral("RAND"),     QStringLiteral("RANDBETWEEN"),
                                              QStringLiteral("RANDPICK"), QStringLiteral("FAKER")};
    for (const QString &n : names)
        if (name.trimmed().compare(n, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// For 1+RAND()+2 the loop checks the right operand 2, steps left to 1+RAND() and finds the call on
// its right. A missing node keeps no state.
bool keepsState(const FormulaNode *node)
{
    if (!node)
        return false;
    switch (node->nodeKind()) {
    case FormulaNode::NodeKind::binary: {
        // Chains are spines down the left operands, as long as the chain: walked in a loop.
        while (node->nodeKind() == FormulaNode::NodeKind::binary) {
            const auto *binary = static_cast<const BinaryOperationNode *>(node);
            if (keepsState(binary->right.get()))
                return true;
            node = binary->left.get();
            if (!node)
                return false;
        }
        return keepsState(node);
    }
    case FormulaNode::NodeKind::prefix:
        return keepsState(static_cast<const PrefixOperationNode *>(node)->operand.get());
    case FormulaNode::NodeKind::call: {
        const auto *call = static_cast<const FunctionCallNode *>(node);
        // A callee that is not a plain name is not known: it counts as keeping state.
        if (!call->callee || call->callee->nodeKind() != FormulaNode::NodeKind::name
            || isStatefulName(static_cast<const NameNode *>(call->callee.get())->name))
            return true;
        for (const FormulaNodePtr &argument : call->arguments)
            if (keepsState(argument.get()))
                return true;
        return false;
    }
    case FormulaNode::NodeKind::name:
    case FormulaNode::NodeKind::textLiteral:
    case FormulaNode::NodeKind::numberLiteral:
    case FormulaNode::NodeKind::booleanLiteral:
    case FormulaNode::NodeKind::integerLiteral: return false;
    }
    // Reached only by a node kind the switch does not name, which counts as keeping state.
    return true;
}

} // namespace

bool keepsStateBetweenRows(const ParsedFormula &formula)
{
    return keepsState(formula.root.get());
}

} // namespace qv
