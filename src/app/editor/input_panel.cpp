/*
 * Shows a pipeline's input columns and variables, and carries out adding, editing and deleting
 * them. The panel reads the live pipeline once, in its constructor, and does not refresh itself:
 * the rebuildEditor and onChanged callbacks have to bring up a new one after a change. The column
 * dialog edits a copy held in a ColumnDialogState that its closures share, and only Save passes
 * that copy to onConfirm. The changes to the pipeline go through EditorLink::confirmedChange,
 * which writes them and undoes them in memory when the store refuses. Columns and variables run
 * through the same code, told apart by a bool or by the kind string.
 */
#include "app/editor/input_panel.h"

#include "app/editor/editor_widgets.h"
#include "core/datetime/date_template.h"
#include "core/model/enum_names.h"
#include "editors/date_format_dialog.h"
#include "platform/channel/detached_task.h"
#include "tables/export/format_date_export.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/card.h"
#include "ui/common/kit/fit_scroll_area.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/kit/segmented_button.h"
#include "ui/common/kit/switch_row.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/save_refused.h"
#include "ui/common/theme/material_icons.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace qv {

// Shown as plain text, so the dashes and line breaks here appear exactly as written.
const QString kKeepUnmappedHelp = QStringLiteral(
    "Automatically include unmapped columns in your output files when you run the pipeline. This allows you "
    "to:\n\n- Focus on data processing logic: By ignoring unused columns, you can concentrate on the core "
    "transformations happening within your pipeline.\n\n- Build generic pipelines: This functionality makes it "
    "easier to create pipelines that only require essential input columns.\nFor example, imagine a pipeline "
    "that sorts and retrieves the top 10 records in each group. You'd only need two generic input columns: "
    "\"sort_by\" and \"group_by.\" Simply map these to the corresponding columns in your input file when running "
    "the pipeline.\n\nImportant note:\n\n- Unmapped columns are only included in output files. They will not be "
    "displayed in stage test results because the stage test reflects Quorvellan's internal data structure, not "
    "the final formatted output.\n\n- Keep in mind that unmapped columns will be dropped entirely if your "
    "pipeline includes a group-aggregation stage. This is because aggregation operations generate new columns "
    "and replace old ones entirely. ");

namespace {

// Empties a layout including nested ones. The widgets belong to the parent widget and not to the
// layout, so deleting the layout alone would leave them on screen.
void clearLayout(QLayout *layout)
{
    // takeAt() hands the item over to the caller, which is why each one is deleted at the end of
    // the loop.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater() waits for the event loop; without hide() the old widget would stay
            // visible among the new ones until then.
            w->hide();
            w->deleteLater();
        } else if (QLayout *l = item->layout()) {
            // The item is the layout itself.
            clearLayout(l);
        }
        delete item;
    }
}

// What the column dialog keeps while it is open.
struct ColumnDialogState {
    // Compared in the code and also shown in labels and messages, so a change of wording here
    // changes which parts of the dialog appear.
    QString kind; // "Column" or "Variable"
    ColumnDefinition column;
    // Save is possible exactly while this is empty (see canSave in showColumnDialog()).
    std::optional<QString> error;
    QList<ColumnDefinition> sameKind; // the list the duplicate test looks at
};

QString emptyNameError(const QString &kind)
{
    return kind + QStringLiteral(" name is empty.");
}

// Works out the error anew from the current name. The comparison is exact: "Price" and "price"
// count as different names, and a name of one space is not empty.
void checkName(ColumnDialogState &s)
{
    s.error.reset();
    if (s.column.name.isEmpty())
        s.error = emptyNameError(s.kind);
    for (const ColumnDefinition &other : std::as_const(s.sameKind)) {
        // The entry being edited is not its own duplicate.
        if (other.id != s.column.id && other.name == s.column.name) {
            // Renaming a variable to "region" while another one has that name gives "A variable
            // named region already exists."
            s.error = QStringLiteral("A ") + s.kind.toLower() + QStringLiteral(" named ") + s.column.name
                + QStringLiteral(" already exists.");
            break;
        }
    }
}

