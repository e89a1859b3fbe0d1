/*
 * Scans a template from left to right, one token per call. advance() steps onto the next unread
 * character, and nextTemplateToken() reads from there and leaves the position on the token's last
 * character, so the two calls must alternate as they do in tokenize().
 */
#include "core/formula/template_lexer.h"

namespace qv {

FormulaToken TemplateLexer::nextTemplateToken()
{
    const int length = int(m_text.size());
    if (m_position >= length)
        return {TokenType::eof, QString(), length, length};
    const QChar c = m_text[m_position];
    if (c == u'{' && m_position + 1 < length) {
        if (m_position + 2 < length && m_text[m_position + 1] == u':' && m_text[m_position + 2] == u':') {
            const qsizetype close = m_text.indexOf(QLatin1Char('}'), m_position + 3);
            if (close >= 0) {
                const int start = m_position;
                // Stops on the closing brace, since the next advance() steps past it. "{::VAR:a}"
                // at 0 closes at 8, so the name is the 5 characters from 3.
                m_position = int(close);
                return {TokenType::name, m_text.mid(start + 3, close - start - 3), start, int(close)};
            }
        }
    }
    if (isReferenceChar(c))
        return {TokenType::replacer, QString(c), m_position, m_position};
    return {TokenType::text, QString(c), 0, 0};
}

std::vector<FormulaToken> TemplateLexer::tokenize(const QString &text)
{
    TemplateLexer lexer(text);
    std::vector<FormulaToken> tokens;
    for (;;) {
        lexer.advance();
        tokens.push_back(lexer.nextTemplateToken());
        if (tokens.back().type == TokenType::eof)
            return tokens;
    }
}

} // namespace qv
