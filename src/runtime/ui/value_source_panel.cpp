/*
 * Builds the widget that edits where a column's value comes from: typed text or number, date,
 * formula, webhook or AI prompt. The input type picks one builder when the panel is constructed.
 * Fields that summarize a longer setting open an editor page on a copy, and the page's save
 * callback writes the result back to the column. Most writes go through the update function, which
 * can replace the panel, so callbacks check that it still exists and hand over actions that hold
 * just the column and the new value. The plain value field writes to the column directly.
 */
#include "runtime/ui/value_source_panel.h"

#include "core/formula/editor/date_value_field.h"
#include "core/formula/editor/formula_editor_page.h"
#include "core/formula/readable_text.h"
#include "platform/channel/detached_task.h"
#include "runtime/ui/image_generation_editor_page.h"
#include "runtime/ui/text_generation_editor_page.h"
#include "runtime/ui/value_source_panel_parts.h"
#include "runtime/ui/webhook_config_page.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/kit/segmented_button.h"
#include "ui/common/kit/switch_row.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv {

namespace {

// Each entry becomes its own label in the help dialog, so a new paragraph needs only a new entry.
const QStringList kContextHelp{
    QStringLiteral("Imagine you're playing a guessing game with a friend. You give them clues, one at a time, and "
                   "they try to guess the word. To make a good guess, your friend needs to remember what you've "
                   "already said. This \"remembering what came before\" is what we call context."),
    QStringLiteral("Large language models(LLM) like Gemini are similar. When you give them a prompt (like a question "
                   "or instruction), they use their knowledge and understanding of language to respond. But "
                   "sometimes, the prompt might be missing some important details."),
    QStringLiteral("The \"Save context\" setting allows LLM to use the information from the current stage (both what "
                   "you gave it and what it created) to build the prompts for the next stages.  Think of it like "
                   "giving the model more context about what you're trying to achieve."),
    QStringLiteral("Benefits:"),
    QStringLiteral("More Accurate Results: By understanding the previous steps, LLM can create more focused prompts "
                   "for the following stages. This can lead to more accurate results, especially when dealing with "
                   "tasks that rely on understanding the bigger picture (like filling in \"context-related columns\" "
                   "in a table)."),
};

ImageGenerationConfig newImageSource()
{
    return ImageGenerationConfig{};
}

// Typed characters other than digits and "." are dropped.
void keepNumberCharacters(QLineEdit *edit)
{
    // Filters the whole text, so pasted text is covered as well as single key presses.
    const QString typed = edit->text();
    QString kept;
    for (QChar ch : typed)
        if ((ch >= u'0' && ch <= u'9') || ch == u'.')
            kept.append(ch);
    // Calling setText emits textChanged again and re-enters this function through the field's
    // handler. The second pass finds nothing to drop, and this check ends the recursion.
    if (kept != typed) {
        // Moves the caret back by the number of dropped characters, since setText would leave it
        // at the end. Typing "a" into "12" after the 1 gives "1a2" with the caret at 2; one
        // character is dropped, so it returns to 1. The lower bound keeps it from going negative.
        const int caret = std::max(0, edit->cursorPosition() - int(typed.size() - kept.size()));
        edit->setText(kept);
        edit->setCursorPosition(caret);
    }
}

// Waits for the screen and drops any result, because the pages report through their save callbacks
// instead.
QCoro::Task<void> openAndForget(QWidget *context, bool wide, QWidget *page)
{
    auto task = openScreen(context, wide, page);
    co_await task;
}

// The panel itself: rebuilt by the value type editor after every change it makes through `update`.
class ValueSourcePanel : public QWidget {
public:
    // The schema is copied but the column is kept by reference, so the column must outlive the
    // panel and any save callback that runs while the panel exists.
    ValueSourcePanel(InputType kind, const SchemaContext &schema, ColumnDefinition &column, ValueSourceUpdate update,
                     QWidget *parent)
        : QWidget(parent), m_kind(kind), m_schema(schema), m_column(column), m_update(std::move(update))
    {
        setObjectName(QStringLiteral("value_source_panel"));
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        switch (kind) {
        case InputType::text:
        case InputType::number: buildValueField(); break;
        case InputType::date: buildDateField(); break;
        case InputType::formula: buildFormulaField(); break;
        case InputType::api: buildWebhookField(); break;
        case InputType::ai: buildAiPanel(); break;
        }
    }

private:
    // Runs `action` on the column through the editor's rebuild, unless the panel is gone.
    void change(std::function<void()> action)
    {
        // The action may lead to this panel being replaced, so nothing here touches a member after
        // the call. Without an update function the column is changed in place and no rebuild
        // follows.
        if (m_update)
            m_update(std::move(action));
        else
            action();
    }

