// Gallery scenes of the stage editors on the real stage settings page, their dialogs, and the
// date, number and locale pickers.
#include "gallery_stage_editor_scenes.h"
#include "gallery_events.h"

#include "app/editor/stage_settings_page.h"
#include "core/formula/editor/date_value_field.h"
#include "core/model/add_column_config.h"
#include "core/model/filter_config.h"
#include "core/model/group_config.h"
#include "core/model/sort_config.h"
#include "core/model/update_column_config.h"
#include "core/model/value_source.h"
#include "editors/condition_group_editor.h"
#include "editors/date_format_dialog.h"
#include "editors/group_editor.h"
#include "editors/locale_chooser.h"
#include "editors/number_format_dialog.h"
#include "editors/output_format_field.h"
#include "editors/sort_editor.h"
#include "platform/channel/detached_task.h"
#include "ui/common/kit/card.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace qv::dev {

namespace {

// Takes UTF-8 text, so names and ids can be written as plain literals.
ColumnDefinition col(const char *name, ColumnType type, const char *id)
{
    return ColumnDefinition(QString::fromUtf8(name), type, QString::fromUtf8(id));
}

// The schema that the stage samples are edited against. It has no column with the id "gone", so a
// stage that uses that id refers to a column that cannot be found.
SchemaContext sampleContext(bool wide)
{
    SchemaContext c;
    c.columns = {col("Customer", ColumnType::text, "c1"), col("Country", ColumnType::text, "c2"),
                 col("Order total", ColumnType::number, "c3"), col("Ordered on", ColumnType::date, "c4")};
    c.variables = {col("Minimum total", ColumnType::number, "v1")};
    c.wideLayout = wide;
    return c;
}

// The value is stored as the text given, whatever the operator compares: a plain word, a number
// such as 250, or a date expression.
FilterCondition leaf(const char *column, Operator op, const char *value)
{
    FilterCondition c;
    c.columnId = QString::fromUtf8(column);
    c.operator_ = op;
    c.value = QString::fromUtf8(value);
    return c;
}

// The type is worked out from the config, so the two cannot disagree. It has to be read before the
// config is moved into the stage, since a moved-from config no longer has dependable content.
Stage stageOf(StageConfig config, const char *name)
{
    Stage s;
    s.name = QString::fromUtf8(name);
    s.type = stageConfigType(config);
    s.config = std::move(config);
    return s;
}

// Opens the settings page without waiting for it to close, and lets events run before returning.
// Callers can therefore look for widgets on the page straight away, as the dialog scenes do with
// clickFirst.
StageSettingsPage *openStage(QWidget *context, bool wide, Stage stage)
{
    StageSettingsPage::Fields f;
    f.stage = std::move(stage);
    f.stageContext = sampleContext(wide);
    f.initialTab = 1;
    auto *page = new StageSettingsPage(f);
    // The lambda captures nothing: its object dies at the end of the statement, while the
    // arguments live on in the coroutine frame.
    runDetached([](QWidget *ctx, bool w, StageSettingsPage *p) -> QCoro::Task<void> {
        co_await openScreen(ctx, w, p);
    }(context, wide, page));
    pumpEvents(40);
    return page;
}

// An OR of four parts: country is Norway, total above 250, a nested group holding one date
// condition, and a condition on the unknown column "gone". An order from Norway for 100 passes on
// the first part, and one from elsewhere for 300 on the second.
Stage filterStage()
{
    FilterConfig f;
    f.condition.op = QStringLiteral("OR");
    f.condition.conditions = {leaf("c2", Operator::textEqual, "Norway"), leaf("c3", Operator::numGt, "250")};
    FilterCondition group(true);
    group.conditions = {leaf("c4", Operator::dateIsAfter, "DATEADD(TODAY(),-30,\"days\")")};
    // push_back stores a copy, so the group must have its conditions by now. Conditions added to
    // `group` later would not reach the filter.
    f.condition.conditions.push_back(group);
    f.condition.conditions.push_back(leaf("gone", Operator::textContains, "x"));
    return stageOf(f, "Large or Norwegian orders");
}

// Groups by a known and an unknown column, and aggregates two known columns and an unknown one.
// The group editor thus has both kinds in each of its lists.
Stage groupStage()
{
    GroupConfig g;
    g.byColumns = {QStringLiteral("c2"), QStringLiteral("gone")};
    g.aggs = {Aggregation(QStringLiteral("Orders"), GroupOperator::countu, QStringLiteral("c1")),
              Aggregation(QStringLiteral("Revenue"), GroupOperator::sum, QStringLiteral("c3")),
              Aggregation(QStringLiteral("Latest"), GroupOperator::dtmax, QStringLiteral("gone"))};
    return stageOf(g, "Per country");
}

// The order of the conditions is their order of precedence: c1 matters only between rows with
// equal c3. The last one names the unknown column.
Stage sortStage()
{
    SortConfig s;
    s.conditions = {SortCondition{QStringLiteral("c3"), false}, SortCondition{QStringLiteral("c1"), true},
                    SortCondition{QStringLiteral("gone"), true}};
    return stageOf(s, "Largest first");
}

// Clicks the first visible descendant of `root` with the given object name and lets the click take
// effect. Nothing happens, and nothing is reported, when no visible widget has that name, so a
// renamed widget leaves the scene without its dialog.
void clickFirst(QWidget *root, const QString &name)
{
    const QList<QWidget *> all = root->findChildren<QWidget *>(name);
    for (QWidget *w : all) {
        // Widgets of the same name may exist on pages that are not showing; these are passed over.
        if (!w->isVisible())
            continue;
        // Card has its own clicked signal, which is emitted directly because a card that is not a
        // button has no click(). A widget of another kind gets no click, but still ends the
        // search.
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            b->click();
        else if (auto *card = qobject_cast<Card *>(w))
            emit card->clicked();
        // Returning right after the events have run matters: the click may have deleted widgets
        // that are still in the list.
        pumpEvents(40);
        return;
    }
}

// Puts a bare widget into the page frame that suits the layout, as a dialog when wide. The width
// and height limits are set in both cases.
QWidget *framed(bool wide, const QString &title, QWidget *body)
{
    TabbedPageScaffold::Fields f;
    f.asDialog = wide;
    f.title = title;
    f.body = body;
    f.dialogWidth = 500;
    f.dialogMaxHeight = 600;
    return new TabbedPageScaffold(f);
}

// Unlike openStage, this does not run events before it returns, so a caller that wants to click in
// the screen has to do that first.
void openFramed(QWidget *context, bool wide, QWidget *screen)
{
    runDetached([](QWidget *ctx, bool w, QWidget *s) -> QCoro::Task<void> {
        co_await openScreen(ctx, w, s);
    }(context, wide, screen));
}

} // namespace

