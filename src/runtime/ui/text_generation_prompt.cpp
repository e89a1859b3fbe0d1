/*
 * Turns a prompt pair into its stored text, checks whether a stored text would read back
 * unchanged, and renders a template with its sample values for a test run. The check works by
 * round trip: it parses the stored text again and compares the result with what was meant.
 */
#include "runtime/ui/text_generation_prompt.h"

#include "core/formula/template_lexer.h"

namespace qv {

QString formatContextPrompt(const ContextPrompt &prompt)
{
    // An absent key and "##NONE" both skip the key part. The three-argument arg() fills in one
    // pass, so a "%2" typed inside a prompt stays as it is.
    if (prompt.key && *prompt.key != kNoContextKey)
        return QStringLiteral("[FIRST][KEY::%1]%2[END]%3").arg(*prompt.key, prompt.first, prompt.following);
    return QStringLiteral("[FIRST]") + prompt.first + QStringLiteral("[END]") + prompt.following;
}

QString promptStorageProblem(const QString &storedText, const std::optional<ContextPrompt> &context)
{
    const std::optional<ContextPrompt> read = parseContextPrompt(storedText);
    if (!context) {
        if (read)
            return QStringLiteral("A prompt cannot start with \"[FIRST]\": it would be read as a column context "
                                  "prompt.");
        return {};
    }
    if (context->first.contains(QStringLiteral("[END]")) || context->following.contains(QStringLiteral("[END]")))
        return QStringLiteral("A prompt cannot hold \"[END]\" while column context is on: it separates the first "
                              "prompt from the following one.");
    // Treats "##NONE" as no key, matching what formatContextPrompt writes; otherwise the
    // comparison below would reject it.
    const bool keyed = context->key.has_value() && *context->key != kNoContextKey;
    const QString key = keyed ? *context->key : QString();
    if (!read || read->first != context->first || read->following != context->following
        || read->key.has_value() != keyed || read->key.value_or(QString()) != key)
        return QStringLiteral("The first prompt cannot start with \"[KEY::\" while no context key is chosen.");
    return {};
}

RenderedTestPrompt renderTestPrompt(TemplateDocument &document, const SchemaContext &schema)
{
    convertTemplateDocument(document);
    const QString &text = document.text;
    QString out;
    for (const FormulaToken &t : TemplateLexer::tokenize(text)) {
        if (t.type == TokenType::eof)
            break;
        if (t.type == TokenType::name) {
            // The end index is inclusive, hence the + 1: a token from 3 to 5 copies three
            // characters.
            out += text.mid(t.start, t.end - t.start + 1);
            continue;
        }
        if (t.type != TokenType::replacer) {
            out += t.text;
            continue;
        }
        const auto ref = document.references.constFind(t.text.at(0).unicode());
        if (ref == document.references.cend())
            continue;
        const FormulaValue value = document.sampleValues->value(ref->id);
        // An empty sample value counts as failed, so it is reported as missing instead of
        // rendering as "".
        const Conversion<QString> converted = value.isEmpty() ? Conversion<QString>::failed() : value.toText();
        if (!converted.ok || !converted.value) {
            QString name = ref->id;
            const QList<ColumnDefinition> &pool = ref->isVariable ? schema.variables : schema.columns;
            for (const ColumnDefinition &c : pool)
                if (c.id == ref->id)
                    name = c.name;
            // Stops at the first such reference; without a matching column, the id stands in for
            // the name.
            return RenderedTestPrompt{std::nullopt, name};
        }
        out += *converted.value;
    }
    return RenderedTestPrompt{out, {}};
}

} // namespace qv