// The small dialog of one option: a text field whose changes only Save keeps.
void showOptionDialog(QWidget *context, const QString &text, int width, std::function<void(const QString &)> onSave)
{
    // Shared by the text field, which writes it, and onSave, which reads it. Closing the dialog
    // without Save just drops it.
    auto typed = std::make_shared<QString>(text);
    AppDialogOptions o;
    o.maxHeight = 150;
    o.width = width;
    o.fullHeightSheet = true;
    o.sheetHandle = true;
    // There is no wait in this coroutine, so its captures are read before the call returns.
    o.onSave = [typed, onSave](QWidget *, const Rebuild &) -> QCoro::Task<void> {
        onSave(*typed);
        co_return;
    };
    // The lambda captures nothing and takes all it needs as parameters: those are copied into the
    // coroutine's frame, whereas captures would go with the temporary lambda at the end of this
    // statement, while the dialog is still open.
    runDetached([](QWidget *ctx, std::shared_ptr<QString> t, AppDialogOptions options) -> QCoro::Task<void> {
        const DialogBuilder builder = [t](QWidget *, const Rebuild &) -> QWidget * {
            // Starts from the shared text and not from the original one, so running the builder
            // again would keep what has been typed.
            auto *edit = new QLineEdit(*t);
            edit->setObjectName(QStringLiteral("option_input"));
            edit->setAccessibleName(QStringLiteral("Option"));
            QObject::connect(edit, &QLineEdit::textChanged, edit, [t](const QString &s) { *t = s; });
            return edit;
        };
        co_await showAppDialog(builder, ctx, true, options);
    }(context, typed, o));
}

