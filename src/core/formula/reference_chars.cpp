/*
 * Converts formulas between the stored form, with COLUMN("id") and VAR("id") calls, and the editor
 * form, with one character per reference. Both directions walk the lexer's tokens, copy what they
 * don't replace, and refill the gaps with spaces. The ReferenceMap ties them together:
 * formulaToEditorText adds to it through referenceCharFor, and editorTextToFormula reads it, so
 * both need the same map, and `next` has to travel with it.
 */
#include "core/formula/reference_chars.h"

#include "core/formula/formula_lexer.h"

namespace qv {

std::optional<char16_t> referenceCharFor(ReferenceMap &references, char16_t &next, const QString &id, bool isVariable)
{
    // The map is keyed by character, so finding an id means a scan over its values.
    for (auto it = references.cbegin(); it != references.cend(); ++it) {
        if (it->id == id && it->isVariable == isVariable)
            return it.key();
    }
    if (next > kLastReferenceChar)
        return std::nullopt;
    const char16_t c = next++;
    references.insert(c, ReferenceTarget{id, isVariable});
    return c;
}

QString rewriteReferenceCalls(const QString &expression,
                              const std::function<std::optional<QString>(bool, const QString &)> &replace)
{
    const std::vector<FormulaToken> tokens = FormulaLexer::tokenize(expression);
    QString out;
    out.reserve(expression.size());
    // First code unit not yet written out. Token ends are inclusive, hence the + 1 wherever this
    // moves on.
    int walk = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const FormulaToken &t = tokens[i];
        // Runs before the eof test so that a gap in front of the end token is kept too.
        if (t.start > walk)
            out += QString(t.start - walk, QLatin1Char(' '));
        if (t.type == TokenType::eof)
            break;
        if (t.type == TokenType::name && i + 3 < tokens.size() && tokens[i + 1].type == TokenType::leftParen
            && tokens[i + 2].type == TokenType::text && tokens[i + 3].type == TokenType::rightParen) {
            const QString upper = t.text.toUpper();
            if (upper == QLatin1String("COLUMN") || upper == QLatin1String("VAR")) {
                if (const std::optional<QString> text = replace(upper == QLatin1String("VAR"), tokens[i + 2].text)) {
                    out += *text;
                    walk = tokens[i + 3].end + 1;
                    // With the loop's own ++i this passes all four tokens of the call.
                    i += 3;
                    continue;
                }
            }
        }
        out += QStringView(expression).mid(t.start, t.end - t.start + 1);
        walk = t.end + 1;
    }
    return out;
}

QString formulaToEditorText(const QString &expression, ReferenceMap &references, char16_t &next)
{
    return rewriteReferenceCalls(expression, [&](bool isVariable, const QString &id) -> std::optional<QString> {
        const std::optional<char16_t> c = referenceCharFor(references, next, id, isVariable);
        return c ? std::optional<QString>(QString(QChar(*c))) : std::nullopt;
    });
}

QString editorTextToFormula(const QString &text, const ReferenceMap &references)
{
    QString out = QStringLiteral("=");
    out.reserve(text.size() + 16);
    int walk = 0;
    for (const FormulaToken &t : FormulaLexer::tokenize(text)) {
        if (t.start > walk)
            out += QString(t.start - walk, QLatin1Char(' '));
        if (t.type == TokenType::eof)
            break;
        // The character is looked up for replacer tokens only; one missing from the map is copied
        // through unchanged.
        const auto ref =
            t.type == TokenType::replacer ? references.constFind(t.text.at(0).unicode()) : references.cend();
        if (ref != references.cend()) {
            out += (ref->isVariable ? QStringLiteral("VAR(\"") : QStringLiteral("COLUMN(\"")) + ref->id
                + QStringLiteral("\")");
        } else {
            out += QStringView(text).mid(t.start, t.end - t.start + 1);
        }
        walk = t.end + 1;
    }
    return out;
}

} // namespace qv
