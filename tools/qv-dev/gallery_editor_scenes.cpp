// Gallery scenes of the pipeline editor: its tabs, the banner, the column dialog, the export
// editor, the stage settings page, the type chooser, the source chooser, the load-columns dialog,
// the stage action sheet and the column picker.
#include "gallery_editor_scenes.h"
#include "gallery_events.h"

#include "app/editor/input_panel.h"
#include "app/editor/load_columns.h"
#include "app/editor/output_list.h"
#include "app/editor/pipeline_editor.h"
#include "app/editor/stage_list.h"
#include "app/editor/stage_settings_page.h"
#include "core/formula/editor/column_picker_field.h"
#include "core/model/add_column_config.h"
#include "core/model/filter_config.h"
#include "platform/channel/detached_task.h"
#include "tables/import/input_source.h"
#include "tables/ui/input_source_chooser.h"
#include "ui/common/kit/card.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/tab_controller.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace qv::dev {

namespace {

// Filter conditions and export columns below refer to a column by its id, not by its name.
ColumnDefinition column(const char *name, ColumnType type, const char *id)
{
    return ColumnDefinition(QString::fromUtf8(name), type, QString::fromUtf8(id));
}

// Builds a new pipeline on each call, so a scene that edits its copy leaves the others alone. Two
// references lead nowhere: the last stage filters on a column id that is not declared, and the
// last export names a table that no stage saves. Keep the order of the stages, because a scene
// picks its stage by index.
std::shared_ptr<Pipeline> samplePipeline()
{
    auto p = std::make_shared<Pipeline>();
    p->id = QStringLiteral("gallery");
    p->name = QStringLiteral("Monthly sales report");
    p->input.columns = {column("Customer", ColumnType::text, "c1"), column("Country", ColumnType::text, "c2"),
                        column("Order total", ColumnType::number, "c3"), column("Ordered on", ColumnType::date, "c4")};
    p->input.columns[3].format = QStringLiteral("{::dd}.{::MM}.{::yyyy}");
    p->input.variables = {column("Minimum total", ColumnType::number, "v1")};

    Stage filter;
    filter.name = QStringLiteral("Large orders only");
    filter.description = QStringLiteral("Keeps the orders above the minimum total");
    defaultStageConfig(filter, StageType::filter);
    Stage tax;
    tax.name = QStringLiteral("Total with tax");
    tax.description = QStringLiteral("Adds the order total with 25 % tax");
    defaultStageConfig(tax, StageType::addColumn);
    // defaultStageConfig has to come first: std::get throws std::bad_variant_access unless the
    // config already holds an AddColumnConfig. The id a1 given here is the one the xlsx export
    // lists, and that export names its table by the saveAs set below.
    std::get<AddColumnConfig>(*tax.config).column = column("Total with tax", ColumnType::number, "a1");
    tax.saveAs = QStringLiteral("taxed");
    tax.applyMain = true;
    Stage sort;
    sort.name = QStringLiteral("Largest first");
    defaultStageConfig(sort, StageType::sort);
    Stage broken;
    broken.name = QStringLiteral("Country summary with a name long enough to be cut at the end of the card");
    broken.description = QStringLiteral("Refers to a column that was deleted");
    defaultStageConfig(broken, StageType::filter);
    FilterCondition leaf;
    // The declared ids are c1 to c4, v1 and a1, so "gone" matches none of them.
    leaf.columnId = QStringLiteral("gone");
    leaf.value = QStringLiteral("Norway");
    std::get<FilterConfig>(*broken.config).condition.conditions.push_back(leaf);
    p->stages = {filter, tax, sort, broken};

    ExportSpec csv(mainTableName(), QStringLiteral("csv"));
    csv.fileName = QStringLiteral("large_orders");
    for (const char *id : {"c1", "c2", "c3"})
        csv.configs.append(ExportColumnConfig(QString::fromUtf8(id)));
    ExportSpec xlsx(QStringLiteral("taxed"), QStringLiteral("xlsx"));
    xlsx.fileName = QStringLiteral("sales_with_tax");
    xlsx.sheetName = QStringLiteral("Summary");
    for (const char *id : {"c1", "c3", "a1"})
        xlsx.configs.append(ExportColumnConfig(QString::fromUtf8(id)));
    ExportSpec old(QStringLiteral("archive"), QStringLiteral("json"));
    old.fileName = QStringLiteral("old_archive");
    old.configs.append(ExportColumnConfig(QStringLiteral("c1")));
    p->exports = {csv, xlsx, old};
    return p;
}

} // namespace