// The column dialog's content below the name and type: the options switch, the input format,
// the options, the error and the date note. Rebuilt after every change.
class ColumnDialogDetails : public QWidget {
public:
    ColumnDialogDetails(std::shared_ptr<ColumnDialogState> state, bool asDialog, Rebuild syncButtons)
        : m_state(std::move(state)), m_asDialog(asDialog), m_sync(std::move(syncButtons))
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(8);
        // Already calls m_sync at its end, thus while the dialog's builder is still running.
        rebuild();
    }

    // Discards the whole content and builds it again from m_state, so no widget here holds state
    // of its own. A direct call is right only when the signal's sender is not one of these
    // widgets; they go through later().
    void rebuild()
    {
        clearLayout(m_layout);
        ColumnDefinition &c = m_state->column;
        QPointer<ColumnDialogDetails> self(this);
        if (m_state->kind == QLatin1String("Variable") && c.type == ColumnType::text) {
            auto *sw = (new SwitchRow(QStringLiteral("Select from options"), {}, this))
                           ->withKey(QStringLiteral("enable_var_select"))
                           ->checked(c.options.has_value());
            connect(sw, &SwitchRow::toggled, this, [this](bool on) {
                if (QWidget *f = focusWidget())
                    f->clearFocus();
                // The presence of the list is the setting: an empty list means "select from
                // options" with no options yet, and no list means free text. Switching off
                // discards the options, so switching on again starts with none.
                if (on)
                    m_state->column.options = QStringList();
                else
                    m_state->column.options.reset();
                later();
            });
            m_layout->addWidget(sw);
        }
        if (!c.options) {
            // Only a date column without options gets the format row; variables have no input
            // format.
            if (m_state->kind == QLatin1String("Column") && c.type == ColumnType::date) {
                auto *row = new QHBoxLayout;
                row->addWidget(plainLabel(QStringLiteral("Input format:"), this), 1);
                // Stays "Unknown" for a column without a format. When the sample date cannot be
                // formatted, the pattern itself is shown instead.
                QString sample = QStringLiteral("Unknown");
                if (!c.format.isEmpty())
                    sample = formatDateWithTemplate(c.format, previewSampleMicros(), false,
                                                    c.locale.isEmpty() ? std::nullopt : std::optional(c.locale))
                                 .value_or(c.format);
                auto *format = makeButton(controlText(sample), ButtonVariant::Text, this);
                format->setObjectName(QStringLiteral("input_format"));
                format->setAccessibleName(QStringLiteral("Input format"));
                connect(format, &QPushButton::clicked, this, [this, self] {
                    const ColumnDefinition &col = m_state->column;
                    // The callbacks own the state but only watch the widget: a choice made after
                    // these details have gone is still kept in the state, and no deleted widget is
                    // touched.
                    const auto state = m_state;
                    runDetached(showDateFormatDialog(
                        this, col.format.isEmpty() ? QStringLiteral("General") : col.format, col.locale,
                        [state, self](const QString &locale) {
                            // Stored as chosen, "en-US" included (an empty locale reads as "en-US").
                            state->column.locale = locale;
                            if (self)
                                self->later();
                        },
                        [state, self](const QString &format) {
                            // "General" is the date dialog's word for no format. It is stored as
                            // an empty string, which is turned back into "General" when the dialog
                            // is opened again.
                            state->column.format = format == QLatin1String("General") ? QString() : format;
                            if (self)
                                self->later();
                        },
                        m_asDialog));
                });
                row->addWidget(format);
                m_layout->addLayout(row);
            }
        } else {
            auto *head = new QHBoxLayout;
            head->addWidget(plainLabel(QStringLiteral("Options"), this, "titleMedium"), 1);
            auto *add = makeIconButton(icons::kAdd, QStringLiteral("Add option"), this);
            add->setObjectName(QStringLiteral("add_option"));
            connect(add, &QToolButton::clicked, this, [this, self] {
                const auto state = m_state;
                showOptionDialog(this, QString(), 300, [state, self](const QString &text) {
                    // The list is tested again because time passes between opening the dialog and
                    // Save; if the options were switched off meanwhile, the text is dropped. Empty
                    // and repeated texts are accepted.
                    if (state->column.options)
                        state->column.options->append(text);
                    if (self)
                        self->later();
                });
            });
            head->addWidget(add);
            m_layout->addLayout(head);
            for (int i = 0; i < c.options->size(); ++i) {
                auto *row = new QHBoxLayout;
                // The button has no text of its own: the label laid out inside it shortens a long
                // option. That is why the accessible name is set by hand.
                auto *option = makeButton(QString(), ButtonVariant::Text, this);
                option->setObjectName(QStringLiteral("option"));
                option->setAccessibleName(c.options->at(i));
                auto *optionText = new ElidedLabel(c.options->at(i), option);
                // Lets clicks pass through the label to the button below it.
                optionText->setAttribute(Qt::WA_TransparentForMouseEvents);
                auto *inner = new QHBoxLayout(option);
                inner->setContentsMargins(12, 0, 12, 0);
                inner->addWidget(optionText);
                option->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                // The index is that of the last rebuild. The list can be shorter by the time of
                // the click, since a rebuild is queued and not immediate: after one of three
                // options is deleted, a click on the old third row finds index 2 outside a list of
                // two and does nothing.
                connect(option, &QPushButton::clicked, this, [this, self, i] {
                    const auto state = m_state;
                    if (!state->column.options || i >= state->column.options->size())
                        return;
                    showOptionDialog(this, state->column.options->at(i), 450, [state, self, i](const QString &text) {
                        // Checked a second time, as the list may also have changed while the
                        // option dialog was open.
                        if (state->column.options && i < state->column.options->size())
                            (*state->column.options)[i] = text;
                        if (self)
                            self->later();
                    });
                });
                row->addWidget(option, 1);
                auto *remove = makeIconButton(icons::kDelete, QStringLiteral("Delete option"), this);
                remove->setObjectName(QStringLiteral("delete_option"));
                // Removes the option at once but leaves the rebuild to later(), because the
                // rebuild deletes the very button whose signal is running.
                connect(remove, &QToolButton::clicked, this, [this, i] {
                    if (m_state->column.options && i < m_state->column.options->size())
                        m_state->column.options->removeAt(i);
                    later();
                });
                row->addWidget(remove);
                m_layout->addLayout(row);
            }
        }
        if (m_state->error) {
            auto *error = plainLabel(*m_state->error, this, "error");
            error->setObjectName(QStringLiteral("column_error"));
            error->setWordWrap(true);
            m_layout->addWidget(error);
        }
        if (m_state->kind == QLatin1String("Column") && c.type == ColumnType::date) {
            auto *note = plainLabel(QStringLiteral("This setting only applies to CSV files or XLSX files where column "
                                                   "is plain text. If your input file is XLSX and the column type is "
                                                   "date already, you can ignore this setting."),
                                    this, "caption");
            note->setWordWrap(true);
            m_layout->addWidget(note);
        }
        // Tells the dialog that its content has changed. By now m_state->error, which canSave
        // reads, is up to date.
        if (m_sync)
            m_sync();
    }

    // Rebuilds once the signal that asked for it has returned (its sender may be rebuilt away).
    void later()
    {
        // Several calls in a row queue several rebuilds. Each one reads m_state afresh, so the
        // last shows the final state.
        QPointer<ColumnDialogDetails> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->rebuild();
            },
            Qt::QueuedConnection);
    }

