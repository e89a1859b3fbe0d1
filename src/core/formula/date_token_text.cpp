/*
 * Converts a date template between its stored form with placeholders, an edited form in which one
 * character stands for each recognised token, and a quoted date pattern. Reading fills the token
 * map of a DateTokenText; the two writers use that map and the text without changing either. A
 * reference character counts as a token only while the map holds it, so text and map have to
 * travel together.
 */
#include "core/formula/date_token_text.h"

#include "core/datetime/date_template.h"
#include "core/formula/formula_token.h"
#include "core/formula/template_lexer.h"

#include <QSet>

namespace qv {

namespace {

bool isTableToken(const QString &token)
{
    static const QSet<QString> tokens = [] {
        QSet<QString> set;
        for (const DateFormatTokenGroup &group : dateFormatTokenTable())
            for (const DateFormatToken &entry : group.entries)
                set.insert(entry.token);
        return set;
    }();
    return tokens.contains(token);
}

} // namespace

// Each occurrence takes a fresh character, even for a token already in the map. The counter is not
// reset between reads, so a second template read into the same object continues with the
// characters left.
char16_t DateTokenText::handOut(const QString &token)
{
    if (nextReferenceChar > kLastReferenceChar)
        return 0;
    const char16_t c = nextReferenceChar++;
    tokenOfChar.insert(c, token);
    return c;
}

void readDateTemplate(const QString &dateTemplate, DateTokenText &into)
{
    QString out;
    out.reserve(dateTemplate.size());
    for (const FormulaToken &t : TemplateLexer::tokenize(dateTemplate)) {
        if (t.type == TokenType::eof)
            break;
        if (t.type != TokenType::name) {
            out += t.text;
            continue;
        }
        // A zero, from an unknown token or from having no character left, means the placeholder is
        // rebuilt, since the token's text comes without its braces.
        const char16_t c = isTableToken(t.text) ? into.handOut(t.text) : char16_t(0);
        if (c)
            out += QChar(c);
        else
            out += QStringLiteral("{::") + t.text + QLatin1Char('}');
    }
    into.text = out;
}

QString dateTokenTextToTemplate(const DateTokenText &text)
{
    QString out;
    out.reserve(text.text.size() + 32);
    for (const FormulaToken &t : TemplateLexer::tokenize(text.text)) {
        if (t.type == TokenType::eof)
            break;
        if (t.type == TokenType::name) {
            out += QStringLiteral("{::") + t.text + QLatin1Char('}');
            continue;
        }
        if (t.type == TokenType::replacer) {
            const auto token = text.tokenOfChar.constFind(t.text.at(0).unicode());
            if (token != text.tokenOfChar.cend()) {
                out += QStringLiteral("{::") + *token + QLatin1Char('}');
                continue;
            }
        }
        out += t.text;
    }
    return out;
}

QString dateTokenTextToPattern(const DateTokenText &text)
{
    // Literal characters are collected into one quoted run, closed by a space or a token. A pattern
    // writes a literal quote as two quotes, inside a run or outside; a run of quotes only is left
    // unquoted, since its opening quote and the first doubled one would read as two literal quotes.
    QString pattern;
    QString run;
    const auto closeRun = [&] {
        if (run.isEmpty())
            return;
        QString escaped = run;
        escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
        // The run o'clock becomes 'o''clock', while a lone quote becomes just ''.
        if (run.count(QLatin1Char('\'')) == run.size())
            pattern += escaped;
        else
            pattern += QLatin1Char('\'') + escaped + QLatin1Char('\'');
        run.clear();
    };
    // This walks raw characters, not lexer tokens, so a placeholder still in the text comes out
    // quoted as literal text.
    for (const QChar c : text.text) {
        if (c == u' ') {
            closeRun();
            pattern += c;
            continue;
        }
        const auto token = isReferenceChar(c) ? text.tokenOfChar.constFind(c.unicode()) : text.tokenOfChar.cend();
        if (token != text.tokenOfChar.cend()) {
            closeRun();
            pattern += *token;
            continue;
        }
        run += c;
    }
    // Without this, literal text after the last token or space would be lost.
    closeRun();
    return pattern;
}

} // namespace qv
