/*
 * Lists a pipeline's exports and edits one export at a time on a private copy. A tap or an add
 * opens an editor that holds its own spec; saving hands that spec to a coroutine, which stores it
 * through the link's confirmed change and then calls back so the owner can rebuild. A refused
 * change is thrown as SaveRefused and skips that callback. Inside the editor, the form and the
 * column rows write into the same copied spec, and the rows hold pointers into its config list, so
 * changes to the order or number of configs go through a row rebuild.
 */
#include "app/editor/output_list.h"

#include "app/editor/editor_widgets.h"
#include "app/editor/export_name_field.h"
#include "core/formula/readable_text.h"
#include "core/model/validation.h"
#include "editors/output_format_field.h"
#include "platform/channel/detached_task.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/fit_scroll_area.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/save_refused.h"
#include "ui/common/tabbed_page_scaffold.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include <functional>

namespace qv {

namespace {

// Matches by id alone, whatever the exported flag says; this test keeps appendMissing from adding
// a second config for a column.
bool namesColumn(const ExportSpec &spec, const QString &id)
{
    return std::any_of(spec.configs.begin(), spec.configs.end(),
                       [&](const ExportColumnConfig &c) { return c.columnId == id; });
}

// Every source column no config names gets one, with `exported` as given, at the end.
void appendMissing(ExportSpec &spec, const QList<ColumnDefinition> &columns, bool exported)
{
    // Existing configs keep their place and their flag. With configs b, a and source columns a, b,
    // c the result is b, a, c, and a second call adds nothing.
    for (const ColumnDefinition &c : columns) {
        if (!namesColumn(spec, c.id))
            spec.configs.append(ExportColumnConfig(c.id, exported));
    }
}

// One tile of the list: title and subtitle, a delete button, the rest a button.
class OutputTile : public QWidget {
public:
    OutputTile(const QString &title, bool valid, const QString &subtitle, std::function<void()> onTap,
               std::function<void()> onDelete, QWidget *parent)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("output_tile"));
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 8, 0, 8);
        auto *text = new QVBoxLayout;
        text->setSpacing(2);
        auto *t = new ElidedLabel(title, this);
        t->setObjectName(QStringLiteral("output_title"));
        t->setProperty("textStyle", QStringLiteral("titleMedium"));
        t->setProperty("invalid", !valid);
        if (!valid)
            setSchemeStyleSheet(t, [](const ColorScheme &c) { return QStringLiteral("QLabel { color: %1; }").arg(c.error.name()); });
        text->addWidget(t);
        text->addWidget(plainLabel(subtitle, this, "caption"));
        row->addLayout(text, 1);
        auto *remove = makeIconButton(icons::kDelete, QStringLiteral("Delete output"), this);
        remove->setObjectName(QStringLiteral("delete_output"));
        // The tile is the connection's context object, so the connection ends with it. The
        // callback is captured by value because the constructor's parameter is gone by the time of
        // a click.
        QObject::connect(remove, &QToolButton::clicked, this, [onDelete] {
            if (onDelete)
                onDelete();
        });
        row->addWidget(remove);
    }

protected:
    // A tap counts on release and inside the tile, so dragging out before letting go cancels it.
    // Clicks on the delete button do not arrive here, because the button accepts its own mouse
    // events.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// Falls back in steps: the export's own table, then the main table, then the context's plain
// column list. An export whose table no longer exists therefore still gets columns to work with.
// The form, the rows and the name fields call this too, so they agree on the source.
QList<ColumnDefinition> exportSourceColumns(const ExportSpec &spec, const SchemaContext &context)
{
    if (const TableSchema *t = context.findTable(exportTableName(spec)))
        return t->columns;
    if (const TableSchema *main = context.findTable(mainTableName()))
        return main->columns;
    return context.columns;
}