private:
    // Shared with the dialog's closures, which may outlive this widget.
    std::shared_ptr<ColumnDialogState> m_state;
    // Only passed on to the date format dialog.
    bool m_asDialog;
    Rebuild m_sync;
    QVBoxLayout *m_layout;
};

} // namespace

// Shows the name and type as they were when the tile was made and knows nothing of the pipeline;
// what a tap or a delete does is up to the two callbacks, either of which may be empty.
ColumnListTile::ColumnListTile(const QString &name, ColumnType type, std::function<void()> onTap,
                               std::function<void()> onDelete, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("column_tile"));
    setAccessibleName(name);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new Card(Card::Style::Filled, this);
    card->setClickable(true);
    connect(card, &Card::clicked, this, [onTap] {
        if (onTap)
            onTap();
    });
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *title = new ElidedLabel(name, card);
    title->setObjectName(QStringLiteral("tile_title"));
    title->setProperty("textStyle", QStringLiteral("titleMedium"));
    text->addWidget(title);
    text->addWidget(plainLabel(enumName(type), card, "caption"));
    row->addLayout(text, 1);
    auto *remove = makeIconButton(icons::kDelete, QStringLiteral("Delete"), card);
    remove->setObjectName(QStringLiteral("delete_tile"));
    connect(remove, &QToolButton::clicked, this, [onDelete] {
        if (onDelete)
            onDelete();
    });
    row->addWidget(remove);
    card->body()->addLayout(row);
    outer->addWidget(card);
}

// Everything is built here, in order: the switch, the segment choice, then either the hint or the
// list. Handlers that run later use m_fields or their own copies, not the local reference to the
// pipeline.
InputPanel::InputPanel(Fields fields, QWidget *parent) : QWidget(parent), m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("input_panel"));
    const Pipeline &p = *m_fields.link.pipeline;
    const bool wide = m_fields.editorContext.wideLayout;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *keep = (new SwitchRow(QStringLiteral("Keep Unmapped Columns"), {}, this))
                     ->withKey(QStringLiteral("keep_unmapped"))
                     ->checked(p.input.keepUnmapped);
    auto *help = makeIconButton(icons::kInfo, QStringLiteral("About keeping unmapped columns"), this);
    help->setObjectName(QStringLiteral("keep_unmapped_help"));
    connect(help, &QToolButton::clicked, this, [this, wide] { showKeepUnmappedHelp(this, wide); });
    keep->addLeading(help);
    // Connected after the initial state is set, so showing the stored value does not start a
    // write.
    connect(keep, &SwitchRow::toggled, this,
            [this](bool on) { runDetached(setKeepUnmapped(this, m_fields.link, on, m_fields.onChanged)); });
    layout->addWidget(keep);

    // The chosen segment is kept outside the panel, so it survives the rebuild that replaces the
    // panel. Without it the columns are shown.
    const bool variables = m_fields.segment && *m_fields.segment == QLatin1String("variables");
    auto *segments = new SegmentedButton({QStringLiteral("Columns"), QStringLiteral("Variables")}, this);
    segments->setObjectName(QStringLiteral("input_segment"));
    segments->setAccessibleName(QStringLiteral("Columns or variables"));
    segments->setCurrentIndex(variables ? 1 : 0);
    // Only records the choice and asks for a rebuild; this panel does not swap its list itself.
    // The index is set before connecting, so opening the panel does not ask for one.
    connect(segments, &SegmentedButton::currentIndexChanged, this, [this](int index) {
        if (m_fields.segment)
            *m_fields.segment = index == 1 ? QStringLiteral("variables") : QStringLiteral("columns");
        if (m_fields.rebuildEditor)
            m_fields.rebuildEditor();
    });
    layout->addWidget(segments, 0, Qt::AlignLeft);
    layout->addWidget(makeDivider(this));

    // The hint appears only when both lists are empty. With columns but no variables, the
    // variables segment shows an empty list.
    if (p.input.columns.isEmpty() && p.input.variables.isEmpty()) {
        layout->addWidget(makeHint(wide ? QString() : QStringLiteral("Tap + to add a new column/variable"), this), 1);
        return;
    }
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    const QList<ColumnDefinition> &entries = variables ? p.input.variables : p.input.columns;
    for (int i = 0; i < entries.size(); ++i) {
        // Each tile's closures get their own copies, so they do not read them through a panel that
        // may have been deleted.
        const EditorLink link = m_fields.link;
        const SchemaContext ctx = m_fields.editorContext;
        const EditorChanged changed = m_fields.onChanged;
        QPointer<InputPanel> self(this);
        // The index is the entry's position when the panel was built; editEntry() and
        // deleteEntry() check it against the list as it is then.
        auto onTap = [self, link, ctx, changed, i, variables] {
            if (!self)
                return;
            if (variables)
                editVariable(self, link, ctx, i, changed);
            else
                editInputColumn(self, link, ctx, i, changed);
        };
        auto onDelete = [self, link, changed, i, variables] {
            if (!self)
                return;
            runDetached(variables ? deleteVariable(self, link, i, changed) : deleteInputColumn(self, link, i, changed));
        };
        rows->addWidget(new ColumnListTile(entries[i].name, entries[i].type, onTap, onDelete, list));
    }
    if (!variables)
        rows->addSpacing(60);
    // Takes up the spare height, so that a few tiles stay at the top and are not spread out.
    rows->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
}

