/*
 * Evaluates a parsed formula by asking each node for its value. Literals give what they hold,
 * operators combine their evaluated operands through `applyBinaryOperator`, and a call hands its
 * unevaluated arguments to the registered function. `QV_TRY` lets a step go on only with a value,
 * so the first failure becomes the result. Parse problems found while a call node is built go into
 * its `error` and do not stop evaluation.
 */
#include "core/formula/formula_node.h"

#include "core/formula/formula_registry.h"
#include "core/formula/functions/function_support.h"
#include "core/formula/real_arithmetic.h"

#include <cmath>
#include <limits>

namespace qv {

namespace {

QString kindName(const FormulaValue &v)
{
    switch (v.kind()) {
    case FormulaValue::Kind::empty: return QStringLiteral("empty");
    case FormulaValue::Kind::real: return QStringLiteral("number");
    case FormulaValue::Kind::integer: return QStringLiteral("integer");
    case FormulaValue::Kind::text: return QStringLiteral("text");
    case FormulaValue::Kind::boolean: return QStringLiteral("boolean");
    case FormulaValue::Kind::dateTime: return QStringLiteral("date");
    case FormulaValue::Kind::list: return QStringLiteral("list");
    case FormulaValue::Kind::map: return QStringLiteral("map");
    }
    return {};
}

QString operatorText(TokenType op)
{
    switch (op) {
    case TokenType::plus: return QStringLiteral("+");
    case TokenType::minus: return QStringLiteral("-");
    case TokenType::asterisk: return QStringLiteral("*");
    case TokenType::slash: return QStringLiteral("/");
    default: return QStringLiteral("?");
    }
}

FormulaFailure operandMismatch(TokenType op, const FormulaValue &l, const FormulaValue &r)
{
    return typeMismatch(QStringLiteral("cannot apply %1 to %2 and %3").arg(operatorText(op), kindName(l), kindName(r)));
}

// Signed overflow is undefined in C++, so the three helpers compute in unsigned arithmetic, which
// wraps: 9223372036854775807 + 1 gives -9223372036854775808.
std::int64_t wrappingAdd(std::int64_t a, std::int64_t b)
{
    return std::int64_t(std::uint64_t(a) + std::uint64_t(b));
}
std::int64_t wrappingSub(std::int64_t a, std::int64_t b)
{
    return std::int64_t(std::uint64_t(a) - std::uint64_t(b));
}
std::int64_t wrappingMul(std::int64_t a, std::int64_t b)
{
    return std::int64_t(std::uint64_t(a) * std::uint64_t(b));
}

} // namespace

FormulaResult NameNode::evaluate(const FormulaContext &) const
{
    // A name on its own is just its spelling as text; it is looked up only as the callee of a
    // call.
    return FormulaValue::text(name);
}

FormulaResult TextLiteralNode::evaluate(const FormulaContext &) const
{
    // The value was built by the constructor, so a later change to `text` would not show here.
    return m_value;
}

// The text is read once, here. `m_number` is initialised from the member `text`, as `t` has been
// moved from, which relies on `text` being declared first.
NumberLiteralNode::NumberLiteralNode(QString t)
    : FormulaNode(NodeKind::numberLiteral), text(std::move(t)), m_number(readDecimalNumber(text))
{ }

FormulaResult NumberLiteralNode::evaluate(const FormulaContext &) const
{
    if (!m_number)
        return typeMismatch(QStringLiteral("\"%1\" is not a number").arg(text));
    // A literal beyond the range of a double reads as infinite and is refused. The message quotes
    // at most 40 characters of it.
    if (!std::isfinite(*m_number))
        return rangeFailure(QStringLiteral("the number %1 is too large").arg(text.left(40)));
    return FormulaValue::real(*m_number);
}

FormulaResult BooleanLiteralNode::evaluate(const FormulaContext &) const
{
    return FormulaValue::boolean(text == QLatin1String("TRUE"));
}

FormulaResult IntegerLiteralNode::evaluate(const FormulaContext &) const
{
    bool ok = false;
    // The fixed base 10 keeps a leading zero from meaning octal: "010" is 10. A number beyond 64
    // bits also clears `ok` and fails.
    const qlonglong v = text.toLongLong(&ok, 10);
    if (!ok)
        return typeMismatch(QStringLiteral("\"%1\" is not a whole number").arg(text));
    return FormulaValue::integer(v);
}

BinaryOperationNode::BinaryOperationNode(FormulaNodePtr l, FormulaNodePtr r, TokenType o)
    : FormulaNode(NodeKind::binary), left(std::move(l)), right(std::move(r)), op(o)
{ }

// Default destruction would recurse once per operator, and a long chain could exhaust the stack.
// For a + b + c the loop takes the node a + b, moves a out of it and frees it with an empty left
// side, then stops at a.
BinaryOperationNode::~BinaryOperationNode()
{
    // Each node of the spine is freed once its own left operand has been taken from it.
    FormulaNodePtr next = std::move(left);
    while (next && next->nodeKind() == NodeKind::binary) {
        FormulaNodePtr below = std::move(static_cast<BinaryOperationNode &>(*next).left);
        next = std::move(below);
    }
}

FormulaResult applyBinaryOperator(TokenType op, const FormulaValue &l, const FormulaValue &r)
{
    // After this check the `default` in the switch below can only mean division.
    if (op != TokenType::plus && op != TokenType::minus && op != TokenType::asterisk && op != TokenType::slash)
        return formulaError(QStringLiteral("unknown operator"));

    if (l.isNumeric() && r.isNumeric()) {
        // Two integers stay an integer for +, - and *; one real operand makes the result real.
        const bool ints = l.isInteger() && r.isInteger();
        switch (op) {
        case TokenType::plus:
            return ints ? FormulaValue::integer(wrappingAdd(l.asInteger(), r.asInteger()))
                        : FormulaValue::real(l.numericValue() + r.numericValue());
        case TokenType::minus:
            return ints ? FormulaValue::integer(wrappingSub(l.asInteger(), r.asInteger()))
                        : FormulaValue::real(l.numericValue() - r.numericValue());
        case TokenType::asterisk:
            return ints ? FormulaValue::integer(wrappingMul(l.asInteger(), r.asInteger()))
                        : FormulaValue::real(l.numericValue() * r.numericValue());
        // Division gives a real even for two integers; a zero divisor is left to `realQuotient`.
        default: return FormulaValue::real(realQuotient(l.numericValue(), r.numericValue()));
        }
    }
    if (op == TokenType::plus && l.isText() && r.isText()) {
        // Checked before joining, so an oversized text is never built. A result of exactly the
        // limit is allowed.
        if (l.asText().size() + r.asText().size() > kMaxTextLength)
            return textTooLong();
        return FormulaValue::text(l.asText() + r.asText());
    }
    if (op == TokenType::plus && l.isList() && r.isList()) {
        FormulaList items;
        items.reserve(l.asList().size() + r.asList().size());
        items.insert(items.end(), l.asList().begin(), l.asList().end());
        items.insert(items.end(), r.asList().begin(), r.asList().end());
        return FormulaValue::list(std::move(items));
    }
    // The text has to be on the left and the count an integer: "ab" times 3 is "ababab", while the
    // reverse order ends as a mismatch.
    if (op == TokenType::asterisk && l.isText() && r.isInteger()) {
        const std::int64_t n = r.asInteger();
        // Also keeps an empty text from making the divisor in the next check zero.
        if (n <= 0 || l.asText().isEmpty())
            return FormulaValue::text(QString());
        // Dividing the limit avoids a product that could overflow. Were the limit 10, a text of 3
        // could repeat 10 / 3 = 3 times, and a count of 4 would be refused.
        if (n > kMaxTextLength / l.asText().size())
            return textTooLong();
        return FormulaValue::text(l.asText().repeated(qsizetype(n)));
    }
    return operandMismatch(op, l, r);
}

FormulaResult BinaryOperationNode::evaluate(const FormulaContext &ctx) const
{
    // With no chain on the left the two operands are evaluated directly, without building a
    // vector.
    if (left->nodeKind() != NodeKind::binary) {
        QV_TRY(const FormulaValue l, left->evaluate(ctx));
        QV_TRY(const FormulaValue r, right->evaluate(ctx));
        return applyBinaryOperator(op, l, r);
    }
    // Left to right as the recursion would go: the innermost left operand, then each right operand
    // up the spine.
    std::vector<const BinaryOperationNode *> spine{this};
    while (spine.back()->left->nodeKind() == NodeKind::binary)
        spine.push_back(static_cast<const BinaryOperationNode *>(spine.back()->left.get()));
    QV_TRY(FormulaValue value, spine.back()->left->evaluate(ctx));
    // Walks from the innermost node back to this one. For 10 - 2 - 3 the value starts at 10,
    // becomes 8, then 5. Each right operand is evaluated just before its operator is applied, so
    // calls that carry state run in source order.
    for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
        QV_TRY(const FormulaValue r, (*it)->right->evaluate(ctx));
        QV_TRY(value, applyBinaryOperator((*it)->op, value, r));
    }
    return value;
}