    // Writes each edit straight to the column instead of through change(), because a rebuild on
    // every key press would replace the field being typed in.
    void buildValueField()
    {
        auto *field = new OutlinedField(QStringLiteral("Value"), this);
        field->setObjectName(QStringLiteral("value_input_text_field"));
        field->lineEdit()->setAccessibleName(QStringLiteral("Value"));
        field->setLeadingIcon(m_kind == InputType::number ? icons::kNumbers : icons::kTextFields);
        // Filled before the handler is connected, so loading a value neither filters it nor writes
        // it back.
        field->setText(m_column.value);
        QLineEdit *edit = field->lineEdit();
        if (m_kind == InputType::number)
            edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        ColumnDefinition *column = &m_column;
        const bool number = m_kind == InputType::number;
        // The filter has to run before the column is written: typing "12a" into a number field
        // stores "12".
        connect(edit, &QLineEdit::textChanged, this, [edit, column, number] {
            if (number)
                keepNumberCharacters(edit);
            column->value = edit->text();
        });
        m_layout->addWidget(field);
    }

    void buildDateField()
    {
        // The field's callback holds a guarded pointer, which turns null when the panel is
        // destroyed, so a late call does nothing.
        QPointer<ValueSourcePanel> self(this);
        auto *field = new DateValueField(
            m_column.value,
            [self](const QString &text) {
                if (!self)
                    return;
                ColumnDefinition *column = &self->m_column;
                // Captures the column and the text by value, not the panel, so the action does not
                // depend on the panel surviving the update.
                self->change([column, text] { column->value = text; });
            },
            QStringLiteral("Date value"), this);
        field->setObjectName(QStringLiteral("date_value_field"));
        m_layout->addWidget(field);
    }

    void buildFormulaField()
    {
        // The stored formula carries one leading character that is not part of the expression;
        // mid(1) removes it, and an empty value stays empty.
        const QString expression = m_column.value.mid(1);
        auto *field = new SummaryField(QStringLiteral("Formula"), formulaToReadableText(expression, m_schema),
                                       icons::kFunctions, this);
        field->setObjectName(QStringLiteral("formula_input_text_field"));
        connect(field, &SummaryField::activated, this, [this] {
            QPointer<ValueSourcePanel> self(this);
            auto onSave = [self](const QString &formula) {
                if (!self)
                    return;
                ColumnDefinition *column = &self->m_column;
                // Stores the page's text unchanged. Since the readers here skip the first
                // character, the text handed back must include that leading character.
                self->change([column, formula] { column->value = formula; });
            };
            // Reads the column at the moment of the click, so the page starts from the current
            // formula rather than the one present when the panel was built.
            auto *page = new FormulaEditorPage(m_schema.columns, m_schema.variables, m_schema.wideLayout,
                                               m_column.value.mid(1), onSave);
            open(page);
        });
        m_layout->addWidget(field);
    }

