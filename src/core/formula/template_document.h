#pragma once

#include "core/formula/formula_context.h"
#include "core/formula/formula_parser.h"
#include "core/formula/formula_token.h"

#include <QString>

#include <memory>

namespace qv {

// The editing state of one template ("{::COLUMN:id}" and "{::VAR:id}" placeholders), shared by a
// template input and its owner. While it is edited, `text` holds one reference character per
// distinct reference; `references` maps each character handed out to what it stands for.
// Characters are handed out in increasing order from U+16A0 and never taken back.
struct TemplateDocument {
    QString text;
    ReferenceMap references;
    // Column or variable id to the value the chips show and edit; several documents of one page may
    // share one map.
    std::shared_ptr<FormulaVariables> sampleValues = std::make_shared<FormulaVariables>();
    char16_t nextReferenceChar = kFirstReferenceChar;

    TemplateDocument() = default;
    explicit TemplateDocument(QString templateText, std::shared_ptr<FormulaVariables> samples = nullptr)
        : text(std::move(templateText))
    {
        if (samples)
            sampleValues = std::move(samples);
    }
};

// Turns the document's column and variable placeholders into reference characters (one per distinct
// id and kind, reusing those already handed out). Placeholders that cannot be chips stay in the text
// as written: other kinds ("{::yyyy}"), a kind without an id ("{::COLUMN}") and any reference that
// would need a 41st character. A reference's id is everything after the first ":". Converting a
// converted document changes nothing.
void convertTemplateDocument(TemplateDocument &document);
// The same conversion of any text against the document's references.
QString templateTextToEditorText(const QString &text, TemplateDocument &document);

// The template of an edited document: each reference character with an entry written as
// "{::COLUMN:id}" or "{::VAR:id}", one without an entry kept, every placeholder found in the text
// written back whole, every other character as it is.
QString templateToText(const TemplateDocument &document);

} // namespace qv