PrefixOperationNode::PrefixOperationNode(TokenType o, FormulaNodePtr x)
    : FormulaNode(NodeKind::prefix), op(o), operand(std::move(x))
{ }

FormulaResult PrefixOperationNode::evaluate(const FormulaContext &ctx) const
{
    QV_TRY(const FormulaValue v, operand->evaluate(ctx));
    // Only a real passes; an integer value is refused like any other kind.
    if (!v.isReal())
        return typeMismatch(QStringLiteral("%1 needs a number, got %2").arg(operatorText(op), kindName(v)));
    if (op == TokenType::minus)
        return FormulaValue::real(-v.asReal());
    if (op == TokenType::plus)
        return v;
    return generalFailure(QStringLiteral("invalid prefix token"));
}

FunctionCallNode::FunctionCallNode(FormulaNodePtr c, FormulaArgs a, int end)
    : FormulaNode(NodeKind::call), callee(std::move(c)), arguments(std::move(a)), callEnd(end)
{
    // Read from the member, since `c` has been moved from. Nodes without offsets, as in
    // `makeReferenceCall`, count as 0.
    const int calleeStart = callee && callee->start ? *callee->start : 0;
    const int calleeEnd = callee && callee->end ? *callee->end : 0;
    if (!callee || callee->nodeKind() != NodeKind::name) {
        error = FormulaParseError{calleeStart, calleeEnd, QStringLiteral("invalid function")};
        return;
    }
    const QString &name = static_cast<const NameNode &>(*callee).name;
    const FormulaRegistryEntry *entry = FormulaRegistry::instance().find(name);
    if (!entry) {
        error = FormulaParseError{calleeStart, calleeEnd, QStringLiteral("unknown function ") + name};
        return;
    }
    // Set before the count checks: a call with a wrong count records the error but stays resolved.
    m_entry = entry;
    const int n = int(arguments.size());
    const FormulaFunction &f = *entry->function;
    // The range runs from the callee to the end of the call, marking the whole call rather than
    // just the name.
    auto countError = [&](int expected) {
        return FormulaParseError{
            calleeStart, callEnd,
            QStringLiteral("wrong number of arguments to %1, expected %2 arguments but got %3 arguments")
                .arg(name)
                .arg(expected)
                .arg(n)};
    };
    if (f.minArgs && n < *f.minArgs) {
        error = countError(*f.minArgs);
        return;
    }
    if (f.maxArgs && n > *f.maxArgs) {
        error = countError(*f.maxArgs);
        return;
    }
    // Reached only when the call itself passed its checks, so its own error wins over those of its
    // arguments.
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
        if ((*it)->error) {
            error = (*it)->error;
            return;
        }
    }
}