    void buildWebhookField()
    {
        auto *field = new SummaryField(QStringLiteral("Webhook"), m_column.webhook ? m_column.webhook->url : QString(),
                                       valueSourceIcons::kLink, this);
        field->setObjectName(QStringLiteral("webhook_input_text_field"));
        connect(field, &SummaryField::activated, this, [this] {
            QPointer<ValueSourcePanel> self(this);
            auto onSave = [self](const WebhookConfig &config) {
                if (!self)
                    return;
                ColumnDefinition *column = &self->m_column;
                self->change([column, config] { column->webhook = config; });
            };
            // The page gets a copy, or the defaults when no webhook is set. The column itself
            // changes on save, so leaving without saving does not create a webhook.
            const WebhookConfig config =
                m_column.webhook ? copyWebhookConfig(*m_column.webhook) : defaultWebhookConfig();
            open(new WebhookConfigPage(config, m_schema, onSave));
        });
        m_layout->addWidget(field);
    }

    // Detached so that the click handler returns while the screen is still open.
    void open(QWidget *page) { runDetached(openAndForget(this, m_schema.wideLayout, page)); }

    void buildAiPanel()
    {
        // The presence of an image config alone decides the mode; a column with neither config is
        // shown as Text.
        const bool image = m_column.imagen.has_value();
        const QString segment = image ? QStringLiteral("Image") : QStringLiteral("Text");
        auto *segments = new SegmentedButton({QStringLiteral("Text"), QStringLiteral("Image")}, this);
        segments->setObjectName(QStringLiteral("ai_segment"));
        segments->setAccessibleName(QStringLiteral("AI source"));
        // Set before the signal is connected; otherwise showing the current mode would count as a
        // switch and reset the source.
        segments->setCurrentIndex(image ? 1 : 0);
        ColumnDefinition *column = &m_column;
        connect(segments, &SegmentedButton::currentIndexChanged, this, [this, column](int index) {
            const bool toImage = index == 1;
            // Queued because the change can rebuild the panel and destroy the segmented button
            // while it is still emitting its signal. With the panel as context object, the call is
            // dropped if the panel goes away first.
            QMetaObject::invokeMethod(
                this,
                [this, column, toImage] {
                    change([column, toImage] {
                        if (toImage) {
                            // The image config is assigned after the reset so that the reset
                            // cannot discard it.
                            resetValueSource(*column, InputType::text);
                            column->imagen = newImageSource();
                        } else {
                            resetValueSource(*column, InputType::ai);
                        }
                    });
                },
                Qt::QueuedConnection);
        });
        m_layout->addWidget(segments, 0, Qt::AlignLeft);
        m_layout->addSpacing(20);

        // Stays empty when the column has neither config.
        QString prompt;
        if (m_column.autofill)
            prompt = m_column.autofill->prompt;
        else if (m_column.imagen)
            prompt = m_column.imagen->prompt;
        auto *field = new SummaryField(segment + QStringLiteral(" Prompt"), templateToReadableText(prompt, m_schema),
                                       image ? valueSourceIcons::kImage : valueSourceIcons::kAutoAwesome, this);
        field->setObjectName(QStringLiteral("ai_input_text_field"));
        // The mode is captured when the panel is built; a switch made through the update function
        // rebuilds the panel and renews it.
        connect(field, &SummaryField::activated, this, [this, image] { openPromptPage(image); });
        m_layout->addWidget(field);

        if (!image) {
            m_layout->addSpacing(10);
            m_layout->addWidget(queuedSwitchRow(QStringLiteral("enable_context"), QStringLiteral("Save row context"),
                                                m_column.autofill && m_column.autofill->saveContext, this, this,
                                                [this, column](bool on) {
                                                    change([column, on] {
                                                        // The switch edits an existing config and does not
                                                        // create one; without a config it shows as off.
                                                        if (column->autofill)
                                                            column->autofill->saveContext = on;
                                                    });
                                                    dropKeyboardFocus();
                                                }));
            m_layout->addSpacing(5);

            auto *help = new QLabel(this);
            help->setObjectName(QStringLiteral("context_help"));
            help->setProperty("textStyle", QStringLiteral("caption"));
            help->setWordWrap(true);
            help->setTextFormat(Qt::RichText);
            // The link color is written into the rich text itself, so the whole text must be set
            // again when the color scheme changes.
            const auto writeHelp = [help] {
                help->setText(QStringLiteral("If enabled, subsequent stages will use the input and output data from "
                                             "this stage to construct their prompts. This can lead to more accurate "
                                             "results, especially for context-related columns. <a href=\"details\" "
                                             "style=\"color: %1; text-decoration: none;\">Details</a>")
                                  .arg(currentScheme().primary.name()));
            };
            writeHelp();
            onSchemeChange(help, writeHelp);
            help->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
            // The link target is just a marker: QLabel does not open links itself by default, and
            // the signal shows the dialog instead.
            connect(help, &QLabel::linkActivated, this, [this] { runDetached(showDetails()); });
            m_layout->addWidget(help);
            m_layout->addSpacing(15);
            m_layout->addWidget(styledLabel(
                QStringLiteral("Columns also support context. Enable it in the prompt editor."), "caption", this));
        }
        m_layout->addSpacing(m_schema.wideLayout ? 5 : 50);
    }