// Opens the dialog and returns at once; the result comes only through onConfirm. The column is
// taken by value, so closing the dialog without Save leaves the caller's entry as it was.
void showColumnDialog(QWidget *context, const SchemaContext &editorContext, ColumnDefinition column,
                      const QString &columnKind,
                      std::function<QCoro::Task<bool>(QWidget *context, ColumnDefinition column)> onConfirm)
{
    auto state = std::make_shared<ColumnDialogState>();
    state->kind = columnKind;
    state->column = std::move(column);
    // A copy from the moment of opening: the duplicate test does not see entries that are added
    // later.
    state->sameKind = columnKind == QLatin1String("Variable") ? editorContext.variables : editorContext.columns;
    // A new entry has no name, so it opens with this error and cannot be saved yet. The duplicate
    // test first runs when the name is edited.
    if (state->column.name.isEmpty())
        state->error = emptyNameError(columnKind);
    const bool asDialog = editorContext.wideLayout;

    AppDialogOptions o;
    o.fullHeightSheet = true;
    o.sheetHandle = true;
    o.canSave = [state] { return !state->error.has_value(); };
    // Task<void> has no value to answer with, so a refused write is reported by an exception.
    // After the wait only the local task is used, not the captures.
    o.onSave = [state, onConfirm](QWidget *ctx, const Rebuild &) -> QCoro::Task<void> {
        auto confirmed = onConfirm(ctx, state->column);
        if (!co_await confirmed)
            throw SaveRefused();
    };
    const DialogBuilder builder = [state, asDialog](QWidget *, const Rebuild &sync) -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("column_dialog"));
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto *name = new OutlinedField(state->kind + QStringLiteral(" name"), content);
        name->setObjectName(QStringLiteral("column_name"));
        name->lineEdit()->setAccessibleName(state->kind + QStringLiteral(" name"));
        name->lineEdit()->setMaxLength(50);
        // Set before textChanged is connected, so filling in the stored name runs neither the
        // check nor a rebuild.
        name->setText(state->column.name);
        column->addWidget(name);

        auto *typeLabel = plainLabel(state->kind + QStringLiteral(" type"), content, "label");
        column->addWidget(typeLabel);
        auto *type = new QComboBox(content);
        type->setObjectName(QStringLiteral("column_type"));
        type->setAccessibleName(state->kind + QStringLiteral(" type"));
        // Each item carries its enum value as data, which the handler below reads back instead of
        // relying on the position.
        for (ColumnType t : {ColumnType::text, ColumnType::number, ColumnType::date})
            type->addItem(enumName(t), int(t));
        // Here the enum value is used as the position, so the items above must be listed in the
        // order of the values, without gaps; a new ColumnType has to keep to that.
        type->setCurrentIndex(int(state->column.type));
        column->addWidget(type);

        auto *details = new ColumnDialogDetails(state, asDialog, sync);
        column->addWidget(details);
        column->addStretch(1);
        QPointer<ColumnDialogDetails> d(details);
        // The name field lies outside the details, so it may rebuild them directly without
        // deleting the sender of this signal, and the typing goes on undisturbed.
        QObject::connect(name->lineEdit(), &QLineEdit::textChanged, content, [state, d](const QString &text) {
            state->column.name = text;
            checkName(*state);
            if (d)
                d->rebuild();
        });
        // Unlike currentIndexChanged, activated is sent only for a choice by the user, so setting
        // the index in code does not clear a stored format.
        QObject::connect(type, &QComboBox::activated, content, [state, d, type](int index) {
            state->column.type = ColumnType(type->itemData(index).toInt());
            // Format and locale describe how a date is read; kept, they would stay in the entry
            // after a change from date to text.
            state->column.format.clear();
            state->column.locale.clear();
            if (d)
                d->later();
        });
        return content;
    };
    // Parameters in place of captures, for the same reason as in showOptionDialog(): the lambda is
    // gone before the dialog closes.
    runDetached([](QWidget *ctx, DialogBuilder b, bool wide, AppDialogOptions options) -> QCoro::Task<void> {
        co_await showAppDialog(b, ctx, wide, options);
    }(context, builder, asDialog, o));
}

