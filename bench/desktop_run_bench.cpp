// The desktop run's time and memory: a CSV or XLSX file loaded as the run wizard loads a picked
// file (a workbook's first sheet), its rows made as a start of the run makes them, and the pipeline
// run to its outputs while the wizard's values (and so the source) live on, as they do behind the
// run dialog. Set its peak beside `qv-dev run` of the same file and pipeline:
//   bench_desktop_run PIPELINE.json INPUT.csv|INPUT.xlsx [--keep-source]
// --keep-source makes the rows with the source's text or cells kept beside them (the conversion the
// wizard's other callers, such as a stage test, use).
#include "common/run_to_completion.h"
#include "core/model/json.h"
#include "core/model/pipeline.h"
#include "core/model/runtime_record.h"
#include "runtime/run_context.h"
#include "runtime/run_pipeline.h"
#include "runtime/run_state.h"
#include "runtime/ui/run_wizard.h"
#include "services/ui/shared_run_hooks.h"
#include "tables/file_byte_stream.h"
#include "tables/import/column_matcher.h"
#include "tables/import/input_source.h"
#include "tables/xlsx/xlsx_source.h"

#include "process_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

using namespace qv;

template <typename T>
T runNow(QCoro::Task<T> task)
{
    return runToCompletion(std::move(task), kNoTimeLimit);
}

QCoro::Task<QString> givePath(QString path)
{
    co_return path;
}

int run(const QString &pipelinePath, const QString &input, bool keepSource)
{
    QFile file(pipelinePath);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(pipelinePath));
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    SharedRunValues values;
    values.pipeline = std::make_shared<Pipeline>(pipelineFromJson(parseJsonDocument(file.readAll())));
    values.record = std::make_shared<RuntimeRecord>(defaultRuntimeRecord());
    const QString kind = fileExtensionOf(input).toLower();
    values.source = runNow(loadInputSource(kind, std::make_unique<FileByteStream>(input)));
    if (!values.source) {
        std::fprintf(stderr, "%s is neither a CSV nor an XLSX file\n", qPrintable(input));
        return 1;
    }
    if (const auto *workbook = dynamic_cast<const XlsxSource *>(values.source.get()))
        values.record->loadConfig.sheetName = workbook->sheetNames().value(0);
    values.source->applyLoadConfig(values.record->loadConfig);
    initColumnMatcher(values.pipeline->input.columns, *values.record, values.source->headers(), nullptr);
    const double loaded = double(clock.nsecsElapsed()) / 1e9;

    RunState state = createRunState(*values.pipeline, *values.record,
                                    keepSource ? wizardRows(values) : startRows(values));
    const double rows = double(clock.nsecsElapsed()) / 1e9;

    QTemporaryDir staging;
    RunContext context;
    std::vector<RunOutputPtr> outputs;
    RunRequest request{.context = context, .state = state, .pipeline = *values.pipeline};
    request.onOutput = [&outputs](const QString &, const RunOutputPtr &output) { outputs.push_back(output); };
    const QString path = staging.path();
    request.temporaryDirectory = [path] { return givePath(path); };
    runNow(runPipeline(std::move(request)));
    for (const RunOutputPtr &output : outputs)
        runNow(prepareOutput(output));
    const double done = double(clock.nsecsElapsed()) / 1e9;
    std::printf("%s: load %.2f s, rows %.2f s, all %.2f s; peak %.1f MB; source %s\n",
                keepSource ? "rows beside the source's content" : "rows taking the source's content", loaded, rows, done,
                bench::peakRssMb(), values.source->spent() ? "spent" : "kept");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_desktop_run PIPELINE.json INPUT.csv|INPUT.xlsx [--keep-source]\n");
        return 2;
    }
    const bool keepSource = argc > 3 && std::strcmp(argv[3], "--keep-source") == 0;
    try {
        return run(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), keepSource);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
