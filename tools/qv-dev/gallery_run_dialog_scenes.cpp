/*
 * Builds the pictures of a run: the page that asks for variables, and the run dialog before the
 * start, at work, after a failure and with its outputs. A scene makes a CSV in memory, matches it
 * to the sample pipeline and opens its screen from the resulting SharedRunValues. Dialog tasks run
 * detached while the code turns the event loop until the wanted state is reached. The run platform
 * must be connected before a run starts; the scene list and showGalleryRunOutputs both do so.
 */
#include "gallery_run_dialog_scenes.h"

#include "common/run_to_completion.h"
#include "core/model/filter_config.h"
#include "core/model/pipeline.h"
#include "core/model/stage.h"
#include "platform/channel/channel_names.h"
#include "platform/channel/detached_task.h"
#include "platform/channel/local_binary_messenger.h"
#include "platform/channel/method_channel.h"
#include "runtime/ui/run_dialog.h"
#include "runtime/ui/run_platform.h"
#include "runtime/ui/run_wizard.h"
#include "runtime/ui/variable_input_page.h"
#include "tables/import/byte_stream.h"
#include "tables/import/column_matcher.h"
#include "tables/import/input_source.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/navigator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

namespace qv::dev {
namespace {

// Makes a filter that keeps rows whose amount is at least `value`, so "10" keeps 10 itself. Type
// and config are set by hand and have to agree.
Stage keepFrom(const QString &name, const QString &value)
{
    FilterCondition leaf;
    leaf.columnId = QStringLiteral("amount");
    leaf.operator_ = Operator::numGte;
    leaf.value = value;
    FilterConfig config;
    config.condition.conditions = {leaf};
    Stage stage;
    stage.name = name;
    stage.type = StageType::filter;
    stage.config = config;
    return stage;
}

ExportSpec exportOf(const QString &fileName, const QString &format)
{
    ExportSpec spec(QString(), format);
    spec.fileName = fileName;
    spec.configs = {ExportColumnConfig(QStringLiteral("customer")), ExportColumnConfig(QStringLiteral("amount"))};
    return spec;
}

// The three limits 1, 10 and 100 tighten from stage to stage. With 300 rows from sampleValues the
// amounts run from 0 to 299, so 299, 290 and 200 rows remain; with 20 rows it is 19, 10 and none.
std::shared_ptr<Pipeline> samplePipeline()
{
    auto pipeline = std::make_shared<Pipeline>();
    pipeline->id = QStringLiteral("gallery");
    pipeline->name = QStringLiteral("Monthly orders");
    pipeline->input.columns = {
        ColumnDefinition(QStringLiteral("Customer"), ColumnType::text, QStringLiteral("customer")),
        ColumnDefinition(QStringLiteral("Amount"), ColumnType::number, QStringLiteral("amount"))};
    ColumnDefinition channel(QStringLiteral("Sales channel"), ColumnType::text, QStringLiteral("channel"));
    channel.options = QStringList{QStringLiteral("Online"), QStringLiteral("Shop"), QStringLiteral("Phone")};
    pipeline->input.variables = {
        ColumnDefinition(QStringLiteral("Region"), ColumnType::text, QStringLiteral("region")),
        ColumnDefinition(QStringLiteral("Minimum amount"), ColumnType::number, QStringLiteral("minimum")),
        ColumnDefinition(QStringLiteral("Orders since"), ColumnType::date, QStringLiteral("since")), channel};
    pipeline->stages = {keepFrom(QStringLiteral("Drop empty orders"), QStringLiteral("1")),
                        keepFrom(QStringLiteral("Keep orders of 10 or more"), QStringLiteral("10")),
                        keepFrom(QStringLiteral("Keep large orders"), QStringLiteral("100"))};
    pipeline->exports = {
        exportOf(QStringLiteral("large orders"), QStringLiteral("csv")),
        exportOf(QStringLiteral("large orders by region"), QStringLiteral("xlsx")),
        exportOf(QStringLiteral("orders for the monthly report of the northern sales region"), QStringLiteral("csv"))};
    return pipeline;
}

// `rows` orders with amounts counting up from 0.
SharedRunValues sampleValues(QWidget *context, bool wide, int rows)
{
    // Customers repeat after 97 rows and amounts after 500, so i = 600 gives "Customer 18,100".
    // The text is built in memory as a whole; three million rows take about 47 MB.
    QByteArray csv = "Customer,Amount\n";
    for (int i = 0; i < rows; ++i)
        csv += "Customer " + QByteArray::number(i % 97) + "," + QByteArray::number(i % 500) + "\n";
    auto pipeline = samplePipeline();
    auto [record, source] = matchedCsv(csv, *pipeline);
    return SharedRunValues{pipeline, record, source, nullptr, wide, context};
}

// Opens the dialog without starting the run. The caller gets a plain pointer that may die while
// events are turned, so keep it in a QPointer across a wait.
RunDialog *openValuesDialog(const SharedRunValues &values)
{
    RunDialog::Fields f;
    f.pipeline = values.pipeline;
    f.record = values.record;
    f.rows = wizardRows(values);
    f.asDialog = values.asDialog;
    auto *dialog = new RunDialog(std::move(f));
    runDetached([](QWidget *c, RunDialog *d) -> QCoro::Task<void> {
        auto task = showRunDialog(c, d);
        co_await task;
    }(values.context, dialog));
    return dialog;
}

RunDialog *openDialog(QWidget *context, bool wide, int rows, std::function<void(Pipeline &)> change = {})
{
    // `change` runs after the CSV has been matched, so it may alter stages or exports, but the
    // record would not follow a change of the input columns.
    SharedRunValues values = sampleValues(context, wide, rows);
    if (change)
        change(*values.pipeline);
    return openValuesDialog(values);
}

// Tests the condition before turning events, so it returns at once if `done` already holds. A
// timeout ends it in the same way as success, without a result.
void waitFor(const std::function<bool()> &done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

void showGalleryRunOutputs(const SharedRunValues &values)
{
    connectGalleryRunPlatform();
    QPointer<RunDialog> alive(openValuesDialog(values));
    alive->startRun();
    waitFor([&] { return !alive || alive->phase() == RunDialog::complete; });
    if (alive)
        alive->onRunNext();
}

// Blocks while the CSV is loaded, with a limit of 60 seconds, and hands the source over to shared
// ownership. The load settings are applied before the headers are read, so matching works on the
// headers those settings give.
std::pair<std::shared_ptr<RuntimeRecord>, std::shared_ptr<InputSource>> matchedCsv(const QByteArray &csv,
                                                                                   const Pipeline &pipeline)
{
    std::shared_ptr<InputSource> source(
        runToCompletion(loadInputSource(QStringLiteral("csv"), std::make_unique<BufferByteStream>(csv)),
                        std::chrono::milliseconds(60000))
            .release());
    auto record = std::make_shared<RuntimeRecord>(defaultRuntimeRecord());
    source->applyLoadConfig(record->loadConfig);
    initColumnMatcher(pipeline.input.columns, *record, source->headers(), nullptr);
    return {record, source};
}

// The messenger and channels are static because the run platform goes on using them after this
// function returns. A repeated call reuses them and sets the handlers again.
void connectGalleryRunPlatform()
{
    static LocalBinaryMessenger messenger;
    static MethodChannel paths(messenger, channels::paths());
    static MethodChannel wakelock(messenger, channels::wakelock());
    // Answers any method on this channel with the same folder path below the system's temporary
    // directory, without creating the folder.
    paths.setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodReply> {
        co_return MethodReply::success(QDir::tempPath() + QStringLiteral("/qv-gallery"));
    });
    wakelock.setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodReply> { co_return MethodReply::success(); });
    setRunPlatform(messenger);
}

std::vector<std::pair<QString, GalleryScene>> runDialogGalleryScenes()
{
    connectGalleryRunPlatform();
    return {
        {QStringLiteral("variables"),
         [](Navigator *, QWidget *context, bool wide) {
             SharedRunValues values = sampleValues(context, wide, 3);
             // Values are set by the id of the variable, not its name, and as text even for the
             // number and the date.
             values.record->variables.set(QStringLiteral("region"), QStringLiteral("North"));
             values.record->variables.set(QStringLiteral("minimum"), QStringLiteral("12.5"));
             values.record->variables.set(QStringLiteral("since"), QStringLiteral("TODAY()"));
             values.record->variables.set(QStringLiteral("channel"), QStringLiteral("Online"));
             auto *page = new VariableInputPage(values, [](QWidget *) -> QCoro::Task<void> { co_return; });
             runDetached([](QWidget *c, bool w, QWidget *p) -> QCoro::Task<void> {
                 auto task = openScreen(c, w, p);
                 co_await task;
             }(context, wide, page));
         }},
        {QStringLiteral("run-start"), [](Navigator *, QWidget *context, bool wide) { openDialog(context, wide, 20); }},
        {QStringLiteral("run-running"),
         [](Navigator *, QWidget *context, bool wide) {
             // Enough rows that the second stage is still running when the picture is taken.
             RunDialog *dialog = openDialog(context, wide, 3'000'000);
             QPointer<RunDialog> alive(dialog);
             dialog->startRun();
             // The index counts from 0, so 1 is the second stage. The scene does not wait for the
             // run to end.
             waitFor([&] { return !alive || alive->currentStage() >= 1; });
         }},
        {QStringLiteral("run-failed"),
         [](Navigator *, QWidget *context, bool wide) {
             RunDialog *dialog = openDialog(context, wide, 20, [](Pipeline &p) {
                 // The group stage gets a type but no config and is appended after the three
                 // filters, at index 3.
                 Stage broken;
                 broken.name = QStringLiteral("Group by region");
                 broken.type = StageType::group;
                 p.stages.append(broken);
             });
             QPointer<RunDialog> alive(dialog);
             dialog->startRun();
             waitFor([&] { return !alive || alive->outcome() == RunOutcome::failed; });
         }},
        {QStringLiteral("run-outputs"),
         [](Navigator *, QWidget *context, bool wide) { showGalleryRunOutputs(sampleValues(context, wide, 300)); }},
    };
}

} // namespace qv::dev