// Only text to read: no onSave is given, and the detached dialog reports nothing back to the
// caller.
void showKeepUnmappedHelp(QWidget *context, bool asDialog)
{
    AppDialogOptions o;
    o.width = 450;
    o.maxHeight = 600;
    o.fillHeight = false;
    o.fullHeightSheet = true;
    o.saveText = QString();
    runDetached([](QWidget *ctx, bool wide, AppDialogOptions options) -> QCoro::Task<void> {
        const DialogBuilder builder = [](QWidget *, const Rebuild &) -> QWidget * {
            auto *text = new QLabel(kKeepUnmappedHelp);
            text->setObjectName(QStringLiteral("keep_unmapped_text"));
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            return new FitScrollArea(text);
        };
        co_await showAppDialog(builder, ctx, wide, options);
    }(context, asDialog, o));
}

namespace {

void addEntry(QWidget *context, const EditorLink &link, const SchemaContext &editorContext,
              std::function<void()> rebuildEditor, bool variable)
{
    // Starts as text with an empty name, which makes the dialog open with Save refused until a
    // name is typed.
    ColumnDefinition column(QString(), ColumnType::text);
    showColumnDialog(context, editorContext, column, variable ? QStringLiteral("Variable") : QStringLiteral("Column"),
                     [link, rebuildEditor, variable](QWidget *ctx, ColumnDefinition c) -> QCoro::Task<bool> {
                         // The dialog that holds this function may be gone by the answer: what is
                         // used after it is copied first.
                         const std::function<void()> rebuild = rebuildEditor;
                         if (QWidget *f = ctx->focusWidget())
                             f->clearFocus();
                         // Appends at the end of the list. confirmedChange() applies this to the
                         // live pipeline before the write and puts the earlier pipeline back if
                         // the store refuses, so no undo is needed here.
                         const std::function<void(Pipeline &)> change = [c, variable](Pipeline &p) {
                             (variable ? p.input.variables : p.input.columns).append(c);
                         };
                         // The captured link is needed only for the start of this call:
                         // confirmedChange() copies it before its first wait.
                         const bool stored = co_await link.confirmedChange(ctx, change);
                         // After a refused write nothing has changed, so the editor is not
                         // rebuilt; the answer false becomes SaveRefused in the dialog.
                         if (stored && rebuild)
                             rebuild();
                         co_return stored;
                     });
}

void editEntry(QWidget *context, const EditorLink &link, const SchemaContext &editorContext, int index,
               EditorChanged onChanged, bool variable)
{
    const QList<ColumnDefinition> &list = variable ? link.pipeline->input.variables : link.pipeline->input.columns;
    // A tap can come from a tile built for a longer list; such an index opens nothing.
    if (index < 0 || index >= list.size())
        return;
    // The whole entry is copied, so nothing of it is lost when Save puts the copy in place.
    const ColumnDefinition copy = copyColumn(list[index]);
    // Identifies the entry at Save. This needs copyColumn() to keep the id, as does checkName(),
    // which would otherwise report the entry as its own duplicate.
    const QString id = copy.id;
    showColumnDialog(context, editorContext, copy, variable ? QStringLiteral("Variable") : QStringLiteral("Column"),
                     [link, onChanged, variable, index, id](QWidget *ctx, ColumnDefinition c) -> QCoro::Task<bool> {
                         // The dialog that holds this function may be gone by the answer.
                         const EditorChanged changed = onChanged;
                         const std::function<void(Pipeline &)> change = [c, variable, index, id](Pipeline &p) {
                             QList<ColumnDefinition> &l = variable ? p.input.variables : p.input.columns;
                             // The list may have changed while the dialog was open, so the
                             // position alone is not enough: if entry 0 was deleted while entry 1
                             // of three was edited, index 1 now holds the former entry 2, and the
                             // differing id keeps it from being overwritten.
                             if (index < l.size() && l[index].id == id)
                                 l[index] = c;
                         };
                         const bool stored = co_await link.confirmedChange(ctx, change);
                         if (stored && changed)
                             changed();
                         co_return stored;
                     });
}

// Runs without asking first. Link and callback are taken by value, so they live in the coroutine's
// frame until the write has ended, even if the tile that started it has gone.
QCoro::Task<void> deleteEntry(QWidget *context, EditorLink link, int index, EditorChanged onChanged, bool variable)
{
    const std::function<void(Pipeline &)> change = [index, variable](Pipeline &p) {
        QList<ColumnDefinition> &l = variable ? p.input.variables : p.input.columns;
        // An index outside the list removes nothing.
        if (index >= 0 && index < l.size())
            l.removeAt(index);
    };
    co_await link.confirmedChange(context, change);
    // Called whether or not the store took the change: after a refusal the entry is back in
    // memory, and the rebuilt list shows it again.
    if (onChanged)
        onChanged();
}

} // namespace

