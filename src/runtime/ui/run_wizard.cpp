/*
 * Drives a run from its first set-up page to the run dialog as a chain of coroutines. A page gets
 * a "Next" closure from nextOf; calling it runs the matching finish step, which saves the record
 * where needed and then opens the following page or starts the run. SharedRunValues is passed by
 * value, but the copies point to the same pipeline, record and source, so later steps see what
 * earlier pages changed. A widget can close while a step is suspended, so the finish steps and
 * startRun watch the context through a QPointer before opening more.
 */
#include "runtime/ui/run_wizard.h"

#include "platform/channel/detached_task.h"
#include "runtime/filter_engine.h"
#include "runtime/parallel_work.h"
#include "runtime/ui/run_dialog.h"
#include "runtime/ui/run_wizard_pages.h"
#include "runtime/ui/variable_input_page.h"
#include "services/analytics_logger.h"
#include "services/app_session.h"
#include "services/pipeline_store.h"
#include "tables/import/input_source.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/progress_dialog.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

namespace qv {

namespace {

void logEvent(const SharedRunValues &values, const QString &name)
{
    if (values.session && values.session->analytics)
        values.session->analytics->logAnalyticsEvent(name);
}

// Saves the record behind the progress overlay when it is neither prepare-only nor shared.
// Completes with whether the store took it; a failing store throws.
QCoro::Task<bool> saveRecord(QWidget *context, SharedRunValues values)
{
    // The reference stays valid across the suspension below, because `values` is a by-value
    // parameter and so lives in the coroutine's frame with its share of the record.
    const RuntimeRecord &record = *values.record;
    // True means "go on": a record that is not to be saved, or has no store to go to, must not
    // stop the wizard.
    if (record.prepareOnly || record.shareSettings)
        co_return true;
    if (!values.session || !values.session->store)
        co_return true;
    ProgressHandle overlay = showProgressDialog(context);
    const std::shared_ptr<PipelineStore> store = values.session->store;
    auto task = store->saveRuntime(context, values.pipeline->id, record);
    const bool saved = co_await task;
    overlay.close();
    co_return saved;
}

// Saves the record (see saveRecord); a failing store shows the error dialog. Completes with whether
// the step may go on.
QCoro::Task<bool> saveRecordOrTell(QWidget *context, SharedRunValues values)
{
    QPointer<QWidget> guard(context);
    // C++ does not allow co_await inside a catch handler, so the message is kept here and the
    // dialog is shown after the try block.
    std::optional<QString> failure;
    bool saved = false;
    try {
        auto task = saveRecord(context, values);
        saved = co_await task;
    } catch (const std::exception &e) {
        failure = wizardFailureMessage(e);
        // No message means that the user has been told already; the step stops without a second
        // dialog.
        if (!failure)
            co_return false;
    }
    if (failure) {
        co_await showErrorDialog(guard, *failure);
        co_return false;
    }
    co_return saved;
}

// Binds a step to the wizard's values. The closure can be called again, for instance after an
// error dialog, because every call copies the captured values and moves only the copy. It is a
// plain function that passes the values on as parameters, so the running step owns them and does
// not depend on the closure staying alive.
WizardNext nextOf(QCoro::Task<void> (*step)(QWidget *, SharedRunValues), const SharedRunValues &values)
{
    return [step, values](QWidget *context) {
        SharedRunValues forPage = values;
        forPage.context = context;
        return step(context, std::move(forPage));
    };
}

QCoro::Task<void> openPage(QWidget *context, bool asDialog, QWidget *page)
{
    auto task = openScreen(context, asDialog, page);
    co_await task;
}

// Reads a source that gave its text to a run once more, so that the wizard's pages, to which a
// failed run's "Close" returns, and another start find it as before. A failure is left for that
// start to report.
QCoro::Task<void> readSourceAgain(SharedRunValues values)
{
    // A source that still holds its content needs no second reading.
    if (!values.source || !values.source->spent())
        co_return;
    try {
        auto task = values.source->reload(values.record->loadConfig);
        co_await task;
    } catch (const std::exception &) {
    }
}

QCoro::Task<void> showRunDialogDetached(QWidget *context, SharedRunValues values, RunTable rows)
{
    // The dialog gets a copy of the values, since they are needed once more for the reading after
    // it has closed.
    auto task = openRunDialogAfterWizard(context, values, std::move(rows));
    co_await task;
    auto again = readSourceAgain(std::move(values));
    co_await again;
}

// Obtains the rows and shows the run dialog; awaits its closing when `await` is set. A failure
// while making the rows shows the error dialog and opens nothing.
QCoro::Task<void> startRun(QWidget *context, SharedRunValues values, bool await)
{
    QPointer<QWidget> guard(context);
    std::optional<QString> failure;
    RunTable rows;
    try {
        // An earlier start may have taken the source's content; it must be read back before rows
        // can be made from it.
        if (values.source->spent()) {
            auto reload = values.source->reload(values.record->loadConfig);
            co_await reload;
        }
        auto making = startRowsInBackground(context, values);
        rows = co_await making;
    } catch (const std::exception &e) {
        failure = wizardFailureMessage(e);
    }
    if (failure) {
        // The source is restored before the error dialog, so it has been read again, where that
        // succeeds, by the time the user is back on the page.
        auto again = readSourceAgain(values);
        co_await again;
        co_await showErrorDialog(guard, *failure);
        co_return;
    }
    // Making the rows may have suspended long enough for the page to close; there is then nothing
    // to show the dialog over.
    if (!guard)
        co_return;
    if (!await) {
        // Detached, so the caller completes now while the dialog stays open. The detached task
        // also takes over reading the source again.
        runDetached(showRunDialogDetached(context, std::move(values), std::move(rows)));
        co_return;
    }
    auto task = openRunDialogAfterWizard(context, values, std::move(rows));
    co_await task;
    auto again = readSourceAgain(std::move(values));
    co_await again;
}

// What follows the last set-up page: the variable page when variables are asked for; else, in the
// prepare-only mode, `ready`; else the run dialog (its closing awaited with `awaitDialog`).
QCoro::Task<void> askVariablesOrRun(QWidget *context, SharedRunValues values, bool askVariables, bool awaitDialog)
{
    // openVariableInputPage takes its widget from the values and not from a parameter, so the
    // current one must be put in first.
    values.context = context;
    // Variables come before the prepare-only check: such a run still has to collect them, and
    // finishVariableInput sets `ready` in that case.
    if (askVariables) {
        auto task = openVariableInputPage(values);
        co_await task;
        co_return;
    }
    if (values.record->prepareOnly) {
        values.record->ready = true;
        co_return;
    }
    auto task = startRun(context, std::move(values), awaitDialog);
    co_await task;
}

} // namespace

std::optional<QString> wizardFailureMessage(const std::exception &e)
{
    // A StoreError with an empty message gives no text at all. Other exceptions always give some:
    // their own, read as UTF-8, or the general sentence when it is empty.
    if (const auto *store = dynamic_cast<const StoreError *>(&e))
        return store->message().isEmpty() ? std::nullopt : std::optional<QString>(store->message());
    const QString text = QString::fromUtf8(e.what());
    return text.isEmpty() ? QStringLiteral("Something went wrong.") : text;
}

RunTable makeBlankRows(InputSource &source, const Pipeline &pipeline, RuntimeRecord &record)
{
    // The empty source's rows are the blank rows: one "" per input column, the row count bounded.
    return source.toTableRows(pipeline.input, record);
}

RunTable wizardRows(const SharedRunValues &values)
{
    InputSource &source = *values.source;
    switch (source.kind()) {
    // A JSON source is not converted to rows here, so the run gets an empty table.
    case InputSourceKind::json: return {};
    case InputSourceKind::empty: return makeBlankRows(source, *values.pipeline, *values.record);
    case InputSourceKind::csv:
    case InputSourceKind::xlsx: break;
    }
    return source.toTableRows(values.pipeline->input, *values.record);
}

RunTable startRows(const SharedRunValues &values)
{
    InputSource &source = *values.source;
    const bool file = source.kind() == InputSourceKind::csv || source.kind() == InputSourceKind::xlsx;
    // Taking rows empties the source, so it is done only where the file can be read again. Other
    // sources go through wizardRows, which does not take their content.
    if (!file || !source.canReload())
        return wizardRows(values);
    // A first stage that filters on input columns alone is met as the rows are made.
    if (const std::optional<RowTest> test = leadingRowTest(*values.pipeline, *values.record))
        return source.takeTestedRows(values.pipeline->input, *values.record, *test);
    // No such leading filter: the rows are taken without a test.
    return source.takeTableRows(values.pipeline->input, *values.record);
}

QCoro::Task<RunTable> startRowsInBackground(QWidget *context, SharedRunValues values)
{
    // A missing source counts as 0 rows. The clamp below matters because a negative count, say -1,
    // would turn into a huge std::size_t and look worth splitting.
    const qsizetype sourceRows = values.source ? values.source->rowCount() : 0;
    if (!worthSplitting(std::size_t(std::max<qsizetype>(sourceRows, 0))))
        co_return startRows(values);
    // The worker gets its own pipeline and record, so changes made to the originals on this thread
    // cannot race with the conversion. The widget pointer is cleared because widgets belong to the
    // GUI thread.
    SharedRunValues away = values;
    away.pipeline = std::make_shared<Pipeline>(*values.pipeline);
    away.record = std::make_shared<RuntimeRecord>(*values.record);
    away.context = nullptr;
    struct Made {
        RunTable rows;
        std::exception_ptr failure;
    };
    // Shared between this frame and the worker's closure, so the worker can still write its result
    // if this coroutine is gone by then.
    auto made = std::make_shared<Made>();
    const ProgressHandle overlay = showProgressDialog(context);
    // Exceptions travel beside the future: QtConcurrent would turn most of them into its own.
    const QFuture<void> converted = QtConcurrent::run([away, made] {
        try {
            made->rows = startRows(away);
        } catch (...) {
            made->failure = std::current_exception();
        }
    });
    co_await converted;
    overlay.close();
    // Copied back before a failure is rethrown, so the caller's record has the headers in both
    // cases.
    values.record->unmappedHeaders = away.record->unmappedHeaders;
    if (made->failure)
        std::rethrow_exception(made->failure);
    co_return std::move(made->rows);
}

bool variablesMustBeAsked(const Pipeline &pipeline, const RuntimeRecord &record)
{
    if (!record.shareSettings)
        return !pipeline.input.variables.isEmpty();
    // With variables a and b, a preset object holding only a's id gives true because of b; one
    // holding both gives false. A preset that is not an object counts as having none, and a
    // pipeline without variables gives false.
    const Json &preset = record.shareSettings->variables;
    for (const ColumnDefinition &variable : pipeline.input.variables)
        if (!preset.is_object() || !preset.contains(toJsonText(variable.id)))
            return true;
    return false;
}

QCoro::Task<QVariant> openRunDialogAfterWizard(QWidget *context, SharedRunValues values, RunTable rows)
{
    RunDialog::Fields f;
    f.pipeline = values.pipeline;
    f.record = values.record;
    // Moved, so that the dialog takes the table over without a second copy of the rows.
    f.rows = std::move(rows);
    f.session = values.session;
    f.asDialog = values.asDialog;
    auto *dialog = new RunDialog(std::move(f));
    auto task = showRunDialog(context, dialog);
    co_return co_await task;
}

QCoro::Task<void> finishDataRangeStep(QWidget *context, SharedRunValues values)
{
    QPointer<QWidget> guard(context);
    std::optional<QString> failure;
    {
        // Naming the header of a wide file takes a while: a worker applies the settings while the
        // progress overlay keeps the pages from touching the source. Failures come back as
        // values, since exceptions do not cross the future.
        const ProgressHandle overlay = showProgressDialog(context);
        // The closure holds its own share of the source and a copy of the load settings, so the
        // worker does not read the record, which the GUI thread may change.
        QFuture<std::optional<QString>> applied = QtConcurrent::run(
            [source = values.source, config = values.record->loadConfig]() -> std::optional<QString> {
                try {
                    source->applyLoadConfig(config);
                    return std::nullopt;
                } catch (const std::exception &e) {
                    return wizardFailureMessage(e);
                }
            });
        failure = co_await applied;
        overlay.close();
    }
    // Checked before the failure is shown: with the page gone, the step ends without a dialog.
    if (!guard)
        co_return;
    if (failure) {
        co_await showErrorDialog(guard, *failure);
        co_return;
    }
    auto save = saveRecordOrTell(context, values);
    // False means that the store refused or failed. The guard is tested only after the wait, since
    // the page may close while the record is being saved.
    if (!co_await save || !guard)
        co_return;
    QWidget *page = makeColumnMatchingPage(values, nextOf(&finishColumnMatching, values));
    auto task = openPage(context, values.asDialog, page);
    co_await task;
}

QCoro::Task<void> finishRowCountStep(QWidget *context, SharedRunValues values)
{
    QPointer<QWidget> guard(context);
    auto save = saveRecordOrTell(context, values);
    if (!co_await save || !guard)
        co_return;
    const bool askVariables = !values.pipeline->input.variables.isEmpty();
    // The last argument is false, so this step completes once the run dialog's task has been
    // started; finishColumnMatching passes true and waits for the dialog to close.
    auto task = askVariablesOrRun(context, std::move(values), askVariables, false);
    co_await task;
}

QCoro::Task<void> finishColumnMatching(QWidget *context, SharedRunValues values)
{
    QPointer<QWidget> guard(context);
    logEvent(values, QStringLiteral("FinishColumnMatcher"));
    auto save = saveRecordOrTell(context, values);
    if (!co_await save || !guard)
        co_return;
    // In a shared run whose presets cover every variable this is false, and the run starts without
    // the variable page.
    const bool askVariables = variablesMustBeAsked(*values.pipeline, *values.record);
    auto task = askVariablesOrRun(context, std::move(values), askVariables, true);
    co_await task;
}

QCoro::Task<void> finishVariableInput(QWidget *context, SharedRunValues values)
{
    QPointer<QWidget> guard(context);
    logEvent(values, QStringLiteral("FinishVariableInput"));
    // A prepare-only run ends here: the caller learns from `ready` that the input is complete, and
    // nothing is saved or started.
    if (values.record->prepareOnly) {
        values.record->ready = true;
        co_return;
    }
    auto save = saveRecordOrTell(context, values);
    if (!co_await save || !guard)
        co_return;
    auto task = startRun(context, values, true);
    co_await task;
}

QCoro::Task<void> openFirstRunPage(SharedRunValues values)
{
    QWidget *context = values.context;
    if (!context)
        co_return;
    // The kind of the source alone picks the first page, and with it the finish step that its
    // "Next" leads to.
    const bool empty = values.source->kind() == InputSourceKind::empty;
    QWidget *page = empty ? makeRowCountPage(values, nextOf(&finishRowCountStep, values))
                          : makeDataRangePage(values, nextOf(&finishDataRangeStep, values));
    auto task = openPage(context, values.asDialog, page);
    co_await task;
}

QCoro::Task<void> openVariableInputPage(SharedRunValues values)
{
    QWidget *context = values.context;
    if (!context)
        co_return;
    auto *page = new VariableInputPage(values, nextOf(&finishVariableInput, values));
    auto task = openPage(context, values.asDialog, page);
    co_await task;
}

SharedRunHooks runWizardHooks()
{
    SharedRunHooks hooks;
    // This hook and the next are the same, since openFirstRunPage tells an empty table from a file
    // by itself.
    hooks.fileRunSetup = [](SharedRunValues values) { runDetached(openFirstRunPage(std::move(values))); };
    hooks.emptyTableRunSetup = [](SharedRunValues values) { runDetached(openFirstRunPage(std::move(values))); };
    hooks.variableInput = [](SharedRunValues values) { runDetached(openVariableInputPage(std::move(values))); };
    hooks.runDialog = [](SharedRunValues values, int blankRows) {
        QWidget *context = values.context;
        if (!context)
            return;
        // Must be written before startRun, which makes the rows from this record.
        values.record->loadConfig.rowCount = blankRows;
        runDetached(startRun(context, std::move(values), false));
    };
    return hooks;
}

} // namespace qv
