/*
 * Edits a template in which a column or variable reference is a single character drawn as a chip.
 * Changes reported by the controller arrive in textChanged, which copies the text into the
 * document and rebuilds the spans that tell the editor where chips go. An "@" just before a caret
 * without selection also starts the chooser coroutine, and the chosen reference is written back
 * through the controller. The document is held by plain pointer and edited in place, so it must
 * outlive the widget.
 */
#include "core/formula/editor/column_aware_input.h"

#include "core/formula/editor/choice_list.h"
#include "core/formula/editor/formula_input_option.h"
#include "core/formula/editor/test_value_chip.h"
#include "core/formula/reference_chars.h"
#include "core/formula/template_lexer.h"
#include "platform/channel/detached_task.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/snack_bar.h"

#include <QVBoxLayout>

#include <algorithm>

namespace qv {

namespace {

constexpr int kChooserListHeight = 550;

} // namespace

ColumnAwareInput::ColumnAwareInput(const SchemaContext &schema, TemplateDocument &document, std::optional<int> maxLines,
                                   bool autofocus, std::optional<QString> hintPrefix,
                                   ReferenceTextController *controller, QWidget *parent)
    : QWidget(parent), m_columns(schema.columns), m_variables(schema.variables), m_wide(schema.wideLayout),
      m_document(&document), m_autofocus(autofocus)
{
    // Runs before the controller is set up, because the fallback controller below is built from
    // the converted text.
    convertTemplateDocument(document);
    if (controller) {
        // A caller's controller brings its own initial text, which replaces the document's text.
        // Both are set to the same string so that they start out equal.
        document.text = templateTextToEditorText(controller->initialText(), document);
        controller->setText(document.text);
        m_controller = controller;
    } else {
        // m_own only keeps the fallback alive; the rest of the class goes through m_controller,
        // whoever owns it.
        m_own = std::make_unique<ReferenceTextController>(document.text, QList<ReferenceSpan>{});
        m_controller = m_own.get();
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_input = new ReferenceChipTextEdit(this);
    m_input->setObjectName(QStringLiteral("column_aware_input"));
    m_input->setAccessibleName(hintPrefix ? *hintPrefix : QStringLiteral("Template"));
    m_input->setFontPixelSize(14);
    m_input->setLineRange(1, maxLines);
    // No limit or a limit of 3 accepts line breaks; a limit of 1 refuses them.
    m_input->setAcceptLineBreaks(!maxLines || *maxLines > 1);
    m_input->setPlaceholderText(hintPrefix ? *hintPrefix + QLatin1Char(' ') + kHint : kHint);
    layout->addWidget(m_input);
    setSizePolicy(m_input->sizePolicy());

    m_controller->bind(m_input);
    // Connected after the text is set and the editor is bound, so the set-up does not run
    // textChanged and an "@" already in the template does not open the chooser. The first spans
    // are therefore built by hand.
    m_listener = connect(m_controller, &ReferenceTextController::changed, this, &ColumnAwareInput::textChanged);
    buildSpans(m_controller->text());
}

ColumnAwareInput::~ColumnAwareInput()
{
    // The controller may belong to the caller: it loses its listener and its editor, nothing more.
    disconnect(m_listener);
    // A caller's controller may be gone already, or bound to another editor by now; in that case
    // the other binding is left alone.
    if (m_controller && m_controller->boundEdit() == m_input)
        m_controller->bind(nullptr);
}

void ColumnAwareInput::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // m_shown limits this to the first show, so hiding and showing the widget again does not pull
    // the focus back.
    if (m_autofocus && !m_shown)
        m_input->setFocus(Qt::OtherFocusReason);
    m_shown = true;
}

// Produces the spans in text order: a typed placeholder gets one empty span for each of its
// characters, and every other token gets exactly one span, which carries a chip only if its
// character is a known reference.
void ColumnAwareInput::buildSpans(const QString &text)
{
    QList<ReferenceSpan> spans;
    spans.reserve(text.size());
    const std::shared_ptr<FormulaVariables> samples = m_document->sampleValues;
    const bool wide = m_wide;
    for (const FormulaToken &t : TemplateLexer::tokenize(text)) {
        if (t.type == TokenType::eof)
            break;
        // The token's end is inclusive, hence the + 1 below: a name from 4 to 9 adds 6 empty
        // spans. Fewer would shift every later chip off its character.
        if (t.type == TokenType::name) {
            // A placeholder typed into the text, shown as the characters it is written with.
            spans.insert(spans.size(), t.end - t.start + 1, ReferenceSpan{});
            continue;
        }
        const auto ref = t.type == TokenType::replacer ? m_document->references.constFind(t.text.at(0).unicode())
                                                       : m_document->references.cend();
        if (ref == m_document->references.cend()) {
            spans.append(ReferenceSpan{});
            continue;
        }
        // The reference may name a column that the schema does not have. The chip is still made
        // then, with an empty definition. The definition is copied so that the chip factory does
        // not hold a pointer into the lists.
        const ColumnDefinition *found = referencedDefinition(*ref, m_columns, m_variables);
        std::optional<ColumnDefinition> definition;
        if (found) {
            definition = *found;
            const FormulaValue current = samples->value(found->id);
            // Fills in a test value only where there is none: 1.0 for a number, "foobar" for a
            // text. Values already entered are kept, and other column types stay empty. The map
            // belongs to the document and is shared with the chips.
            if (current.isEmpty() || (current.isText() && current.asText().isEmpty())) {
                if (found->type == ColumnType::number)
                    samples->insert(found->id, FormulaValue::real(1.0));
                else if (found->type == ColumnType::text)
                    samples->insert(found->id, FormulaValue::text(QStringLiteral("foobar")));
            }
        }
        ReferenceSpan span;
        span.chipKey = QStringLiteral("reference:") + t.text;
        span.makeChip = [definition, samples, wide]() -> QWidget * {
            return new TestValueChip(
                definition, samples, [] {}, wide);
        };
        spans.append(span);
    }
    m_spans = spans;
    m_controller->setSpans(m_spans);
}

void ColumnAwareInput::textChanged()
{
    const QString &text = m_controller->text();
    // Stored before anything else, since insertTemplateReference edits the document's copy of the
    // text and not the controller's.
    m_document->text = text;
    const int base = m_controller->selectionBase();
    // For "a@" with the caret at 2, text[1] is the "@" and the chooser opens. The range checks
    // keep the index valid when there is no caret or it lies past the end.
    const bool atSign =
        base >= 1 && base <= text.size() && text[base - 1] == u'@' && base == m_controller->selectionExtent();
    if (atSign && !m_chooserOpen) {
        m_picked = false;
        buildSpans(text);
        runDetached(chooseReference());
        return;
    }
    buildSpans(text);
}

QCoro::Task<void> ColumnAwareInput::chooseReference()
{
    // The widget can be destroyed while the dialog is open, so both the choice callback and the
    // code after the await check this pointer before touching a member.
    QPointer<ColumnAwareInput> self(this);
    m_chooserOpen = true;
    AppDialogOptions options;
    options.width = 300;
    options.maxHeight = 450;
    options.showActions = false;
    options.fillHeight = false;
    const QList<ColumnDefinition> columns = m_columns;
    const QList<ColumnDefinition> variables = m_variables;
    // Named, not temporaries of the co_await: g++ 12 destroys those twice.
    DialogBuilder builder = [self, columns, variables](QWidget *context, const Rebuild &) -> QWidget * {
        QStringList names;
        for (const ColumnDefinition &d : columns + variables)
            names << d.name;
        const auto chosen = [self, columns, variables](int i) {
            if (!self)
                return;
            self->m_picked = true;
            // Columns are listed before variables: with 3 columns, index 4 means variables[1].
            const bool isVariable = i >= columns.size();
            self->insertTemplateReference(isVariable ? variables[i - columns.size()].id : columns[i].id, isVariable);
        };
        return makeChoiceList(context, names, QStringLiteral("reference_chooser"), QStringLiteral("reference_choice"),
                              chosen, kChooserListHeight);
    };
    QCoro::Task<QVariant> shown = showAppDialog(std::move(builder), this, m_wide, options);
    co_await std::move(shown);
    if (!self)
        co_return;
    m_chooserOpen = false;
    // A dismissed chooser leaves the "@" as an ordinary character.
    buildSpans(m_controller->text());
}

void ColumnAwareInput::insertTemplateReference(const QString &id, bool isVariable)
{
    // The character is obtained before the text is touched, so a refusal leaves the text as it
    // was.
    const auto c = referenceCharFor(m_document->references, m_document->nextReferenceChar, id, isVariable);
    if (!c) {
        SnackBar::show(this, kTooManyReferencesMessage);
        return;
    }
    QString text = m_document->text;
    // Swapping one character for one keeps the text length, so the old base and extent can be set
    // again unchanged.
    const int base = m_controller->selectionBase();
    const int extent = m_controller->selectionExtent();
    if (base >= 1 && base <= text.size() && text[base - 1] == u'@') {
        text[base - 1] = QChar(*c);
        m_controller->setValue(text, base, extent);
    } else {
        // No "@" before the caret (the text changed meanwhile): the reference goes in at the caret.
        const int at = std::clamp(extent, 0, int(text.size()));
        text.insert(at, QChar(*c));
        m_controller->setValue(text, at + 1, at + 1);
    }
}

} // namespace qv