// Pushes the editor and turns the event loop before returning it, so that callers can open a
// dialog over it or search its children at once. `pipeline` must not be null, since its name is
// read in both layouts. The returned pointer does not pass ownership: the editor is already part
// of what was pushed.
PipelineEditor *showGalleryEditor(Navigator *nav, bool wide, int tab, std::shared_ptr<Pipeline> pipeline)
{
    PipelineEditor::Fields f;
    f.pipeline = std::move(pipeline);
    f.asDialog = wide;
    if (!wide)
        f.title = f.pipeline->name;
    auto *editor = new PipelineEditor(f);
    if (!wide) {
        nav->push(editor, RouteSpec{});
    } else {
        auto *page = new QWidget;
        auto *row = new QHBoxLayout(page);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(16);
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        // The card whose name equals the pipeline's is selected. That is the first one, plus a
        // second if the pipeline itself is called "Survey answers" or "Customer clean-up".
        for (const QString &name : {f.pipeline->name, QStringLiteral("Customer clean-up"),
                                    QStringLiteral("Survey answers")}) {
            auto *card = new Card(Card::Style::Filled);
            card->setSelected(name == f.pipeline->name);
            auto *label = new QLabel(name);
            label->setTextFormat(Qt::PlainText);
            label->setProperty("textStyle", QStringLiteral("titleMedium"));
            card->body()->addWidget(label);
            column->addWidget(card);
        }
        column->addStretch(1);
        // The stretch factors 2 and 3 share the width left after margins and spacing: of 1000
        // pixels the list gets about 400 and the editor 600, as far as minimum sizes allow.
        row->addWidget(list, 2);
        auto *right = new Card(Card::Style::Outlined);
        right->body()->addWidget(editor);
        row->addWidget(right, 3);
        nav->push(page, RouteSpec{});
    }
    // The page gets about 20 ms to be laid out before the tab changes, and the new tab then gets
    // 30 ms to settle. Without the second wait, callers could look for child widgets before the
    // events posted by the switch were handled.
    pumpEvents(20);
    editor->tabController()->setIndex(tab);
    pumpEvents(30);
    return editor;
}

namespace {

PipelineEditor *showEditor(Navigator *nav, bool wide, int tab)
{
    return showGalleryEditor(nav, wide, tab, samplePipeline());
}

// Shows one picker as a chip and one as a field over the same columns, with "Order total" (index
// 2) selected in both. The page is returned without a parent; the caller has to push it.
QWidget *pickerPage(bool wide)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(24);
    // Copied by value because the temporary pipeline is destroyed at the end of this statement; a
    // reference into it would dangle.
    const QList<ColumnDefinition> columns = samplePipeline()->input.columns;
    for (bool chip : {true, false}) {
        ColumnPickerField::Fields f;
        f.columns = columns;
        f.selected = columns[2];
        f.label = chip ? QString() : QStringLiteral("Sort by column");
        f.showType = true;
        f.asDialog = wide;
        f.chip = chip;
        auto *caption = new QLabel(chip       ? QStringLiteral("Chip")
                                       : wide ? QStringLiteral("Drop-down (wide layout)")
                                              : QStringLiteral("Field (narrow layout)"));
        caption->setProperty("textStyle", QStringLiteral("label"));
        column->addWidget(caption);
        column->addWidget(new ColumnPickerField(f));
    }
    column->addStretch(1);
    return page;
}

} // namespace

