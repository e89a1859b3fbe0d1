#pragma once

#include "core/formula/template_document.h"
#include "core/model/context_prompt.h"
#include "core/model/schema_context.h"

#include <QString>

#include <optional>

namespace qv {

// The context key of "no column" in the AI text page.
inline const QString kNoContextKey = QStringLiteral("##NONE");

// "[FIRST][KEY::key]first[END]following", without the key part when there is no key or it is "##NONE".
QString formatContextPrompt(const ContextPrompt &prompt);

// Why a prompt cannot be stored so that it reads back as written, or "" when it can. `context`: the
// prompt is stored in the context form (`formatted` is then its stored text).
QString promptStorageProblem(const QString &storedText, const std::optional<ContextPrompt> &context);

// A test prompt: the document's text with each reference replaced by its test value.
struct RenderedTestPrompt {
    std::optional<QString> text; // none when a reference has no value that can be written as text
    QString missing;             // then: the name of the column or variable whose chip needs a value
};

// Renders the document (placeholders not yet turned into chips are converted first) with its own
// test values: a reference without an entry in the reference map becomes "", a placeholder that
// cannot be a chip is kept as written.
RenderedTestPrompt renderTestPrompt(TemplateDocument &document, const SchemaContext &schema);

} // namespace qv