    // Both branches follow the same path: copy the current config or start a new one, open the
    // page, and replace the column's config on save.
    void openPromptPage(bool image)
    {
        QPointer<ValueSourcePanel> self(this);
        if (image) {
            auto onSave = [self](const ImageGenerationConfig &config) {
                if (!self)
                    return;
                ColumnDefinition *column = &self->m_column;
                self->change([column, config] { column->imagen = config; });
            };
            const ImageGenerationConfig config =
                m_column.imagen ? copyImageGenerationConfig(*m_column.imagen) : newImageSource();
            open(new ImageGenerationEditorPage(config, onSave, m_schema.session, m_schema));
            return;
        }
        auto onSave = [self](const TextGenerationConfig &config) {
            if (!self)
                return;
            ColumnDefinition *column = &self->m_column;
            // Replaces the whole config, including saveContext from the switch above, so anything
            // the page's copy lacks would be lost here.
            self->change([column, config] { column->autofill = config; });
        };
        const TextGenerationConfig config =
            m_column.autofill ? copyTextGenerationConfig(*m_column.autofill) : TextGenerationConfig{};
        open(new TextGenerationEditorPage(config, onSave, m_schema.session, m_schema));
    }

    QCoro::Task<void> showDetails()
    {
        // Copied into a local so that the content builder does not need the panel while the dialog
        // is open.
        const bool wide = m_schema.wideLayout;
        auto task = showAppDialog([wide](QWidget *, const Rebuild &) -> QWidget * { return contextHelpContent(wide); },
                                  this, wide, helpDialogOptions(450));
        // The panel may be gone when this resumes; code added after it would need a guarded
        // pointer before using members.
        co_await task;
    }

public:
    // Static, since it depends on nothing but the layout width. The returned widget has no parent,
    // so the caller must place it in one.
    static QWidget *contextHelpContent(bool wide)
    {
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("context_details"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // Together with the resizable body this fits the text to the available width, leaving
        // vertical scrolling only.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 10, 0, 0);
        column->setSpacing(14);
        for (const QString &paragraph : kContextHelp)
            column->addWidget(styledLabel(paragraph, "body", body));
        // Takes up spare height so that short content stays at the top instead of spreading out.
        column->addStretch(1);
        // Called once the layout is filled, as QScrollArea expects the layout to be in place; the
        // scroll area then owns the body.
        scroll->setWidget(body);
        // The wide form asks for at least 360 pixels of height; the narrow one leaves the height
        // to its container.
        if (wide)
            scroll->setMinimumHeight(360);
        return scroll;
    }

private:
    InputType m_kind;
    // A copy, so pages opened later do not rely on the caller's object still existing.
    SchemaContext m_schema;
    ColumnDefinition &m_column;
    // May be empty; change() then applies actions directly.
    ValueSourceUpdate m_update;
    QVBoxLayout *m_layout;
};

} // namespace

// The panel class is local to this source, so callers receive a plain QWidget owned by the given
// parent. A null parent leaves ownership with the caller.
QWidget *buildValueSourcePanel(InputType kind, const SchemaContext &schema, ColumnDefinition &column,
                               ValueSourceUpdate update, QWidget *parent)
{
    return new ValueSourcePanel(kind, schema, column, std::move(update), parent);
}

} // namespace qv