// The scenes that show a dialog on top of an editor open the stage first and then click a row or
// button in it. They search from the navigator, not from the page that openStage returns, so the
// name is looked for among everything the navigator holds.
std::vector<std::pair<QString, GalleryScene>> stageEditorGalleryScenes()
{
    return {
        {QStringLiteral("add-column-editor"),
         [](Navigator *, QWidget *context, bool wide) {
             AddColumnConfig c;
             c.column = col("Total with tax", ColumnType::number, "a1");
             // The kind of value source is set before the formula text, so the reset cannot
             // discard the text. With an order total of 100, the formula gives 125.
             resetValueSource(c.column, InputType::formula);
             c.column.value = QStringLiteral("=COLUMN(\"c3\") * 1.25");
             openStage(context, wide, stageOf(c, "Total with tax"));
         }},
        {QStringLiteral("value-type-ai"),
         [](Navigator *, QWidget *context, bool wide) {
             AddColumnConfig c;
             c.column = col("Summary", ColumnType::text, "a2");
             resetValueSource(c.column, InputType::ai);
             openStage(context, wide, stageOf(c, "AI summary"));
         }},
        {QStringLiteral("filter-editor"),
         [](Navigator *, QWidget *context, bool wide) { openStage(context, wide, filterStage()); }},
        {QStringLiteral("condition-dialog"),
         [](Navigator *nav, QWidget *context, bool wide) {
             openStage(context, wide, filterStage());
             clickFirst(nav, QStringLiteral("condition_row"));
         }},
        {QStringLiteral("update-column-editor"),
         [](Navigator *, QWidget *context, bool wide) {
             UpdateColumnConfig u;
             // The id c3 ties the update to the existing "Order total" column; the name is left
             // empty.
             u.updater.column = col("", ColumnType::number, "c3");
             // The filter is optional and has to be given a group before its conditions can be
             // reached through the arrow.
             u.updater.filter = FilterCondition(true);
             u.updater.filter->conditions = {leaf("c2", Operator::textEqual, "Norway")};
             openStage(context, wide, stageOf(u, "Norwegian discount"));
         }},
        {QStringLiteral("group-editor"),
         [](Navigator *, QWidget *context, bool wide) { openStage(context, wide, groupStage()); }},
        {QStringLiteral("aggregation-dialog"),
         [](Navigator *nav, QWidget *context, bool wide) {
             openStage(context, wide, groupStage());
             clickFirst(nav, QStringLiteral("aggregation_row"));
         }},
        {QStringLiteral("group-mode-chooser"),
         [](Navigator *nav, QWidget *context, bool wide) {
             openStage(context, wide, groupStage());
             // The name given is that of the control that changes the group mode, so the chooser
             // opens over the group editor.
             clickFirst(nav, QStringLiteral("change_mode"));
         }},
        {QStringLiteral("sort-editor"),
         [](Navigator *, QWidget *context, bool wide) { openStage(context, wide, sortStage()); }},
        {QStringLiteral("sort-dialog"),
         [](Navigator *nav, QWidget *context, bool wide) {
             openStage(context, wide, sortStage());
             clickFirst(nav, QStringLiteral("sort_row"));
         }},
        {QStringLiteral("date-format-picker"),
         [](Navigator *, QWidget *context, bool wide) {
             // The dialog receives a format pattern in the app's own braces notation together with
             // a locale, German here, so month and day names can follow the language.
             runDetached(showDateFormatDialog(context, QStringLiteral("{::dd}-{::MM}-{::yyyy}"),
                                              QStringLiteral("de-DE"), {}, {}, wide));
         }},
        {QStringLiteral("custom-date-format"),
         [](Navigator *, QWidget *context, bool wide) {
             openFramed(context, wide,
                        new CustomDateFormatEditor(wide, QStringLiteral("{::EEEE}, {::dd}. {::MMMM} {::yyyy}"),
                                                   QStringLiteral("de-DE"), {}));
         }},
        {QStringLiteral("number-format-picker"),
         [](Navigator *, QWidget *context, bool wide) {
             runDetached(showNumberFormatDialog(context, QStringLiteral("#,##0.00"), {}, wide));
         }},
        {QStringLiteral("format-cheatsheet"),
         [](Navigator *nav, QWidget *context, bool wide) {
             runDetached(showNumberFormatDialog(context, QStringLiteral("0.000"), {}, wide));
             // The dialog is started directly, not through openStage, so events must run here
             // before its widgets can be found and clicked.
             pumpEvents(40);
             clickFirst(nav, QStringLiteral("custom_format"));
         }},
        {QStringLiteral("output-format-field"),
         [](Navigator *, QWidget *context, bool wide) {
             // The fields below keep working on these configs through pointers after this function
             // has returned, so the array is static. A local array would leave them dangling.
             static ExportColumnConfig configs[4] = {
                 ExportColumnConfig(QStringLiteral("c1")), ExportColumnConfig(QStringLiteral("c3")),
                 ExportColumnConfig(QStringLiteral("c4")), ExportColumnConfig(QStringLiteral("gone"))};
             // A static array keeps what an earlier showing left in it, so the entries are set
             // afresh each time the scene runs.
             configs[0] = ExportColumnConfig(QStringLiteral("c1"));
             configs[1] = ExportColumnConfig(QStringLiteral("c3"));
             configs[1].format = QStringLiteral("#,##0.00");
             configs[2] = ExportColumnConfig(QStringLiteral("c4"), false);
             configs[2].locale = QStringLiteral("fr-FR");
             configs[2].format = QStringLiteral("{::dd} {::MMMM} {::yyyy}");
             configs[3] = ExportColumnConfig(QStringLiteral("gone"));
             const SchemaContext schema = sampleContext(wide);
             auto *body = new QWidget;
             auto *column = new QVBoxLayout(body);
             column->setContentsMargins(12, 12, 12, 12);
             column->setSpacing(8);
             for (ExportColumnConfig &config : configs) {
                 OutputFormatField::Fields f;
                 f.config = &config;
                 // The lookup gives null for "gone". That field is then built without a column,
                 // and the other three with theirs.
                 if (const ColumnDefinition *c = schema.findColumn(config.columnId))
                     f.column = *c;
                 f.editorContext = schema;
                 column->addWidget(new OutputFormatField(f));
             }
             // The stretch takes up spare height, so the fields stay together at the top.
             column->addStretch(1);
             openFramed(context, wide, framed(wide, QStringLiteral("Output columns"), body));
         }},
        {QStringLiteral("locale-chooser"),
         [](Navigator *, QWidget *context, bool wide) { runDetached(showLocaleChooser(context, wide, {})); }},
        {QStringLiteral("date-value-field"),
         [](Navigator *, QWidget *context, bool wide) {
             auto *body = new QWidget;
             auto *column = new QVBoxLayout(body);
             column->setContentsMargins(16, 12, 16, 12);
             column->setSpacing(24);
             // Three fields, three states: a date relative to today, a fixed date with a time down
             // to the second, and no value at all. The relative one is read from the inside out:
             // go back two weeks from today, then to the start of that week.
             column->addWidget(
                 new DateValueField(QStringLiteral("STARTOF(DATEADD(TODAY(),-2,\"weeks\"), \"weeks-sun\")"), {},
                                    QStringLiteral("Start date"), body));
             column->addWidget(new DateValueField(QStringLiteral("DATE(2024,3,15,14,37,52)"), {},
                                                  QStringLiteral("Exact date"), body));
             column->addWidget(new DateValueField(QString(), {}, QStringLiteral("Not chosen yet"), body));
             column->addStretch(1);
             openFramed(context, wide, framed(wide, QStringLiteral("Date values"), body));
         }},
    };
}

} // namespace qv::dev
