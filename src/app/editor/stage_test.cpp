#include "app/editor/stage_test.h"

#include "runtime/run_state.h"
#include "runtime/ui/result_rows.h"
#include "runtime/ui/result_table_view.h"
#include "runtime/ui/stage_test_result.h"
#include "runtime/ui/run_dialog.h"
#include "runtime/ui/run_wizard.h"
#include "services/analytics_logger.h"
#include "services/app_session.h"
#include "tables/ui/input_source_chooser.h"
#include "ui/common/navigation/dialogs.h"

#include <QPointer>

#include <exception>

namespace qv {

namespace {

// The stage context carries the editor's session without owning it; the editor outlives its tests.
std::shared_ptr<AppSession> sessionOf(const SchemaContext &context)
{
    return std::shared_ptr<AppSession>(std::shared_ptr<AppSession>(), context.session);
}

// Runs the test and shows its result; a conversion failure shows the error dialog instead.
QCoro::Task<void> runAndShow(QWidget *context, std::shared_ptr<Pipeline> pipeline, SchemaContext stageContext,
                             int index, std::shared_ptr<TestInput> input)
{
    QPointer<QWidget> guard(context);
    std::optional<RunTable> rows;
    std::optional<QString> failure;
    try {
        auto task = runStageTest(input, context, stageContext, index, pipeline);
        rows = co_await task;
    } catch (const std::exception &e) {
        failure = wizardFailureMessage(e);
    }
    if (failure) {
        co_await showErrorDialog(guard, *failure);
        co_return;
    }
    // A cancelled or failed run has no result to show.
    if (!rows || !guard || !input->runState)
        co_return;
    // The table as the run left it: the columns of the test's run state over its rows, moved in.
    RunState result;
    result.columnMap = input->runState->columnMap;
    result.rows = std::move(*rows);
    const QStringList headers = stageTestHeaders(result);
    auto *view = new ResultTableView(stageTestRows(std::move(result)), headers, stageContext.wideLayout);
    auto show = showStageTestResult(view, guard);
    co_await show;
}

// The wizard's pages in prepare-only mode on the chosen source; a test input once they are done.
QCoro::Task<void> prepareTestInput(QWidget *context, QString name, std::shared_ptr<InputSource> source,
                                   std::shared_ptr<Pipeline> pipeline, std::shared_ptr<AppSession> session, bool wide,
                                   TestInputHandler onChosen)
{
    auto record = std::make_shared<RuntimeRecord>(newTestInputRecord());
    SharedRunValues values{pipeline, record, source, session, wide, context};
    auto pages = openFirstRunPage(values);
    co_await pages;
    if (!record->ready)
        co_return;
    auto input = std::make_shared<TestInput>();
    input->record = *record;
    input->source = source;
    input->name = name;
    if (onChosen) {
        auto chosen = onChosen(input);
        co_await chosen;
    }
}

// A first test: runs on the new input and shows the result, then the editor keeps the input.
QCoro::Task<void> testOnNewInput(QPointer<QWidget> context, std::shared_ptr<Pipeline> pipeline,
                                 SchemaContext stageContext, int index, TestInputHandler onTestInput,
                                 std::shared_ptr<TestInput> input)
{
    if (context) {
        auto task = runAndShow(context, pipeline, stageContext, index, input);
        co_await task;
    }
    if (onTestInput) {
        auto kept = onTestInput(input);
        co_await kept;
    }
}

} // namespace

RuntimeRecord newTestInputRecord()
{
    RuntimeRecord record;
    record.loadConfig.skipRows = 0;
    record.loadConfig.skipColumns = 0;
    record.loadConfig.includeHeader = true;
    record.loadConfig.sheetName.reset();
    record.loadConfig.rowCount = 100;
    record.prepareOnly = true;
    return record;
}

QCoro::Task<void> chooseTestInput(QWidget *context, std::shared_ptr<Pipeline> pipeline, SchemaContext stageContext,
                                  TestInputHandler onChosen)
{
    const std::shared_ptr<AppSession> session = sessionOf(stageContext);
    InputSourceServices services;
    if (session) {
        services.fileChooser = session->filePicker;
        services.analytics = session->analytics;
    }
    const bool wide = stageContext.wideLayout;
    InputSourceHandler onSource = [pipeline, session, wide, onChosen](QWidget *sourceContext, QString name,
                                                                      std::shared_ptr<InputSource> source) {
        return prepareTestInput(sourceContext, std::move(name), std::move(source), pipeline, session, wide, onChosen);
    };
    auto task = chooseInputSource(context, wide, services, true, onSource);
    co_await task;
}

QCoro::Task<std::optional<RunTable>> runStageTest(std::shared_ptr<TestInput> testInput, QWidget *context,
                                                               SchemaContext stageContext, int index,
                                                               std::shared_ptr<Pipeline> pipeline)
{
    // Made anew for every test, so each starts from the unprocessed input. Shares the test input's
    // record, so the page values and the run agree.
    auto record = std::make_shared<RuntimeRecord>(testInput->record);
    SharedRunValues values{pipeline, record, testInput->source, sessionOf(stageContext), stageContext.wideLayout,
                           context};
    RunTable rows = wizardRows(values);

    RunDialog::Fields f;
    f.pipeline = pipeline;
    f.record = record;
    f.rows = std::move(rows);
    f.session = values.session;
    f.asDialog = stageContext.wideLayout;
    f.lastStageIndex = index;
    f.preview = true;
    std::weak_ptr<TestInput> weak = testInput;
    f.onRunState = [weak](std::shared_ptr<RunState> state) {
        if (auto input = weak.lock())
            input->runState = std::move(state);
    };
    auto outcome = std::make_shared<RunOutcome>(RunOutcome::notStarted);
    f.onOutcome = [outcome](RunOutcome o) { *outcome = o; };
    auto *dialog = new RunDialog(std::move(f));
    auto task = showRunDialog(context, dialog);
    co_await task;
    // A cancelled or failed run is never shown as the stage's result.
    if (*outcome != RunOutcome::completed || !testInput->runState)
        co_return std::nullopt;
    co_return std::move(testInput->runState->rows);
}

QCoro::Task<void> testStage(QWidget *context, std::shared_ptr<Pipeline> pipeline, SchemaContext stageContext, int index,
                            std::shared_ptr<TestInput> testInput, TestInputHandler onTestInput)
{
    if (testInput) {
        auto task = runAndShow(context, pipeline, stageContext, index, testInput);
        co_await task;
        co_return;
    }
    QPointer<QWidget> guard(context);
    TestInputHandler onChosen = [guard, pipeline, stageContext, index, onTestInput](std::shared_ptr<TestInput> input) {
        return testOnNewInput(guard, pipeline, stageContext, index, onTestInput, std::move(input));
    };
    auto task = chooseTestInput(context, pipeline, stageContext, onChosen);
    co_await task;
}

} // namespace qv