// The tiles are built once from the pipeline as it is now and do not follow later changes; a
// changed pipeline needs a new list, which is what the change callback is for.
OutputList::OutputList(Fields fields, QWidget *parent) : QWidget(parent), m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("output_list"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const Pipeline &p = *m_fields.link.pipeline;
    const SchemaContext &ctx = m_fields.editorContext;
    // Without exports the hint is the whole content and no scroll area is created. In the wide
    // layout the hint's text is empty.
    if (p.exports.isEmpty()) {
        layout->addWidget(makeHint(ctx.wideLayout ? QString() : QStringLiteral("Tap + to add a new output"), this));
        return;
    }
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(25, 10, 25, 10);
    rows->setSpacing(0);
    QPointer<OutputList> self(this);
    for (int i = 0; i < p.exports.size(); ++i) {
        const ExportSpec &spec = p.exports[i];
        // An unset formula flag counts as plain text. The source columns are looked up when at
        // least one of the two names is a formula; otherwise an empty list is passed.
        const bool formula = spec.fileNameFormula.value_or(false) || spec.sheetNameFormula.value_or(false);
        const QString title = formulaSummaryText(
            spec, formula ? exportSourceColumns(spec, ctx) : QList<ColumnDefinition>(), ctx.variables);
        const QString table = exportTableName(spec);
        const QString subtitle =
            QStringLiteral("source table: ") + (table == mainTableName() ? QStringLiteral("Main") : table);
        if (i > 0)
            rows->addWidget(makeDivider(list));
        // The callbacks carry the position, not the spec, so a tap reads the pipeline's current
        // entry. The position can be outdated by then, which is why the methods behind them check
        // the range again.
        rows->addWidget(new OutputTile(
            title, validateExport(spec, ctx), subtitle,
            [self, i] {
                if (self)
                    self->editExport(i);
            },
            [self, i] {
                if (self)
                    runDetached(self->deleteExport(i));
            },
            list));
    }
    rows->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    layout->addWidget(scroll);
}

// The editor gets a copy of the spec, so the pipeline stays untouched until Save. The save
// callback captures copies of the link and the change callback instead of this list, because the
// list may be rebuilt while the editor is open.
void OutputList::editExport(int index)
{
    const Pipeline &p = *m_fields.link.pipeline;
    if (index < 0 || index >= p.exports.size())
        return;
    const EditorLink link = m_fields.link;
    const EditorChanged changed = m_fields.onChanged;
    auto *editor = new ExportEditor(p.exports[index], m_fields.editorContext,
                                    [link, index, changed](QWidget *ctx, ExportSpec spec) -> QCoro::Task<void> {
                                        co_await replaceExport(ctx, link, index, std::move(spec), changed);
                                    });
    // The lambda captures nothing and takes its values as parameters: parameters are copied into
    // the coroutine frame, while captures would die with the temporary lambda at the end of this
    // statement.
    runDetached([](QWidget *ctx, bool wide, QWidget *screen) -> QCoro::Task<void> {
        co_await openScreen(ctx, wide, screen);
    }(this, m_fields.editorContext.wideLayout, editor));
}

QCoro::Task<void> OutputList::deleteExport(int index)
{
    // Copied before the await, because this list may be destroyed while the change is being
    // confirmed. After the await the code reads these locals and no members.
    const EditorLink link = m_fields.link;
    const EditorChanged changed = m_fields.onChanged;
    const std::function<void(Pipeline &)> change = [index](Pipeline &p) {
        if (index >= 0 && index < p.exports.size())
            p.exports.removeAt(index);
    };
    co_await link.confirmedChange(this, change);
    if (changed)
        changed();
}

void addOutput(QWidget *context, const EditorLink &link, const SchemaContext &editorContext,
               std::function<void()> rebuildEditor)
{
    // Passing no spec puts the editor in its new-export mode: main table, csv format and the
    // source columns preselected.
    auto *editor = new ExportEditor(std::nullopt, editorContext,
                                    [link, rebuildEditor](QWidget *ctx, ExportSpec spec) -> QCoro::Task<void> {
                                        co_await appendExport(ctx, link, std::move(spec), rebuildEditor);
                                    });
    runDetached([](QWidget *ctx, bool wide, QWidget *screen) -> QCoro::Task<void> {
        co_await openScreen(ctx, wide, screen);
    }(context, editorContext.wideLayout, editor));
}

QCoro::Task<void> appendExport(QWidget *context, EditorLink link, ExportSpec spec, std::function<void()> rebuildEditor)
{
    if (QWidget *f = QApplication::focusWidget())
        f->clearFocus();
    const std::function<void(Pipeline &)> change = [spec](Pipeline &p) { p.exports.append(spec); };
    // The exception leaves through the editor's save action, so the caller can tell a refusal from
    // a completed save, and the rebuild below is skipped.
    if (!co_await link.confirmedChange(context, change))
        throw SaveRefused();
    if (rebuildEditor)
        rebuildEditor();
}

