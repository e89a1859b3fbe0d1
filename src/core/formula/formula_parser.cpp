/*
 * Turns formula text into a tree of nodes by precedence climbing. parseExpression takes a token,
 * lets the prefix parselet registered for its type build the first node, then hands that node to
 * infix parselets for as long as the next operator binds tightly enough; the parselets call back
 * into the parser for operands and arguments. Tokens pass through a small look-ahead queue. Errors
 * are either stored on a node, which keeps the tree, or thrown, and parseFormula gathers both
 * kinds into one ParsedFormula.
 */
#include "core/formula/formula_parser.h"

#include "core/formula/formula_registry.h"
#include "core/formula/parsed_formula.h"

namespace qv {

namespace {

// Shared by text that ends too early, a token that cannot start an expression, and text left over
// after a complete one.
const QString kInvalidExpression = QStringLiteral("invalid expression");

// A name on its own is an error, so the node gets one at once: a registered SUM without
// parentheses reads "Expected function SUM() to be called". When a parenthesis follows,
// CallParselet takes the node as callee and does not copy this error to the call node.
class NameParselet final : public PrefixParselet {
public:
    FormulaNodePtr parse(FormulaParser &, const FormulaToken &token) override
    {
        auto node = std::make_unique<NameNode>(token.text);
        node->start = token.start;
        node->end = token.end;
        const QString message = FormulaRegistry::instance().find(token.text)
            ? QStringLiteral("Expected function %1() to be called").arg(token.text)
            : QStringLiteral("unknown function ") + token.text;
        node->error = FormulaParseError{token.start, token.end, message};
        return node;
    }
};

class TextParselet final : public PrefixParselet {
public:
    FormulaNodePtr parse(FormulaParser &, const FormulaToken &token) override
    {
        auto node = std::make_unique<TextLiteralNode>(token.text);
        node->start = token.start;
        node->end = token.end;
        return node;
    }
};

// The number is handed to the node as written; no conversion or range check happens here.
class NumberParselet final : public PrefixParselet {
public:
    FormulaNodePtr parse(FormulaParser &, const FormulaToken &token) override
    {
        auto node = std::make_unique<NumberLiteralNode>(token.text);
        node->start = token.start;
        node->end = token.end;
        return node;
    }
};

class BooleanParselet final : public PrefixParselet {
public:
    // Boolean literals carry no offsets.
    FormulaNodePtr parse(FormulaParser &, const FormulaToken &token) override
    {
        return std::make_unique<BooleanLiteralNode>(token.text);
    }
};

// Adds no node for the parentheses: it returns the inner node with its span widened. In "(1+2)"
// the sum first spans offsets 1 to 3 and then 0 to 4.
class GroupParselet final : public PrefixParselet {
public:
    FormulaNodePtr parse(FormulaParser &parser, const FormulaToken &token) override
    {
        const FormulaParser::NestingGuard nesting(parser, token);
        FormulaNodePtr inner = parser.parseExpression(0);
        // Only a missing ")" is caught and stored here. An error thrown while parsing the inside
        // passes on to the enclosing call or to parseFormula.
        try {
            const FormulaToken close = parser.expectRightParen();
            inner->start = token.start;
            inner->end = close.end;
        } catch (const FormulaParseError &e) {
            inner->error = e;
        }
        return inner;
    }
};

// Rewrites a reference character as the call VAR("id") or COLUMN("id"), with both offsets taken
// from the character's own token.
class ReferenceParselet final : public PrefixParselet {
public:
    FormulaNodePtr parse(FormulaParser &, const FormulaToken &token) override
    {
        // An empty token must not be indexed; the null character stands in for its first one.
        const QChar c = token.text.isEmpty() ? QChar() : token.text[0];
        if (referenceMap) {
            const auto it = referenceMap->constFind(c.unicode());
            if (it != referenceMap->cend()) {
                FormulaArgs args;
                args.push_back(std::make_unique<TextLiteralNode>(it->id));
                auto node = std::make_unique<FunctionCallNode>(
                    std::make_unique<NameNode>(it->isVariable ? QStringLiteral("VAR") : QStringLiteral("COLUMN")),
                    std::move(args), token.end);
                node->start = token.start;
                node->end = token.end;
                return node;
            }
        }
        // Without a map or a matching entry the result is still a call node, with an empty name
        // and a stored error, so parsing can go on after it.
        auto node = std::make_unique<FunctionCallNode>(std::make_unique<NameNode>(QString()), FormulaArgs{}, token.end);
        node->error = FormulaParseError{token.start, token.end, QStringLiteral("unknown column/variable")};
        return node;
    }
};

// The operand is parsed at the operator's own precedence, so it takes in a call but stops before a
// binary operator: "-F(1)*2" becomes (-F(1))*2.
class PrefixOperatorParselet final : public PrefixParselet {
public:
    explicit PrefixOperatorParselet(int precedence) : m_precedence(precedence) { }
    FormulaNodePtr parse(FormulaParser &parser, const FormulaToken &token) override
    {
        const FormulaParser::NestingGuard nesting(parser, token);
        FormulaNodePtr operand = parser.parseExpression(m_precedence);
        auto node = std::make_unique<PrefixOperationNode>(token.type, std::move(operand));
        // The operand's parse error stays visible at the operator.
        node->error = node->operand->error;
        return node;
    }

private:
    int m_precedence;
};

// Needs no nesting guard: the right side returns at the next operator of equal or lower
// precedence, so only a tighter operator can deepen it.
class BinaryOperatorParselet final : public InfixParselet {
public:
    explicit BinaryOperatorParselet(int precedence) : m_precedence(precedence) { }
    int precedence() const override { return m_precedence; }
    FormulaNodePtr parse(FormulaParser &parser, FormulaNodePtr left, const FormulaToken &token) override
    {
        // Parsing the right side at the operator's own precedence makes equal operators associate left.
        FormulaNodePtr right = parser.parseExpression(m_precedence);
        auto node = std::make_unique<BinaryOperationNode>(std::move(left), std::move(right), token.type);
        // The span comes straight from the outer operands, so offsets missing there, as on a
        // boolean literal, are missing here too.
        node->start = node->left->start;
        node->end = node->right->end;
        // When both sides failed, the left error wins because it comes first in the text.
        node->error = node->left->error ? node->left->error : node->right->error;
        return node;
    }

private:
    int m_precedence;
};

// A "(" after a complete expression makes a call. The callee may be any node, not just a name, and
// calls chain, as in F(1)(2).
class CallParselet final : public InfixParselet {
public:
    int precedence() const override { return 8; }
    FormulaNodePtr parse(FormulaParser &parser, FormulaNodePtr callee, const FormulaToken &token) override
    {
        const FormulaParser::NestingGuard nesting(parser, token);
        FormulaArgs args;
        int callEnd = 0;
        // A parse error in an argument ends the call but keeps the arguments read so far. In
        // "F(1,)" the ")" cannot start an expression, so the result is a call with one argument
        // and that error. FormulaNestingError is an unrelated type and passes through.
        try {
            if (parser.matchToken(TokenType::rightParen)) {
                callEnd = token.end + 1;
            } else {
                for (;;) {
                    args.push_back(parser.parseExpression(0));
                    if (parser.matchToken(TokenType::comma))
                        continue;
                    callEnd = parser.expectRightParen().end;
                    break;
                }
            }
        } catch (const FormulaParseError &e) {
            auto node = std::make_unique<FunctionCallNode>(std::move(callee), std::move(args), e.end);
            node->error = e;
            return node;
        }
        // Must be read before callee is moved into the node, which leaves the pointer null.
        const std::optional<int> start = callee->start;
        auto node = std::make_unique<FunctionCallNode>(std::move(callee), std::move(args), callEnd);
        node->start = start;
        node->end = callEnd;
        return node;
    }
};

} // namespace

// These registrations are the grammar. A type with no infix entry, such as comma, ")" or eof, ends
// an expression; plus, minus and "(" have both a prefix and an infix role.
FormulaParser::FormulaParser(FormulaLexer lexer) : m_lexer(std::move(lexer))
{
    registerPrefix(TokenType::name, std::make_unique<NameParselet>());
    registerPrefix(TokenType::text, std::make_unique<TextParselet>());
    registerPrefix(TokenType::number, std::make_unique<NumberParselet>());
    registerPrefix(TokenType::boolean, std::make_unique<BooleanParselet>());
    registerPrefix(TokenType::leftParen, std::make_unique<GroupParselet>());
    registerInfix(TokenType::leftParen, std::make_unique<CallParselet>());
    registerPrefix(TokenType::replacer, std::make_unique<ReferenceParselet>());
    registerPrefixOperator(TokenType::plus);
    registerPrefixOperator(TokenType::minus);
    registerInfixOperator(TokenType::plus, 3);
    registerInfixOperator(TokenType::minus, 3);
    registerInfixOperator(TokenType::asterisk, 4);
    registerInfixOperator(TokenType::slash, 4);
}

FormulaParser::~FormulaParser() = default;

// 6 lies above the 4 of * and / and below the 8 of a call.
void FormulaParser::registerPrefixOperator(TokenType type)
{
    registerPrefix(type, std::make_unique<PrefixOperatorParselet>(6));
}

void FormulaParser::registerInfixOperator(TokenType type, int precedence)
{
    registerInfix(type, std::make_unique<BinaryOperatorParselet>(precedence));
}

// The table holds a plain pointer and the vector owns the object, so the pointer is taken before
// the move. Registering a type again redirects the slot, while the earlier parselet lives on until
// the parser is destroyed. The tables have one slot for each TokenType value, so a new type needs
// larger arrays.
void FormulaParser::registerPrefix(TokenType type, std::unique_ptr<PrefixParselet> parselet)
{
    m_prefix[size_t(type)] = parselet.get();
    m_ownedPrefix.push_back(std::move(parselet));
}

void FormulaParser::registerInfix(TokenType type, std::unique_ptr<InfixParselet> parselet)
{
    m_infix[size_t(type)] = parselet.get();
    m_ownedInfix.push_back(std::move(parselet));
}

// Keeps two tokens queued, so the lexer runs ahead of the parser and is asked for more tokens even
// after eof. The result is a copy and outlives a later consumeToken.
FormulaToken FormulaParser::peekToken()
{
    while (m_lookAhead.size() < 2) {
        m_lexer.advance();
        m_lookAhead.push_back(m_lexer.nextFormulaToken());
    }
    return m_lookAhead.front();
}

FormulaToken FormulaParser::consumeToken()
{
    peekToken();
    FormulaToken t = std::move(m_lookAhead.front());
    m_lookAhead.pop_front();
    return t;
}

// Consumes only on a match, so a caller can test for one type and then try another.
bool FormulaParser::matchToken(TokenType type)
{
    if (peekToken().type != type)
        return false;
    consumeToken();
    return true;
}

FormulaToken FormulaParser::expectRightParen()
{
    const FormulaToken next = peekToken();
    if (next.type == TokenType::rightParen)
        return consumeToken();
    throw FormulaParseError{next.start, next.end, QStringLiteral("missing )")};
}

// For "1+2*3" the call with 0 reads 1, sees + (3 > 0) and parses the right side with 3; there * (4
// > 3) takes 2 and 3 first, giving 1+(2*3). For "1-2-3" the right side stops at the second minus,
// since 3 is not above 3, giving (1-2)-3.
FormulaNodePtr FormulaParser::parseExpression(int minPrecedence)
{
    const FormulaToken token = consumeToken();
    // Stored, not thrown, so "1+" still yields a tree; the binary node copies the error up from
    // its right side.
    if (token.type == TokenType::eof) {
        auto node = std::make_unique<NameNode>(QString());
        node->error = FormulaParseError{token.start - 1, token.end - 1, kInvalidExpression};
        return node;
    }
    PrefixParselet *prefix = m_prefix[size_t(token.type)];
    if (!prefix)
        throw FormulaParseError{token.start, token.end, kInvalidExpression};

    // Set before each use because the parselets are created in the constructor, before
    // setReferenceMap can be called.
    prefix->referenceMap = m_references;
    FormulaNodePtr node = prefix->parse(*this, token);
    // A chain of binary operators is built here, in this loop, so it costs no recursion however
    // long it is; only the parselets that nest (groups, calls, prefix operators) count as depth.
    for (;;) {
        const FormulaToken next = peekToken();
        InfixParselet *infix = m_infix[size_t(next.type)];
        // 0 stands for "no operator here", so even the loosest caller, which passes 0, returns.
        const int q = infix ? infix->precedence() : 0;
        if (minPrecedence >= q)
            return node;
        const FormulaToken op = consumeToken();
        node = infix->parse(*this, std::move(node), op);
    }
}

FormulaParser::NestingGuard::NestingGuard(FormulaParser &parser, const FormulaToken &at) : m_parser(parser)
{
    // A constructor that throws gets no destructor call, so the count has to be taken back by hand
    // before the throw.
    if (++m_parser.m_nesting > kMaxNesting) {
        --m_parser.m_nesting;
        throw FormulaNestingError{
            {at.start, at.end, QStringLiteral("formula nested more than %1 levels deep").arg(kMaxNesting)}};
    }
}

FormulaParser::NestingGuard::~NestingGuard()
{
    --m_parser.m_nesting;
}

// A stored error leaves the tree in place, while a thrown one drops it, so a result can hold both
// a root and an error.
ParsedFormula parseFormula(const QString &expression, const ReferenceMap *references)
{
    ParsedFormula out;
    FormulaParser parser{FormulaLexer(expression)};
    parser.setReferenceMap(references);
    try {
        out.root = parser.parseExpression(0);
        out.error = out.root->error;
        if (!out.error) {
            // Leftover text counts only when nothing failed earlier: "1 2" parses as 1 and then
            // reports the span of 2.
            const FormulaToken rest = parser.peekToken();
            if (rest.type != TokenType::eof)
                out.error = FormulaParseError{rest.start, rest.end, kInvalidExpression};
        }
    } catch (const FormulaParseError &e) {
        out.root.reset();
        out.error = e;
    } catch (const FormulaNestingError &e) {
        out.root.reset();
        out.error = e.error;
    }
    return out;
}

// Without a tree the parse error's message becomes a general failure; with one, the root alone
// decides the result.
FormulaResult ParsedFormula::evaluate(const FormulaContext &ctx) const
{
    if (!root)
        return generalFailure(error ? error->message : kInvalidExpression);
    return root->evaluate(ctx);
}

// The tree lives only for this call, so state kept at its call sites does not carry over to the
// next.
FormulaResult evaluateFormula(const QString &expression, const FormulaContext &ctx)
{
    return parseFormula(expression).evaluate(ctx);
}

} // namespace qv