// The last argument of the shared function picks the list: false for the columns, true for the
// variables. The five functions from here on differ in nothing else.
void addInputColumn(QWidget *context, const EditorLink &link, const SchemaContext &editorContext,
                    std::function<void()> rebuildEditor)
{
    addEntry(context, link, editorContext, std::move(rebuildEditor), false);
}

void addVariable(QWidget *context, const EditorLink &link, const SchemaContext &editorContext,
                 std::function<void()> rebuildEditor)
{
    addEntry(context, link, editorContext, std::move(rebuildEditor), true);
}

void editInputColumn(QWidget *context, const EditorLink &link, const SchemaContext &editorContext, int index,
                     EditorChanged onChanged)
{
    editEntry(context, link, editorContext, index, std::move(onChanged), false);
}

void editVariable(QWidget *context, const EditorLink &link, const SchemaContext &editorContext, int index,
                  EditorChanged onChanged)
{
    editEntry(context, link, editorContext, index, std::move(onChanged), true);
}

QCoro::Task<void> deleteInputColumn(QWidget *context, EditorLink link, int index, EditorChanged onChanged)
{
    co_await deleteEntry(context, std::move(link), index, std::move(onChanged), false);
}

QCoro::Task<void> deleteVariable(QWidget *context, EditorLink link, int index, EditorChanged onChanged)
{
    co_await deleteEntry(context, std::move(link), index, std::move(onChanged), true);
}

// The callback runs after a refused write too. If the switch was turned on and the store refuses,
// keepUnmapped is false again in memory, and only a rebuild brings the switch, which already shows
// on, back in line.
QCoro::Task<void> setKeepUnmapped(QWidget *context, EditorLink link, bool value, EditorChanged onChanged)
{
    const std::function<void(Pipeline &)> change = [value](Pipeline &p) { p.input.keepUnmapped = value; };
    co_await link.confirmedChange(context, change);
    if (onChanged)
        onChanged();
}

} // namespace qv