// Stores the edited spec over the one at the given position. The range is tested inside the
// change, at the moment it is applied, since the list may have become shorter while the editor was
// open; a position outside it leaves the exports as they are.
QCoro::Task<void> replaceExport(QWidget *context, EditorLink link, int index, ExportSpec spec, EditorChanged onChanged)
{
    const std::function<void(Pipeline &)> change = [index, spec](Pipeline &p) {
        if (index >= 0 && index < p.exports.size())
            p.exports[index] = spec;
    };
    if (!co_await link.confirmedChange(context, change))
        throw SaveRefused();
    if (onChanged)
        onChanged();
}

// The table and format given to the copy are starting values: an existing spec overwrites them, a
// new one keeps them. The copy must be complete before the form is built, because the form reads
// its names, format and table.
ExportEditor::ExportEditor(std::optional<ExportSpec> spec, SchemaContext editorContext, SaveAction onSave,
                           QWidget *parent)
    : QWidget(parent), m_copy(mainTableName(), QStringLiteral("csv")), m_context(std::move(editorContext)),
      m_onSave(std::move(onSave))
{
    setObjectName(QStringLiteral("export_editor"));
    if (spec) {
        m_copy = *spec;
        // Columns the saved export does not mention are listed but switched off, so a column added
        // to the table later does not slip into an existing export.
        appendMissing(m_copy, exportSourceColumns(m_copy, m_context), false);
    } else {
        // A new export starts without a file name, which keeps canSave false until one is entered.
        // The sheet name gets a default because canSave requires it for csv and json too, where
        // its field is hidden.
        m_copy.fileName = QString();
        m_copy.sheetName = QStringLiteral("Sheet1");
        const TableSchema *main = m_context.findTable(mainTableName());
        for (const ColumnDefinition &c : main ? main->columns : m_context.columns)
            m_copy.configs.append(ExportColumnConfig(c.id, true));
    }
    setProperty("qvOwnDialogFrame", m_context.wideLayout);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    // Narrow side margins: the column rows' narrowest width has to fit the 600 px dialog.
    column->setContentsMargins(6, 15, 6, 15);
    column->setSpacing(0);
    column->addWidget(buildForm());
    auto *rows = new QWidget(list);
    rows->setLayout(new QVBoxLayout);
    rows->layout()->setContentsMargins(0, 0, 0, 0);
    m_rowsHost = rows;
    column->addWidget(rows);
    column->addStretch(1);
    // As tall as the form until the window is too small, then it scrolls.
    auto *scroll = new FitScrollArea(list);
    scroll->setFrameShape(QFrame::NoFrame);

    QPointer<ExportEditor> self(this);
    TabbedPageScaffold::Fields f;
    f.asDialog = m_context.wideLayout;
    f.wrapInDialog = true;
    f.showActions = true;
    // The callback works on the editor's current copy at the time of saving, so edits made after
    // construction are included. If the editor has been destroyed it does nothing.
    f.onSave = [self](QWidget *ctx) -> QCoro::Task<void> {
        if (self && self->m_onSave)
            co_await self->m_onSave(ctx, self->m_copy);
    };
    f.canSave = [self] { return self && self->canSave(); };
    f.dialogWidth = 600;
    f.tabBarElevation = 5;
    f.scrollable = false;
    f.dialogMaxHeight = 800;
    f.saveText = QStringLiteral("Save");
    f.closeAfterSave = true;
    f.body = scroll;
    m_scaffold = new TabbedPageScaffold(f, this);
    layout->addWidget(m_scaffold);
    // Comes last because it fills the rows host and then refreshes the scaffold, so both must
    // exist.
    rebuildRows();
}

bool ExportEditor::canSave() const
{
    // Both names must be given whatever the format: a cleared sheet name blocks a CSV export too.
    return !m_copy.fileName.isEmpty() && !m_copy.sheetName.isEmpty();
}

