#pragma once

#include "core/formula/formula_context.h"
#include "core/formula/formula_result.h"
#include "core/formula/formula_state_map.h"
#include "core/formula/formula_token.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace qv {

struct FormulaRegistryEntry;

// A parse error: the offending range (inclusive offsets in code units, -1 where there is none) and
// the message the editor shows.
struct FormulaParseError {
    int start = -1;
    int end = -1;
    QString message;
    friend bool operator==(const FormulaParseError &, const FormulaParseError &) = default;
};

class FormulaNode;
using FormulaNodePtr = std::unique_ptr<FormulaNode>;
using FormulaArgs = std::vector<FormulaNodePtr>;

// A node of a parsed formula. Parse errors are stored in the nodes so the tree stays usable; the
// evaluation never looks at them.
class FormulaNode {
public:
    enum class NodeKind : std::uint8_t {
        name,
        textLiteral,
        numberLiteral,
        booleanLiteral,
        integerLiteral,
        binary,
        prefix,
        call
    };

    explicit FormulaNode(NodeKind kind) : m_kind(kind) { }
    virtual ~FormulaNode() = default;
    FormulaNode(const FormulaNode &) = delete;
    FormulaNode &operator=(const FormulaNode &) = delete;

    NodeKind nodeKind() const { return m_kind; }
    virtual FormulaResult evaluate(const FormulaContext &ctx) const = 0;

    std::optional<int> start;
    std::optional<int> end;
    std::optional<FormulaParseError> error;

private:
    NodeKind m_kind;
};

class NameNode final : public FormulaNode {
public:
    explicit NameNode(QString n) : FormulaNode(NodeKind::name), name(std::move(n)) { }
    FormulaResult evaluate(const FormulaContext &ctx) const override;
    QString name;
};

class TextLiteralNode final : public FormulaNode {
public:
    explicit TextLiteralNode(QString t)
        : FormulaNode(NodeKind::textLiteral), text(std::move(t)), m_value(FormulaValue::text(text))
    { }
    FormulaResult evaluate(const FormulaContext &ctx) const override;
    QString text; // as written between the quotes, backslashes kept
private:
    FormulaValue m_value;
};

class NumberLiteralNode final : public FormulaNode {
public:
    explicit NumberLiteralNode(QString t);
    FormulaResult evaluate(const FormulaContext &ctx) const override;
    QString text; // the number token, trailing white space included
private:
    std::optional<double> m_number;
};

class BooleanLiteralNode final : public FormulaNode {
public:
    explicit BooleanLiteralNode(QString t) : FormulaNode(NodeKind::booleanLiteral), text(std::move(t)) { }
    FormulaResult evaluate(const FormulaContext &ctx) const override;
    QString text; // "TRUE" or "FALSE"
};

// Never made by the parser: the date value editor builds these for the arguments of DATE.
class IntegerLiteralNode final : public FormulaNode {
public:
    explicit IntegerLiteralNode(QString t) : FormulaNode(NodeKind::integerLiteral), text(std::move(t)) { }
    FormulaResult evaluate(const FormulaContext &ctx) const override;
    QString text;
};

// A chain "a + b - c ..." is a spine of binary nodes down the left operands, as long as the chain:
// it is evaluated and freed in loops, never by recursion along the spine.
class BinaryOperationNode final : public FormulaNode {
public:
    BinaryOperationNode(FormulaNodePtr l, FormulaNodePtr r, TokenType op);
    ~BinaryOperationNode() override;
    FormulaResult evaluate(const FormulaContext &ctx) const override;
    FormulaNodePtr left;
    FormulaNodePtr right;
    TokenType op;
};

class PrefixOperationNode final : public FormulaNode {
public:
    PrefixOperationNode(TokenType o, FormulaNodePtr operand);
    FormulaResult evaluate(const FormulaContext &ctx) const override;
    TokenType op;
    FormulaNodePtr operand;
};

class FunctionCallNode final : public FormulaNode {
public:
    // Runs the call checks (callee a registered function name, argument count) and stores their
    // error, or else the error of the last argument that has one.
    FunctionCallNode(FormulaNodePtr callee, FormulaArgs arguments, int callEnd);
    FormulaResult evaluate(const FormulaContext &ctx) const override;

    FormulaNodePtr callee;
    FormulaArgs arguments;
    int callEnd = 0;
    // Belongs to this call site and lives as long as the tree.
    mutable FormulaStateMap stateMap;

private:
    // The registry never drops an entry, so it is resolved once and kept.
    mutable const FormulaRegistryEntry *m_entry = nullptr;
};

// A call of COLUMN (or VAR when `isVariable`) with the id as its one text argument.
std::unique_ptr<FunctionCallNode> makeReferenceCall(const QString &id, bool isVariable);

// Applies a binary operator to two evaluated values (integer, real, text and list rules).
FormulaResult applyBinaryOperator(TokenType op, const FormulaValue &left, const FormulaValue &right);

} // namespace qv
