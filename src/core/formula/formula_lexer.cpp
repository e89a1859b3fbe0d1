/*
 * Scans the expression once from left to right and cuts it into tokens with inclusive start and
 * end offsets. `tokenize` steps onto the next character, and `nextFormulaToken` looks at it and
 * moves on only as far as the token reaches, leaving numbers to `scanNumber`. Input that fits
 * nothing becomes an invalid token instead of stopping the scan, so the result still covers the
 * whole text.
 */
#include "core/formula/formula_lexer.h"

#include "core/table/formula_value.h"

namespace qv {

namespace {

// Digits are not part of a name: "LOG10" reads as the name "LOG" and the number "10".
bool isAsciiLetterOrUnderscore(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_';
}

// `type` is set only when the result is true.
bool isSingleCharToken(QChar c, TokenType &type)
{
    switch (c.unicode()) {
    case u'(': type = TokenType::leftParen; return true;
    case u')': type = TokenType::rightParen; return true;
    case u',': type = TokenType::comma; return true;
    case u'=': type = TokenType::assign; return true;
    case u'+': type = TokenType::plus; return true;
    case u'-': type = TokenType::minus; return true;
    case u'*': type = TokenType::asterisk; return true;
    case u'/': type = TokenType::slash; return true;
    default: return false;
    }
}

} // namespace

FormulaToken FormulaLexer::nextFormulaToken()
{
    const int length = int(m_text.size());
    for (;;) {
        if (m_position >= length) {
            m_position = std::max(m_position, length);
            return {TokenType::eof, QString(), length, length};
        }
        const QChar c = m_text[m_position];
        TokenType single;
        if (isSingleCharToken(c, single))
            return {single, QString(c), m_position, m_position};
        if (isReferenceChar(c))
            return {TokenType::replacer, QString(c), m_position, m_position};
        if (isAsciiLetterOrUnderscore(c)) {
            const int start = m_position;
            // Looks one character ahead so that the position stops on the last letter; the next
            // `advance` would otherwise skip a character.
            while (m_position + 1 < length && isAsciiLetterOrUnderscore(m_text[m_position + 1]))
                ++m_position;
            QString name = m_text.mid(start, m_position - start + 1);
            const QString upper = name.toUpper();
            // Booleans match in any case and carry the upper-case spelling, which
            // `BooleanLiteralNode` compares against. Other names keep their case.
            if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE"))
                return {TokenType::boolean, upper, start, m_position};
            return {TokenType::name, std::move(name), start, m_position};
        }
        if (c == u'"') {
            const int start = m_position;
            int k = start + 1;
            // A quote after a backslash does not close the literal. For `"ab"` at offset 0 this
            // stops at k = 3 and the text is the two characters from offset 1.
            while (k < length && !(m_text[k] == u'"' && m_text[k - 1] != u'\\'))
                ++k;
            if (k >= length) {
                // Unterminated: the literal runs to the end of the text.
                m_position = length;
                return {TokenType::text, m_text.mid(start + 1), start, length - 1};
            }
            m_position = k;
            return {TokenType::text, m_text.mid(start + 1, k - start - 1), start, k};
        }
        if (c.unicode() >= u'0' && c.unicode() <= u'9')
            return scanNumber(m_position);
        // Only the plain space is skipped between tokens.
        if (c == u' ') {
            ++m_position;
            continue;
        }
        return {TokenType::invalid, QString(c), m_position, m_position};
    }
}

FormulaToken FormulaLexer::scanNumber(int start)
{
    const int length = int(m_text.size());
    TokenType type = TokenType::number;
    int end = start;
    // A prefix of the form digits [ "." digits* ] is a number without reading it again, and once a
    // prefix is malformed no longer one is a number. Past a plain prefix only white space can keep
    // a number a number, so each such character is read alone. The token's text is taken once, at
    // the end: the scan stays linear in the literal's length.
    bool plain = true;
    bool seenPoint = false;
    bool malformed = false;
    bool spacedNumber = false; // the last candidate was a number but not plain
    for (int k = start + 1; k < length; ++k) {
        const QChar c = m_text[k];
        const bool digit = c.unicode() >= u'0' && c.unicode() <= u'9';
        // Tests `seenPoint` before the next statement updates it, or the first point would already
        // count as a second.
        if (plain && !digit && (c != u'.' || seenPoint))
            plain = false;
        seenPoint = seenPoint || c == u'.';
        bool number = plain;
        if (!plain && !malformed) {
            if (spacedNumber)
                number = !digit && c != u'.' && readDecimalNumber(QString(QLatin1Char('0')) + c).has_value();
            else
                number = readDecimalNumber(QStringView(m_text).mid(start, k - start + 1)).has_value();
        }
        spacedNumber = number && !plain;
        // A digit or point that breaks the number is kept in the token: "1.2.3" and "1 2" each
        // give one invalid token. Another character, as the "+" in "12+", ends the scan and is
        // left for the next read.
        if (!number && (digit || c == u'.'))
            malformed = true;
        if (number) {
            type = TokenType::number;
            end = k;
        } else if (digit || c == u'.') {
            type = TokenType::invalid;
            end = k;
        } else {
            break;
        }
    }
    m_position = end;
    return FormulaToken{type, m_text.mid(start, end - start + 1), start, end};
}

std::vector<FormulaToken> FormulaLexer::tokenize(const QString &text)
{
    FormulaLexer lexer(text);
    std::vector<FormulaToken> tokens;
    for (;;) {
        // The position starts at -1, so the first advance lands on the first character.
        lexer.advance();
        tokens.push_back(lexer.nextFormulaToken());
        if (tokens.back().type == TokenType::eof)
            return tokens;
    }
}

} // namespace qv