// Builds the part above the column rows. The name fields sit in host widgets of their own, so they
// can be replaced later without rebuilding the combo boxes around them.
QWidget *ExportEditor::buildForm()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *fileHost = new QWidget(form);
    fileHost->setLayout(new QVBoxLayout);
    fileHost->layout()->setContentsMargins(0, 0, 0, 0);
    m_fileNameHost = fileHost;
    column->addWidget(fileHost);
    column->addSpacing(15);

    auto *formatLabel = plainLabel(QStringLiteral("Format"), form, "label");
    column->addWidget(formatLabel);
    column->addSpacing(4);
    auto *format = new QComboBox(form);
    format->setObjectName(QStringLiteral("export_format"));
    format->setAccessibleName(QStringLiteral("Format"));
    format->addItems({QStringLiteral("csv"), QStringLiteral("xlsx"), QStringLiteral("json")});
    format->setCurrentText(m_copy.format);
    column->addWidget(format);

    auto *sheetRow = new QWidget(form);
    auto *sheetColumn = new QVBoxLayout(sheetRow);
    sheetColumn->setContentsMargins(0, 15, 0, 0);
    auto *sheetHost = new QWidget(sheetRow);
    sheetHost->setLayout(new QVBoxLayout);
    sheetHost->layout()->setContentsMargins(0, 0, 0, 0);
    m_sheetNameHost = sheetHost;
    sheetColumn->addWidget(sheetHost);
    // Needs both hosts to be set: called any earlier, it would return without creating either
    // field.
    rebuildNameFields();
    sheetRow->setVisible(m_copy.format == QLatin1String("xlsx"));
    m_sheetRow = sheetRow;
    column->addWidget(sheetRow);
    // The activated signal reports a user's choice and not a change made by code, so setting the
    // initial format above does not trigger a rebuild.
    connect(format, &QComboBox::activated, this, [this, format](int) {
        m_copy.format = format->currentText();
        rebuild();
    });
    column->addSpacing(20);

    column->addWidget(plainLabel(QStringLiteral("Source table"), form, "label"));
    column->addSpacing(4);
    auto *table = new QComboBox(form);
    table->setObjectName(QStringLiteral("source_table"));
    table->setAccessibleName(QStringLiteral("Source table"));
    // A combo box selects the first item added to it, so the index has to be set explicitly after
    // the loop, even when it is -1.
    int current = -1;
    const QString wanted = exportTableName(m_copy);
    for (const TableSchema &t : std::as_const(m_context.tableSchemas)) {
        // The main table is shown under a different label, so the real name travels as item data;
        // the selection handler reads that and not the visible text.
        if (t.name == mainTableName())
            table->addItem(QStringLiteral("Main  (system)"), t.name);
        else
            table->addItem(t.name, t.name);
        if (current < 0 && t.name == wanted)
            current = table->count() - 1;
    }
    // An unknown table matches no entry: the field shows no table.
    table->setCurrentIndex(current);
    connect(table, &QComboBox::activated, this,
            [this, table](int index) { selectSourceTable(table->itemData(index).toString()); });
    column->addWidget(table);
    column->addSpacing(10);
    column->addWidget(plainLabel(QStringLiteral("Select columns"), form, "title"));
    column->addSpacing(6);
    column->addWidget(makeDivider(form));
    return form;
}

