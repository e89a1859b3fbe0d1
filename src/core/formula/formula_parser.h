#pragma once

#include "core/formula/formula_lexer.h"
#include "core/formula/formula_node.h"

#include <QHash>
#include <QString>

#include <array>
#include <deque>
#include <memory>
#include <vector>

namespace qv {

class FormulaParser;

// What a reference character of an edited text stands for.
struct ReferenceTarget {
    QString id;
    bool isVariable = false;
};
// Reference character (U+16A0..U+16C7) to the column or variable it stands for; built by the editors.
using ReferenceMap = QHash<char16_t, ReferenceTarget>;

// Starts an expression at a token.
class PrefixParselet {
public:
    virtual ~PrefixParselet() = default;
    virtual FormulaNodePtr parse(FormulaParser &parser, const FormulaToken &token) = 0;
    const ReferenceMap *referenceMap = nullptr;
};

// Continues an expression at an operator token.
class InfixParselet {
public:
    virtual ~InfixParselet() = default;
    virtual int precedence() const = 0;
    virtual FormulaNodePtr parse(FormulaParser &parser, FormulaNodePtr left, const FormulaToken &token) = 0;
};

// Precedence-climbing parser over a FormulaLexer; parses one text once. Most errors are stored in
// the nodes; a token that cannot start an expression (outside an argument list) is thrown as a
// FormulaParseError. Parentheses, calls and prefix operators nested deeper than kMaxNesting throw
// FormulaNestingError, which no argument list stores, so such a formula has no tree at all. A flat
// chain of binary operators ("1+1+...+1") is no nesting and may be of any length.
class FormulaParser {
public:
    static constexpr int kMaxNesting = 200;

    // Held by a parselet while it parses what it encloses; throws FormulaNestingError past the limit.
    class NestingGuard {
    public:
        NestingGuard(FormulaParser &parser, const FormulaToken &at);
        ~NestingGuard();
        NestingGuard(const NestingGuard &) = delete;
        NestingGuard &operator=(const NestingGuard &) = delete;

    private:
        FormulaParser &m_parser;
    };

    explicit FormulaParser(FormulaLexer lexer);
    ~FormulaParser();

    void setReferenceMap(const ReferenceMap *references) { m_references = references; }

    FormulaNodePtr parseExpression(int minPrecedence);

    FormulaToken peekToken();
    FormulaToken consumeToken();
    bool matchToken(TokenType type);
    FormulaToken expectRightParen();

    void registerPrefixOperator(TokenType type);
    void registerInfixOperator(TokenType type, int precedence);
    void registerPrefix(TokenType type, std::unique_ptr<PrefixParselet> parselet);
    void registerInfix(TokenType type, std::unique_ptr<InfixParselet> parselet);

private:
    FormulaLexer m_lexer;
    std::array<PrefixParselet *, 15> m_prefix{};
    std::array<InfixParselet *, 15> m_infix{};
    std::vector<std::unique_ptr<PrefixParselet>> m_ownedPrefix;
    std::vector<std::unique_ptr<InfixParselet>> m_ownedInfix;
    std::deque<FormulaToken> m_lookAhead;
    const ReferenceMap *m_references = nullptr;
    int m_nesting = 0;
};

// Thrown past every argument list when a formula nests too deeply.
struct FormulaNestingError {
    FormulaParseError error;
};

} // namespace qv
