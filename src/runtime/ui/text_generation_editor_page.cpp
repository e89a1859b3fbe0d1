/*
 * Edits the prompt of a text generation config, either as one text or as a context prompt with a
 * first text, a following text and a key. The current texts live in m_prompt and m_following, and
 * storedPrompt joins them into the form that the save action writes to the config. A change of
 * mode, key or tab rebuilds the tab's whole content from the members, while typing goes only
 * through promptEdited. Rebuilds caused by the tab's own controls are queued, because a rebuild
 * replaces the very control that reported the change.
 */
#include "runtime/ui/text_generation_editor_page.h"

#include "core/formula/editor/column_aware_input.h"
#include "core/formula/editor/column_picker_field.h"
#include "platform/channel/detached_task.h"
#include "runtime/ui/autofill_test_panel.h"
#include "runtime/ui/text_generation_prompt.h"
#include "runtime/ui/value_source_panel_parts.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/card.h"
#include "ui/common/kit/segmented_button.h"
#include "ui/common/kit/switch_row.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/loading_overlay.h"
#include "ui/common/tabbed_page_scaffold.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

namespace qv {

namespace {

// Markdown source: a double line break ends a paragraph and "###" starts a heading, so both must
// survive an edit of the text.
const QString kContextHelpMarkdown = QStringLiteral(
    "Quorvellan AI can utilize column context to ensure coherent results when autofilling cells within a column. "
    "Imagine you need 50 unique recipes – without context, Quorvellan would repeatedly send the prompt \"Generate a "
    "recipe for me\" to the LLM, potentially leading to repetitive outputs.\n\n"
    "Column context works by providing the LLM with a history of previous prompts and responses for that specific "
    "column. This allows the AI to understand the existing content and generate new, unique entries, effectively "
    "preventing duplicates.\n\n"
    "### Context Key:\n\n"
    "For even greater efficiency, you can leverage the Context Key feature. This lets you group context by a specific "
    "column value, effectively limiting context length within each group. For example, if you want 50 recipes "
    "distributed across 5 countries, you can use the \"Country\" column as the Context Key, ensuring the LLM has a "
    "maxium context length of 10 for each country.\n\n"
    "By default, the Context Key is set to None. This means the entire column will be treated as one large context, "
    "using the cumulative history of all previous cells.\n\n"
    "### Prompt Input:\n\n"
    "When you enable the column context option, you will find your prompt input box split into two: \"First prompt\" "
    "and \"Following prompt\". This reflects the natural flow of conversation, where the first question establishes "
    "context and subsequent questions build upon it. For instance:\n\n"
    "You start by asking, \"I want a list of recipes names, I'm vegan and I love tofu. Now tell me the first "
    "recipe.\"\n\n"
    "Following prompts can be simple: \"Tell me the next one.\"\n\n"
    "The prompt in the \"First prompt\" box will generate the value for the first cell in the column. The prompt in "
    "the \"Following prompt\" box will be used for subsequent cells, taking the context of previous cells into "
    "account.");

QWidget *markdownHelp(bool wide)
{
    auto *browser = new QTextBrowser;
    browser->setObjectName(QStringLiteral("context_help_text"));
    browser->setFrameShape(QFrame::NoFrame);
    // Clicking a link must not make the browser navigate away from the help text.
    browser->setOpenLinks(false);
    browser->setFocusPolicy(Qt::NoFocus);
    browser->setMarkdown(kContextHelpMarkdown);
    // Done after setMarkdown, which creates the blocks being formatted. Merging changes only the
    // line height, here 200 percent, and keeps the other block settings, such as those of
    // headings.
    QTextCursor cursor(browser->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(200, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(format);
    setSchemeStyleSheet(browser, [](const ColorScheme &c) {
        return QStringLiteral("QTextBrowser { background: transparent; border: none; color: %1; }")
            .arg(c.onSurface.name());
    });
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->addWidget(browser);
    // A QTextBrowser scrolls instead of growing with its text, so the wide dialog needs a minimum
    // height to show a useful part of it.
    if (wide)
        holder->setMinimumHeight(520);
    return holder;
}

} // namespace

// The initialisers read m_config, since `config` has been moved from by then, and m_prompt depends
// on m_context. Members are initialised in the order of their declaration, so m_config, m_context
// and m_prompt must stay declared in that order.
TextGenerationEditorPage::TextGenerationEditorPage(TextGenerationConfig config,
                                                   std::function<void(const TextGenerationConfig &)> onSave,
                                                   AppSession *session, SchemaContext schema, QWidget *parent)
    : QWidget(parent), m_config(std::move(config)), m_onSave(std::move(onSave)), m_session(session),
      m_schema(std::move(schema)), m_context(parseContextPrompt(m_config.prompt)),
      m_prompt(m_context ? m_context->first : m_config.prompt)
{
    setObjectName(QStringLiteral("text_generation_editor_page"));
    // m_following has a value exactly when m_context has one; setContextEnabled sets and clears
    // the two together.
    if (m_context)
        m_following.emplace(m_context->following);

    m_promptTab = new QWidget;
    m_promptColumn = new QVBoxLayout(m_promptTab);
    m_promptColumn->setContentsMargins(0, 0, 0, 0);

    // The callbacks below can be called after the page has closed, for example when a test
    // finishes late, so they check this pointer first.
    QPointer<TextGenerationEditorPage> self(this);
    AutofillTestPanel::Fields f;
    f.config = &m_config;
    f.session = m_session;
    f.setLoading = [self](bool on) {
        if (self)
            self->setLoading(on);
    };
    // A pointer and not a copy, so the panel can read the text as it is now. m_prompt is the same
    // object in both modes, so the pointer stays good across rebuilds.
    f.promptDocument = &m_prompt;
    f.testResult = [self] { return self ? self->m_testResult : QString(); };
    // Only stores the text. The page's own setTestResult also refreshes the panel; here the panel
    // is the one reporting.
    f.setTestResult = [self](const QString &result) {
        if (self)
            self->m_testResult = result;
    };
    f.schema = m_schema;
    m_testPanel = new AutofillTestPanel(f);

    const AiPageFrame frame = buildAiPageFrame(
        this, m_schema.wideLayout, m_promptTab, m_testPanel,
        [self](QWidget *) -> QCoro::Task<void> {
            if (!self)
                co_return;
            // The edited texts are written to the config just before the callback, so onSave
            // receives them together with the other settings.
            self->m_config.prompt = self->storedPrompt();
            if (self->m_onSave)
                self->m_onSave(self->m_config);
        },
        [self] { return self && self->saveProblem().isEmpty(); });
    m_scaffold = frame.scaffold;
    m_overlay = frame.overlay;
    // Comes last because it ends in promptEdited, which uses m_scaffold.
    rebuildPromptTab();
}

TextGenerationEditorPage::~TextGenerationEditorPage() = default;

void TextGenerationEditorPage::setLoading(bool loading)
{
    // Both the flag and the visible overlay are set, so that they agree.
    m_loading = loading;
    m_overlay->setLoading(loading);
}

void TextGenerationEditorPage::setTestResult(const QString &result)
{
    m_testResult = result;
    m_testPanel->refresh();
}

std::optional<ContextPrompt> TextGenerationEditorPage::contextToStore() const
{
    if (!m_context)
        return std::nullopt;
    // Starts from m_context to keep its key. The two texts in m_context date from parsing or are
    // empty, so they are replaced with what the documents hold now.
    ContextPrompt stored = *m_context;
    stored.first = templateToText(m_prompt);
    stored.following = m_following ? templateToText(*m_following) : QString();
    return stored;
}

QString TextGenerationEditorPage::storedPrompt() const
{
    // With context on, the first and following texts and the key become one string; with it off,
    // the text of m_prompt is stored by itself.
    const std::optional<ContextPrompt> context = contextToStore();
    return context ? formatContextPrompt(*context) : templateToText(m_prompt);
}

QString TextGenerationEditorPage::saveProblem() const
{
    // Checks exactly what a save would write, in both its joined and its separate form. An empty
    // result means that saving is possible.
    return promptStorageProblem(storedPrompt(), contextToStore());
}

void TextGenerationEditorPage::setContextEnabled(bool on)
{
    // Without this check, switching on a context that is already on would wipe its key and
    // following prompt.
    if (on == m_context.has_value())
        return;
    if (on) {
        // m_prompt is left alone in both directions: the single prompt "A" becomes the first
        // prompt "A", and switching off leaves "A" as the single prompt. The following prompt and
        // the key start empty and are lost when the context is switched off.
        m_context = ContextPrompt{};
        m_following.emplace();
        m_tab = PromptTab::first;
    } else {
        m_context.reset();
        m_following.reset();
    }
    rebuildPromptTab();
}

void TextGenerationEditorPage::setContextKey(const QString &id)
{
    // The call comes through the event queue, so the context may have been switched off since the
    // choice was made.
    if (!m_context)
        return;
    m_context->key = id;
    rebuildPromptTab();
}

void TextGenerationEditorPage::setPromptTab(PromptTab tab)
{
    m_tab = tab;
    rebuildPromptTab();
}

void TextGenerationEditorPage::rebuildLater()
{
    // Runs after the current event handler has returned, so a handler inside the tab can ask for a
    // rebuild without losing its own widget midway.
    QMetaObject::invokeMethod(this, &TextGenerationEditorPage::rebuildPromptTab, Qt::QueuedConnection);
}

void TextGenerationEditorPage::promptEdited()
{
    // Runs after a text change and at the end of a rebuild. The scaffold is rebuilt as well,
    // because whether the page can be saved depends on the same problem text.
    const QString problem = saveProblem();
    if (m_problem) {
        m_problem->setText(problem);
        m_problem->setVisible(!problem.isEmpty());
    }
    m_scaffold->rebuild();
}

QWidget *TextGenerationEditorPage::promptBox(TemplateDocument &document, const QString &key,
                                             const std::optional<QString> &hint)
{
    auto *box = new Card(Card::Style::Elevated);
    box->body()->setContentsMargins(5, 5, 5, 5);
    box->setMinimumHeight(220);
    // A rebuild makes one prompt box, so one member is enough. Assigning it destroys the former
    // box's controller, by which a waiting expand() knows that its box is gone.
    m_boxController = std::make_unique<ReferenceTextController>(document.text, QList<ReferenceSpan>{});
    auto *holder = new QWidget(box);
    auto *grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *input = new ColumnAwareInput(m_schema, document, std::nullopt, false, hint, m_boxController.get(), holder);
    input->setObjectName(key);
    grid->addWidget(input, 0, 0);
    // Connected after the input was built: Qt calls slots in the order of connection, so a slot
    // that the input connected in its constructor runs before promptEdited reads the document.
    connect(m_boxController.get(), &ReferenceTextController::changed, this, &TextGenerationEditorPage::promptEdited);
    if (!m_schema.wideLayout) {
        QToolButton *expandButton = makeIconButton(valueSourceIcons::kOpenInFull, QStringLiteral("Expand"), holder);
        expandButton->setObjectName(QStringLiteral("expand_prompt"));
        // Guarded, because a rebuild replaces the controller while the old button may still exist
        // until its deferred deletion.
        QPointer<ReferenceTextController> controller(m_boxController.get());
        TemplateDocument *doc = &document;
        connect(expandButton, &QToolButton::clicked, this, [this, controller, doc, key, hint] {
            if (!controller)
                return;
            // Made from the text as it is now, so that nothing typed in the box is lost.
            auto copy = std::make_shared<ReferenceTextController>(controller->text(), QList<ReferenceSpan>{});
            runDetached(expand(doc, controller, copy, key, hint));
        });
        // Below the text, not over its last line.
        grid->addWidget(expandButton, 1, 0, Qt::AlignRight);
    }
    box->body()->addWidget(holder);
    return box;
}

QCoro::Task<void> TextGenerationEditorPage::expand(TemplateDocument *document, ReferenceTextController *box,
                                                   std::shared_ptr<ReferenceTextController> copy, QString key,
                                                   std::optional<QString> hint)
{
    // The page and the box are watched separately: a rebuild can remove the box while the page
    // lives on.
    QPointer<TextGenerationEditorPage> self(this);
    QPointer<ReferenceTextController> boxController(box);
    AppDialogOptions options;
    options.fullHeightSheet = true;
    options.sheetHandle = true;
    options.fillHeight = true;
    options.cancelText = QString();
    options.saveText = QStringLiteral("Close");
    const SchemaContext schema = m_schema;
    // The builder holds its own schema and a share of `copy`, so the sheet's controller lives as
    // long as the builder. The document itself is held by pointer: the sheet edits the same one as
    // the box.
    auto builder = [schema, document, copy, key, hint](QWidget *, const Rebuild &) -> QWidget * {
        auto *input = new ColumnAwareInput(schema, *document, std::nullopt, true, hint, copy.get());
        input->setObjectName(key + QStringLiteral("_expanded"));
        input->setStyleSheet(QStringLiteral("background: transparent;"));
        return input;
    };
    auto task = showAppDialog(builder, this, false, options);
    co_await task;
    if (!self || !boxController)
        co_return;
    // The sheet used its own controller, so the box still has the text from before it opened and
    // must be given the new one.
    boxController->setText(copy->text());
}

void TextGenerationEditorPage::rebuildPromptTab()
{
    if (m_promptContent) {
        // deleteLater waits for the event loop; hiding at once keeps the old content from showing
        // beside the new in the meantime.
        m_promptContent->hide();
        m_promptContent->deleteLater();
    }
    m_promptContent = new QWidget(m_promptTab);
    m_promptColumn->addWidget(m_promptContent);
    QWidget *w = m_promptContent;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    SwitchRow *switchRow = queuedSwitchRow(QStringLiteral("enable_column_context"), QStringLiteral("Enable column context"),
                                           m_context.has_value(), w, this, [this](bool on) { setContextEnabled(on); });
    switchRow->setContentsMargins(15, 8, 15, 0);
    QToolButton *help = makeIconButton(icons::kHelpOutline, QStringLiteral("About column context"), w);
    help->setObjectName(QStringLiteral("context_help"));
    connect(help, &QToolButton::clicked, this, [this] { runDetached(showHelp()); });
    switchRow->addLeading(help);
    column->addWidget(switchRow);
    column->addSpacing(10);

    auto *body = new QVBoxLayout;
    if (!m_context) {
        body->setContentsMargins(15, 20, 15, 20);
        body->addWidget(promptBox(m_prompt, QStringLiteral("ai_input"), std::nullopt), 1);
    } else {
        body->setContentsMargins(15, 10, 15, 10);
        body->setSpacing(0);
        auto *keyRow = new QHBoxLayout;
        keyRow->addWidget(styledLabel(QStringLiteral("Context key: "), "body", w));
        ColumnPickerField::Fields picker;
        // The "none" entry comes first, ahead of the schema's columns, so that a chosen key can be
        // taken back.
        picker.columns = {noneColumn()};
        picker.columns.append(m_schema.columns);
        const QString key = m_context->key.value_or(kNoContextKey);
        const ColumnDefinition *found = m_schema.findColumn(key);
        // A key that names no column of the schema, for example one whose column was removed. It
        // is shown as "Column not found" under its old id instead of as none, and the stored key
        // stays until the user picks another.
        const bool stale = !found && key != kNoContextKey;
        if (found)
            picker.selected = *found;
        else if (stale)
            picker.selected = ColumnDefinition(QStringLiteral("Column not found"), ColumnType::text, key);
        else
            picker.selected = noneColumn();
        picker.showType = true;
        picker.chip = true;
        picker.asDialog = m_schema.wideLayout;
        picker.onChanged = [this](const ColumnDefinition &chosen) {
            // The id is copied because `chosen` is a reference that may be gone when the queued
            // call runs. The call is queued since setContextKey replaces this picker, which is
            // still inside its callback.
            const QString id = chosen.id;
            QMetaObject::invokeMethod(
                this, [this, id] { setContextKey(id); }, Qt::QueuedConnection);
        };
        auto *field = new ColumnPickerField(picker, w);
        field->setObjectName(QStringLiteral("context_key"));
        if (stale) {
            if (auto *chip = field->findChild<QPushButton *>(QStringLiteral("column_picker_chip")))
                // The field restyles its chip first (it was told first), then this adds the red.
                setSchemeStyleSheet(chip, [chip](const ColorScheme &c) {
                    return chip->styleSheet() + QStringLiteral(" QPushButton { color: %1; }").arg(c.error.name());
                });
        }
        keyRow->addWidget(field);
        keyRow->addStretch(1);
        body->addLayout(keyRow);
        body->addSpacing(5);
        auto *divider = new QFrame(w);
        divider->setFrameShape(QFrame::HLine);
        setSchemeStyleSheet(divider, [](const ColorScheme &c) { return QStringLiteral("color: %1;").arg(c.outlineVariant.name()); });
        body->addWidget(divider);
        auto *segments = new SegmentedButton({QStringLiteral("First prompt"), QStringLiteral("Following prompt")}, w);
        segments->setObjectName(QStringLiteral("prompt_tab"));
        segments->setAccessibleName(QStringLiteral("Prompt"));
        // Set before the signal is connected. Otherwise restoring the second tab could queue a
        // rebuild, which would restore it again and queue the next one.
        segments->setCurrentIndex(m_tab == PromptTab::first ? 0 : 1);
        connect(segments, &SegmentedButton::currentIndexChanged, this, [this](int index) {
            const PromptTab tab = index == 0 ? PromptTab::first : PromptTab::following;
            QMetaObject::invokeMethod(
                this, [this, tab] { setPromptTab(tab); }, Qt::QueuedConnection);
        });
        body->addSpacing(8);
        body->addWidget(segments, 0, Qt::AlignLeft);
        body->addSpacing(5);
        // The test of m_following protects the dereference in the other branch.
        if (m_tab == PromptTab::first || !m_following)
            body->addWidget(promptBox(m_prompt, QStringLiteral("ai_init_q"), kFirstHint), 1);
        else
            body->addWidget(promptBox(*m_following, QStringLiteral("ai_following"), kFollowingHint), 1);
        body->addSpacing(10);
    }
    // The label belongs to the content being rebuilt, so a new one is made every time, below the
    // prompt box in both modes.
    m_problem = styledLabel(QString(), "error", w);
    m_problem->setObjectName(QStringLiteral("prompt_problem"));
    body->addWidget(m_problem);
    column->addLayout(body, 1);
    // Fills the new label at once, so a problem in the text already present shows before the user
    // types.
    promptEdited();
}

QCoro::Task<void> TextGenerationEditorPage::showHelp()
{
    const bool wide = m_schema.wideLayout;
    // The flag is captured by value, so building the help content does not need the page.
    auto task = showAppDialog([wide](QWidget *, const Rebuild &) -> QWidget * { return markdownHelp(wide); }, this,
                              wide, helpDialogOptions(650));
    co_await task;
}

} // namespace qv
