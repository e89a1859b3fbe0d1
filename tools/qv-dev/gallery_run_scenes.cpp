// Gallery scenes of a run's set-up: the data range page (CSV and a workbook), the row count page,
// the column matching page and its preview, the sheet choice, the load overlay and the result view.
#include "gallery_run_scenes.h"

#include "platform/channel/detached_task.h"
#include "runtime/ui/result_table_view.h"
#include "runtime/ui/stage_test_result.h"
#include "tables/csv/csv_source.h"
#include "tables/ui/column_matching_page.h"
#include "tables/ui/file_run_setup_page.h"
#include "tables/ui/sheet_choice.h"
#include "tables/xlsx/xlsx_source.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/navigation/progress_dialog.h"

#include <memory>

namespace qv::dev {

namespace {

// Makes a fresh pipeline on each call, so scenes cannot change one another's copy. The ids c1 to
// c4 are what column mappings refer to, as matchingPage does; renaming one here breaks the match
// there.
std::shared_ptr<Pipeline> runPipeline()
{
    auto p = std::make_shared<Pipeline>();
    p->id = QStringLiteral("gallery-run");
    p->name = QStringLiteral("Monthly sales report");
    p->input.columns = {ColumnDefinition(QStringLiteral("Customer"), ColumnType::text, QStringLiteral("c1")),
                        ColumnDefinition(QStringLiteral("Order total"), ColumnType::number, QStringLiteral("c2")),
                        ColumnDefinition(QStringLiteral("Ordered on"), ColumnType::date, QStringLiteral("c3")),
                        ColumnDefinition(QStringLiteral("Notes"), ColumnType::text, QStringLiteral("c4"))};
    return p;
}

// Only "Customer" has the same name here and in runPipeline. "Total" and "Date" go under other
// names there, "Region" has no input column, and the input's "Notes" has no counterpart here. The
// fourth data row ends in a comma, which gives it an empty Region.
const QByteArray kOrders = "Customer,Total,Date,Region\n"
                           "Ada Lovelace,120.50,2024-03-01,North\n"
                           "Grace Hopper,89.00,2024-03-02,South\n"
                           "Katherine Johnson,240.10,2024-03-04,East\n"
                           "Edsger Dijkstra,15.75,2024-03-05,\n"
                           "Barbara Liskov,310.00,2024-03-07,West\n";

// The bytes are loaded first and the default load settings applied after, so the settings have
// content to work on.
std::shared_ptr<InputSource> ordersSource()
{
    auto s = std::make_shared<CsvSource>(nullptr);
    s->loadBytes(kOrders);
    s->applyLoadConfig(LoadConfig{});
    return s;
}

// Builds the workbook in memory, so no file is needed. Three sheets, each with a header cell and
// one data cell, give the page more than one sheet to deal with.
std::shared_ptr<InputSource> workbookSource()
{
    auto wb = std::make_shared<Workbook>();
    for (const char *name : {"Orders", "Returns", "Customers"}) {
        Sheet s;
        s.name = QString::fromLatin1(name);
        s.rows = {{Cell::makeText(QStringLiteral("Customer"))}, {Cell::makeText(QStringLiteral("Ada"))}};
        wb->sheets.push_back(std::move(s));
    }
    auto src = std::make_shared<XlsxSource>(nullptr);
    src->setWorkbook(wb);
    return src;
}

// The record is new on each call, so settings made for one scene do not reach the next. `source`
// may be null, as the row count scene passes it.
RunPageValues pageValues(std::shared_ptr<InputSource> source, bool wide)
{
    return RunPageValues{runPipeline(), std::make_shared<RuntimeRecord>(), std::move(source), wide, nullptr};
}

// The parameters are plain pointers and a bool, copied into the coroutine frame, so they stay
// valid after the caller returns. The widgets they point to must outlive the opening.
QCoro::Task<void> openAndForget(QWidget *context, bool wide, QWidget *screen)
{
    auto opened = openScreen(context, wide, screen);
    co_await opened;
}

// Returns without waiting for the screen to close, which lets a scene go on and put something on
// top of it.
void open(QWidget *context, bool wide, QWidget *screen)
{
    runDetached(openAndForget(context, wide, screen));
}

// The record is filled before the page is built from it. c1 and c3 get no mapping here, so the
// page also has columns without a stored choice.
ColumnMatchingPage *matchingPage(bool wide)
{
    auto v = pageValues(ordersSource(), wide);
    // One column fed from the file, one of them off.
    v.record->mapColumnConfig.set(QStringLiteral("c2"), ColumnMapping{true, 1, InvalidOp::skip});
    // Column indexes count from 0, so the 1 given to c2 is "Total" in kOrders. A column that is
    // off has no source index, hence -1, and no rule for invalid values.
    v.record->mapColumnConfig.set(QStringLiteral("c4"), ColumnMapping{false, -1, std::nullopt});
    return new ColumnMatchingPage(v, {});
}

// Declares the four columns as text, although the "Order total" values are added as real numbers,
// then hands the state over to stageTestRows.
std::unique_ptr<ResultRows> resultRows()
{
    RunState state;
    for (const char *name : {"Customer", "Order total", "Ordered on", "Summary"})
        state.appendColumn(ColumnDefinition(QString::fromLatin1(name), ColumnType::text));
    const char *customers[] = {"Ada Lovelace", "Grace Hopper", "Katherine Johnson", "Edsger Dijkstra",
                               "Barbara Liskov"};
    // Sixty rows repeat the five customers in turn. Only row 1 gets a summary of eleven lines, so
    // one tall text stands among short ones.
    for (int r = 0; r < 60; ++r) {
        QString summary = r == 1 ? QStringLiteral("A long answer that goes on over several lines.\nIt keeps "
                                                  "going.\nAnd going.\nLine four.\nLine five.\nLine six.\nLine "
                                                  "seven.\nLine eight.\nLine nine.\nLine ten.\nLine eleven.")
                                 : QStringLiteral("Regular customer");
        // The values follow the order in which the columns were appended. Row 0 gives 10.5 and
        // 2024-03-01, row 27 gives 294 and 2024-03-28, and row 28 starts again at 2024-03-01. The
        // day is padded to two digits and stays within 1 to 28, so the date is always a real one.
        std::vector<FormulaValue> values{
            FormulaValue::text(QString::fromLatin1(customers[r % 5])), FormulaValue::real(10.5 * (r + 1)),
            FormulaValue::text(QStringLiteral("2024-03-%1").arg(r % 28 + 1, 2, 10, QLatin1Char('0'))),
            FormulaValue::text(summary)};
        state.rows.appendRow(values);
    }
    return stageTestRows(std::move(state));
}

} // namespace

// Pairs a scene name with the function that sets it up. Pages and sample data are created when a
// scene is run, not when this list is built.
std::vector<std::pair<QString, GalleryScene>> runGalleryScenes()
{
    return {
        {QStringLiteral("data-range"),
         [](Navigator *, QWidget *context, bool wide) {
             open(context, wide, new FileRunSetupPage(pageValues(ordersSource(), wide), {}));
         }},
        {QStringLiteral("data-range-xlsx"),
         [](Navigator *, QWidget *context, bool wide) {
             auto v = pageValues(workbookSource(), wide);
             // The copy of `v` given to the page shares this record through its pointer, so the
             // limit set here reaches the page.
             v.record->limit = 100;
             open(context, wide, new FileRunSetupPage(v, {}));
         }},
        {QStringLiteral("row-count"),
         [](Navigator *, QWidget *context, bool wide) {
             // There is no input file in this scene, so the source is null.
             open(context, wide, new EmptyTableRunSetupPage(pageValues(nullptr, wide), {}));
         }},
        {QStringLiteral("column-matching"),
         [](Navigator *, QWidget *context, bool wide) { open(context, wide, matchingPage(wide)); }},
        {QStringLiteral("column-preview"),
         [](Navigator *, QWidget *context, bool wide) {
             auto *page = matchingPage(wide);
             open(context, wide, page);
             // The matching page is opened first, and the preview is then shown for it on column
             // 0, "Customer". The source comes from the page itself, so both use the same loaded
             // file.
             runDetached(showColumnPreview(page, page->values().source, 0, wide));
         }},
        {QStringLiteral("sheet-choice"),
         [](Navigator *, QWidget *context, bool wide) {
             // The context and layout are passed as arguments, not captured. Arguments are copied
             // into the coroutine frame, while captures would live in the lambda object, which is
             // gone once this statement ends.
             runDetached([](QWidget *ctx, bool w) -> QCoro::Task<void> {
                 auto asked = chooseSheet(
                     ctx, w, {QStringLiteral("Orders"), QStringLiteral("Returns"), QStringLiteral("Customers")});
                 co_await asked;
             }(context, wide));
         }},
        {QStringLiteral("import-progress"),
         [](Navigator *, QWidget *context, bool) {
             // The overlay a load shows until it ends; the scene keeps it open while it is drawn.
             static ProgressHandle overlay;
             overlay = showProgressDialog(context);
         }},
        {QStringLiteral("result-view"),
         [](Navigator *, QWidget *context, bool wide) {
             // The titles repeat the column names of resultRows in the same order; change both
             // together.
             auto *view = new ResultTableView(resultRows(), {"Customer", "Order total", "Ordered on", "Summary"}, wide);
             runDetached(showStageTestResult(view, context));
         }},
    };
}

} // namespace qv::dev