// Pairs scene names with functions; building the list opens nothing. The tab passed to showEditor
// is 0 for input, 1 for stages and 2 for output, so a scene that looks for a widget of one tab has
// to ask for that tab.
std::vector<std::pair<QString, GalleryScene>> editorGalleryScenes()
{
    return {
        {QStringLiteral("editor-input"), [](Navigator *nav, QWidget *, bool wide) { showEditor(nav, wide, 0); }},
        {QStringLiteral("editor-stages"), [](Navigator *nav, QWidget *, bool wide) { showEditor(nav, wide, 1); }},
        {QStringLiteral("editor-output"), [](Navigator *nav, QWidget *, bool wide) { showEditor(nav, wide, 2); }},
        {QStringLiteral("editor-banner"),
         [](Navigator *nav, QWidget *, bool wide) {
             PipelineEditor *editor = showEditor(nav, wide, 1);
             auto input = std::make_shared<TestInput>();
             input->name = QStringLiteral("orders_march_2024_with_returns_and_cancellations.csv");
             editor->setTestInput(input);
         }},
        {QStringLiteral("column-dialog"),
         [](Navigator *nav, QWidget *, bool wide) {
             PipelineEditor *editor = showEditor(nav, wide, 0);
             editInputColumn(editor, editor->link(), editor->editorContext(), 3, [] {});
         }},
        {QStringLiteral("export-editor"),
         [](Navigator *nav, QWidget *, bool wide) {
             PipelineEditor *editor = showEditor(nav, wide, 2);
             if (auto *list = editor->findChild<OutputList *>())
                 list->editExport(1);
         }},
        {QStringLiteral("stage-settings"),
         [](Navigator *nav, QWidget *, bool wide) {
             PipelineEditor *editor = showEditor(nav, wide, 1);
             StageSettingsPage::Fields f;
             // Index 1 is "Total with tax", the addColumn stage of the sample. The schema context
             // has to come from the same stage, so change both indexes together.
             f.stage = editor->pipeline()->stages[1];
             f.stageContext = editor->pipeline()->stages[1].schemaContext;
             f.initialTab = 0;
             // The lambda takes its data as parameters instead of captures: parameters are copied
             // into the coroutine frame, while captures would die with the temporary closure at
             // the end of this statement, possibly before the screen is closed.
             runDetached([](QWidget *ctx, bool w, StageSettingsPage::Fields fields) -> QCoro::Task<void> {
                 co_await openScreen(ctx, w, new StageSettingsPage(fields));
             }(editor, wide, f));
         }},
        {QStringLiteral("stage-type-chooser"),
         [](Navigator *nav, QWidget *, bool wide) {
             PipelineEditor *editor = showEditor(nav, wide, 1);
             runDetached(showStageTypeSelector(editor, wide, [](StageType) {}));
         }},
        {QStringLiteral("source-chooser"),
         [](Navigator *nav, QWidget *, bool wide) {
             PipelineEditor *editor = showEditor(nav, wide, 1);
             runDetached(chooseInputSource(editor, wide, {}, true, {}));
         }},
        {QStringLiteral("load-columns"),
         [](Navigator *nav, QWidget *, bool wide) {
             PipelineEditor *editor = showEditor(nav, wide, 0);
             // The context is a QPointer because the editor may be deleted while the source is
             // loading; the check after the first co_await then skips the dialog. The CSV in
             // memory has the headers name and total and one row, Ada with 3.
             runDetached([](QPointer<QWidget> ctx, bool w) -> QCoro::Task<void> {
                 std::shared_ptr<InputSource> source = co_await loadInputSource(
                     QStringLiteral("csv"), std::make_unique<BufferByteStream>(QByteArray("name,total\nAda,3\n")));
                 if (ctx)
                     co_await loadColumnsFromFile(ctx, w, source, {});
             }(editor, wide));
         }},
        {QStringLiteral("stage-sheet"),
         [](Navigator *nav, QWidget *, bool wide) {
             PipelineEditor *editor = showEditor(nav, wide, 1);
             // In the wide layout nothing more happens, so the picture equals that of
             // editor-stages. In the narrow one the list and its cards are checked first, as
             // first() must not be called on an empty QList.
             if (!wide) {
                 if (auto *list = editor->findChild<StageList *>(); list && !list->cards().isEmpty())
                     list->cards().first()->openActionSheet();
             }
         }},
        {QStringLiteral("column-picker"),
         [](Navigator *nav, QWidget *, bool wide) {
             nav->push(pickerPage(wide), RouteSpec{});
             pumpEvents(20);
             const QList<ColumnPickerField *> pickers = nav->findChildren<ColumnPickerField *>();
             if (!pickers.isEmpty())
                 pickers.first()->openList();
         }},
    };
}

} // namespace qv::dev
