/*
 * Converts templates between the stored form, with its written-out placeholders, and the editing
 * form, where one character stands for each reference. Both directions cut the text into tokens
 * with TemplateLexer and rebuild it piece by piece. They meet in the document's reference map:
 * conversion to editor text looks up or adds entries there, and templateToText reads them back, so
 * a text is only meaningful together with its map.
 */
#include "core/formula/template_document.h"

#include "core/formula/reference_chars.h"
#include "core/formula/template_lexer.h"

namespace qv {

namespace {

QString placeholder(const QString &name)
{
    return QStringLiteral("{::") + name + QLatin1Char('}');
}

} // namespace

QString templateTextToEditorText(const QString &text, TemplateDocument &document)
{
    QString out;
    out.reserve(text.size());
    for (const FormulaToken &t : TemplateLexer::tokenize(text)) {
        if (t.type == TokenType::eof)
            break;
        // Reference characters from an earlier conversion arrive as replacer tokens and are copied
        // here, which is why a second conversion changes nothing.
        if (t.type != TokenType::name) {
            out += t.text;
            continue;
        }
        const qsizetype colon = t.text.indexOf(QLatin1Char(':'));
        const QString kind = colon < 0 ? t.text : t.text.left(colon);
        // "COLUMN:a:b" gives the kind COLUMN and the id "a:b"; a colon at position 0 leaves no
        // kind, so that placeholder is written back whole.
        const bool isReference = colon > 0 && (kind == QLatin1String("COLUMN") || kind == QLatin1String("VAR"));
        const QString id = isReference ? t.text.mid(colon + 1) : QString();
        if (isReference && !id.isEmpty()) {
            if (const auto c = referenceCharFor(document.references, document.nextReferenceChar, id,
                                                kind == QLatin1String("VAR"))) {
                out += QChar(*c);
                continue;
            }
        }
        out += placeholder(t.text);
    }
    return out;
}

void convertTemplateDocument(TemplateDocument &document)
{
    document.text = templateTextToEditorText(document.text, document);
}

QString templateToText(const TemplateDocument &document)
{
    QString out;
    out.reserve(document.text.size() + 32);
    for (const FormulaToken &t : TemplateLexer::tokenize(document.text)) {
        if (t.type == TokenType::eof)
            break;
        if (t.type == TokenType::name) {
            out += placeholder(t.text);
            continue;
        }
        if (t.type == TokenType::replacer) {
            const auto ref = document.references.constFind(t.text.at(0).unicode());
            if (ref != document.references.cend()) {
                out += placeholder((ref->isVariable ? QStringLiteral("VAR:") : QStringLiteral("COLUMN:")) + ref->id);
                continue;
            }
        }
        out += t.text;
    }
    return out;
}

} // namespace qv