// Replaces the contents of both name hosts with fields built from the current copy. Needed when
// the source columns change, since each field receives its column list at creation.
void ExportEditor::rebuildNameFields()
{
    if (!m_fileNameHost || !m_sheetNameHost)
        return;
    for (QWidget *host : {m_fileNameHost.data(), m_sheetNameHost.data()}) {
        while (QLayoutItem *item = host->layout()->takeAt(0)) {
            // Taking an item out of the layout does not remove its widget. Deletion waits for the
            // event loop, so the old field is hidden at once to keep it from showing beside the
            // new one.
            if (QWidget *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
    }
    QPointer<ExportEditor> self(this);
    ExportNameFieldArgs file;
    file.key = QStringLiteral("file_name");
    file.label = QStringLiteral("File name");
    file.text = m_copy.fileName;
    file.formula = m_copy.fileNameFormula.value_or(false);
    file.columns = exportSourceColumns(m_copy, m_context);
    file.variables = m_context.variables;
    file.asDialog = m_context.wideLayout;
    // Calls rebuild and not rebuildNameFields, so the field the user is typing in is not replaced
    // under the cursor.
    file.onChanged = [self](const QString &text, bool formula) {
        if (!self)
            return;
        self->m_copy.fileName = text;
        self->m_copy.fileNameFormula = formula;
        self->rebuild();
    };
    m_fileNameHost->layout()->addWidget(buildExportNameField(file));

    // Starts as a copy to share the columns, variables and dialog mode. The text, formula flag and
    // callback must be overridden, or edits to the sheet name would land in the file name.
    ExportNameFieldArgs sheet = file;
    sheet.key = QStringLiteral("sheet_name");
    sheet.label = QStringLiteral("Sheet name");
    sheet.text = m_copy.sheetName;
    sheet.formula = m_copy.sheetNameFormula.value_or(false);
    sheet.onChanged = [self](const QString &text, bool formula) {
        if (!self)
            return;
        self->m_copy.sheetName = text;
        self->m_copy.sheetNameFormula = formula;
        self->rebuild();
    };
    m_sheetNameHost->layout()->addWidget(buildExportNameField(sheet));
}

// The light refresh for changed values: it updates the sheet row's visibility and the scaffold but
// creates no rows or name fields. Both pointers are tested because they are set at different
// points of the construction.
void ExportEditor::rebuild()
{
    if (m_sheetRow)
        m_sheetRow->setVisible(m_copy.format == QLatin1String("xlsx"));
    if (m_scaffold)
        m_scaffold->rebuild();
}

// Recreates the column rows from the copy's configs. Missing columns are appended first, before
// any row takes a pointer to a config, because growing the list can move its elements in memory.
void ExportEditor::rebuildRows()
{
    if (!m_rowsHost)
        return;
    appendMissing(m_copy, exportSourceColumns(m_copy, m_context), false);
    QLayout *host = m_rowsHost->layout();
    while (QLayoutItem *item = host->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QPointer<ExportEditor> self(this);
    // The move is queued because it rebuilds the rows and so disposes of the list that is making
    // this call; the list's handler returns first. The editor is tested again when the queued call
    // runs, since it may have closed in between.
    auto *list = new ReorderableList(0, [self](int from, int to) {
        if (self)
            QMetaObject::invokeMethod(
                self,
                [self, from, to] {
                    if (self)
                        self->moveColumn(from, to);
                },
                Qt::QueuedConnection);
    });
    const QList<ColumnDefinition> sources = exportSourceColumns(m_copy, m_context);
    for (int i = 0; i < m_copy.configs.size(); ++i) {
        ExportColumnConfig &config = m_copy.configs[i];
        OutputFormatField::Fields f;
        f.config = &config;
        // A config whose column the source lacks finds no match and still gets a row, with the
        // column field left at its default.
        for (const ColumnDefinition &c : sources) {
            if (c.id == config.columnId) {
                f.column = c;
                break;
            }
        }
        // The callbacks identify the config by id, since its position may have changed by the time
        // they run.
        const QString id = config.columnId;
        f.onRemove = [self, id] {
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self,
                [self, id] {
                    if (!self)
                        return;
                    // The rebuild that follows appends missing source columns again. An entry for
                    // a column the source lacks therefore disappears, while one the source still
                    // has returns at the end, not exported.
                    self->m_copy.configs.removeIf([&](const ExportColumnConfig &c) { return c.columnId == id; });
                    self->rebuildRows();
                },
                Qt::QueuedConnection);
        };
        f.onExportedChanged = [self, id](bool on) {
            if (!self)
                return;
            for (ExportColumnConfig &c : self->m_copy.configs) {
                if (c.columnId == id)
                    c.exported = on;
            }
            // The number and order of configs are unchanged here, so the light refresh is enough
            // and the rows stay.
            self->rebuild();
        };
        f.editorContext = m_context;
        auto *row = new OutputFormatField(f);
        row->setObjectName(id);
        list->addRow(row);
    }
    host->addWidget(list);
    rebuild();
}

// The new index is an insertion point counted before the removal, so it may equal the list's size;
// other values out of range are ignored.
void ExportEditor::moveColumn(int oldIndex, int newIndex)
{
    if (oldIndex < 0 || oldIndex >= m_copy.configs.size() || newIndex < 0 || newIndex > m_copy.configs.size())
        return;
    // Taking the entry out shifts the later ones down by one. For a, b, c, moving 0 to 3 becomes a
    // move to 2 and gives b, c, a, while moving 2 to 0 needs no correction and gives c, a, b.
    if (oldIndex < newIndex)
        --newIndex;
    m_copy.configs.move(oldIndex, newIndex);
    rebuildRows();
}

// Switches the source and fits the configs to it. The table is set first because the column lookup
// reads it from the copy. Columns found in both tables keep their place and flag: with configs id,
// price and a new table of id, total, the total column is appended as exported and price is
// dropped, leaving id, total.
void ExportEditor::selectSourceTable(const QString &tableName)
{
    m_copy.table = tableName;
    const QList<ColumnDefinition> sources = exportSourceColumns(m_copy, m_context);
    // Must run before rebuildRows, which would add the same columns switched off.
    appendMissing(m_copy, sources, true);
    m_copy.configs.removeIf([&](const ExportColumnConfig &c) {
        return std::none_of(sources.begin(), sources.end(),
                            [&](const ColumnDefinition &s) { return s.id == c.columnId; });
    });
    // The name formulas see the chosen table's columns at once, not after a save and a reopening.
    rebuildNameFields();
    rebuildRows();
}

} // namespace qv