FormulaResult FunctionCallNode::evaluate(const FormulaContext &ctx) const
{
    const FormulaRegistryEntry *entry = m_entry;
    // The constructor found no function. The lookup is repeated, so one registered since then is
    // picked up.
    if (!entry) {
        QString name;
        if (callee->nodeKind() == NodeKind::name) {
            name = static_cast<const NameNode &>(*callee).name;
        } else {
            // A callee that is not a plain name is evaluated and must give the function's name as
            // text.
            QV_TRY(const FormulaValue c, callee->evaluate(ctx));
            if (!c.isText())
                return typeMismatch(QStringLiteral("%1 is not a function name").arg(plainText(c)));
            name = c.asText();
        }
        entry = FormulaRegistry::instance().find(name);
        if (!entry)
            return generalFailure(QStringLiteral("unknown function ") + name);
        // Only a fixed name may be remembered; a computed one can differ at the next evaluation.
        if (callee->nodeKind() == NodeKind::name)
            m_entry = entry;
    }
    return entry->function->value(arguments, ctx, stateMap);
}

// The call goes through the usual constructor checks, so COLUMN and VAR must already be
// registered, or the new node carries an unknown-function error.
std::unique_ptr<FunctionCallNode> makeReferenceCall(const QString &id, bool isVariable)
{
    FormulaArgs args;
    args.push_back(std::make_unique<TextLiteralNode>(id));
    return std::make_unique<FunctionCallNode>(
        std::make_unique<NameNode>(isVariable ? QStringLiteral("VAR") : QStringLiteral("COLUMN")), std::move(args), 0);
}

} // namespace qv
