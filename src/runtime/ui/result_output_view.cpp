/*
 * Reads the output of a run back into an InputSource and shows its rows. viewRunOutput() awaits
 * loadResultSource(), which has the bytes made on a worker. CSV and JSON are parsed there too,
 * while a workbook is loaded from the coroutine, since choosing a sheet may need a dialog, and is
 * then set up on a second worker. Workers hand failures back as text, which the coroutine throws
 * again as ImportError.
 */
#include "runtime/ui/result_output_view.h"

#include "runtime/ui/result_rows.h"
#include "runtime/ui/result_table_view.h"
#include "runtime/ui/stage_test_result.h"
#include "tables/csv/csv_source.h"
#include "tables/import/import_error.h"
#include "tables/ui/sheet_choice.h"
#include "tables/xlsx/xlsx_source.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/progress_dialog.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>
#include <optional>

namespace qv {

namespace {

// Filled by loadInto() for a caller that does not await it. `done` is set after a caught failure
// too, so only `done` without `error` means loaded.
struct LoadOutcome {
    bool done = false;
    std::optional<QString> error;
};

// Turns what load() throws into text. Both arguments are plain pointers and must outlive the
// coroutine.
QCoro::Task<void> loadInto(InputSource *source, LoadOutcome *outcome)
{
    try {
        co_await source->load();
    } catch (const ImportError &e) {
        outcome->error = e.message();
    } catch (const std::bad_alloc &) {
        outcome->error = QStringLiteral("The output is too large to show.");
    } catch (const std::exception &e) {
        outcome->error = QString::fromUtf8(e.what());
    }
    outcome->done = true;
}

// The viewer's load settings: nothing skipped, a header row, the given sheet.
LoadConfig viewerConfig(std::optional<QString> sheet)
{
    LoadConfig config;
    config.sheetName = std::move(sheet);
    return config;
}

// Applies the viewer's settings. An output of the program may be wider than the column cap of
// input files, which does not hold for it.
void applyViewerConfig(InputSource &source, const LoadConfig &config)
{
    // Null for a source that is not CSV, which then takes the settings alone.
    if (auto *csv = dynamic_cast<CsvSource *>(&source))
        csv->setColumnCap(std::numeric_limits<qsizetype>::max());
    source.applyLoadConfig(config);
}

// Carries either a source, bytes or an error. All three stay empty for a kind that names no
// source.
struct WorkerResult {
    std::shared_ptr<InputSource> source; // csv and json: loaded and set up
    QByteArray bytes;                    // xlsx: the encoded workbook, decoded next
    std::optional<QString> error;
};

// Runs on a worker: makes the bytes and, for CSV and JSON, parses them in place.
WorkerResult prepareOnWorker(QString kind, std::function<QByteArray()> openBytes)
{
    WorkerResult result;
    // Caught on the worker, because QtConcurrent hands an exception not derived from QException to
    // the waiting side as QUnhandledException, and the message would be lost to the ImportError
    // handlers.
    try {
        QByteArray bytes = openBytes ? openBytes() : QByteArray();
        if (kind == QLatin1String("xlsx")) {
            result.bytes = std::move(bytes);
            return result;
        }
        std::shared_ptr<InputSource> source =
            createInputSource(kind, std::make_unique<BufferByteStream>(std::move(bytes)));
        // An unknown kind is no error: the null source goes back as it is and viewRunOutput() ends
        // quietly.
        if (!source)
            return result;
        LoadOutcome outcome;
        // The buffer stream answers at once, so the load runs to its end within this call.
        auto task = loadInto(source.get(), &outcome);
        // Still false here means that load() is suspended, and nothing on this worker would resume
        // it.
        if (!outcome.done) {
            result.error = QStringLiteral("The output could not be read.");
            return result;
        }
        if (outcome.error) {
            result.error = outcome.error;
            return result;
        }
        // A JSON source is used just as load() left it.
        if (source->kind() == InputSourceKind::csv)
            applyViewerConfig(*source, viewerConfig(std::nullopt));
        result.source = std::move(source);
    } catch (const ImportError &e) {
        result.error = e.message();
    } catch (const std::bad_alloc &) {
        result.error = QStringLiteral("The output is too large to show.");
    } catch (const std::exception &e) {
        result.error = QString::fromUtf8(e.what());
    }
    return result;
}

} // namespace

QCoro::Task<std::shared_ptr<InputSource>> loadResultSource(QWidget *context, bool asDialog, QString kind,
                                                           std::function<QByteArray()> openBytes)
{
    // Becomes null when the widget is destroyed, which can happen during any co_await below;
    // `context` itself must not be used after one.
    QPointer<QWidget> where(context);
    ProgressHandle progress = showProgressDialog(context);
    QFuture<WorkerResult> future = QtConcurrent::run(
        [kind, openBytes = std::move(openBytes)]() mutable { return prepareOnWorker(kind, std::move(openBytes)); });
    WorkerResult result = co_await future;
    if (result.error) {
        progress.close();
        throw ImportError(*result.error);
    }
    if (kind != QLatin1String("xlsx")) {
        progress.close();
        co_return result.source;
    }
    // Shared, because the worker lambda below holds the source as well as this coroutine.
    auto xlsx = std::make_shared<XlsxSource>(std::make_unique<BufferByteStream>(std::move(result.bytes)));
    try {
        auto loading = xlsx->load();
        co_await loading;
    } catch (...) {
        // Closed on the failure path too, or the overlay would outlast the load.
        progress.close();
        throw;
    }
    const QStringList names = xlsx->sheetNames();
    QString sheet = names.value(0);
    if (names.size() > 1) {
        // The overlay makes way for the sheet choice and is shown again for the setup. A workbook
        // with a single sheet skips both and keeps the first overlay.
        progress.close();
        if (!where)
            co_return std::shared_ptr<InputSource>();
        auto asked = chooseSheet(where, asDialog, names);
        sheet = co_await asked;
        if (sheet.isEmpty() || !where)
            co_return std::shared_ptr<InputSource>(); // the choice was closed: nothing to show, nothing to say
        progress = showProgressDialog(where);
    }
    // A large sheet takes a while to set up; nothing else holds the source meanwhile.
    QFuture<std::optional<QString>> applied = QtConcurrent::run([xlsx, sheet]() -> std::optional<QString> {
        // Returned as text for the same reason as in prepareOnWorker().
        try {
            applyViewerConfig(*xlsx, viewerConfig(sheet));
        } catch (const ImportError &e) {
            return e.message();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return std::nullopt;
    });
    const std::optional<QString> failed = co_await applied;
    progress.close();
    if (failed)
        throw ImportError(*failed);
    co_return xlsx;
}

QCoro::Task<void> viewRunOutput(QWidget *context, bool asDialog, RunOutputPtr output)
{
    if (!output)
        co_return;
    QPointer<QWidget> where(context);
    std::shared_ptr<InputSource> source;
    std::optional<QString> failure;
    try {
        auto loading = loadResultSource(context, asDialog, output->kind, output->openBytes);
        source = co_await loading;
    } catch (const ImportError &e) {
        // C++ allows no co_await inside a handler, so the message is carried out and the dialog
        // awaited below.
        failure = e.message();
    }
    if (failure) {
        if (where) {
            auto shown = showErrorDialog(where, *failure);
            co_await shown;
        }
        co_return;
    }
    if (!source || !where)
        co_return;
    // Taken before the next line moves `source` away.
    const QStringList headers = source->headers();
    auto *view = new ResultTableView(sourceRows(std::move(source)), headers, asDialog);
    auto shown = showStageTestResult(view, where);
    co_await shown;
}

} // namespace qv
