#include "command.h"

#include "common/run_to_completion.h"
#include "core/model/json.h"
#include "core/model/pipeline.h"
#include "core/model/runtime_record.h"
#include "pipeline_file.h"
#include "runtime/filter_engine.h"
#include "runtime/run_context.h"
#include "runtime/run_pipeline.h"
#include "runtime/run_staging_folder.h"
#include "runtime/run_state.h"
#include "runtime/run_variables.h"
#include "runtime/stage_progress.h"
#include "tables/file_byte_stream.h"
#include "tables/import/column_matcher.h"
#include "tables/import/input_source.h"
#include "tables/xlsx/xlsx_source.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/resource.h>

namespace {

using namespace qv;

// A run over a file takes as long as the file needs: there is no time limit.
template <typename T>
T runNow(QCoro::Task<T> task)
{
    return runToCompletion(std::move(task), kNoTimeLimit);
}

[[noreturn]] void refuse(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// A run allocates and frees large blocks stage after stage (a column for every row, a group's
// values); kept by the allocator instead of going back to the system after each free, they are not
// faulted in again page by page. The peak stays what the largest step needs. Elsewhere than with the
// GNU C library the allocator keeps its own settings: only the speed differs.
void keepFreedMemoryInTheHeap()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    // Small blocks are merged as they are freed, so freeing a large one later does not first walk
    // millions of small ones (the cells of a dropped table).
    mallopt(M_MXFAST, 0);
#endif
}

// The process's peak resident memory so far, in MiB: VmHWM of /proc/self/status where there is one,
// else the peak the system keeps for the process (0 where there is none).
double peakMemoryMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
#if defined(__APPLE__)
    return double(usage.ru_maxrss) / (1024.0 * 1024.0); // bytes
#else
    return double(usage.ru_maxrss) / 1024.0; // KiB
#endif
}

// Prints the time and peak memory of each step on standard error when asked to.
class StepStats {
public:
    explicit StepStats(bool enabled) : m_enabled(enabled) { m_timer.start(); }

    void done(const QString &step)
    {
        if (m_enabled)
            std::fprintf(stderr, "%-10s %9.1f ms  peak %8.1f MB\n", step.toUtf8().constData(),
                         double(m_timer.nsecsElapsed()) / 1e6, peakMemoryMb());
        m_timer.restart();
    }

private:
    bool m_enabled;
    QElapsedTimer m_timer;
};

struct RunArguments {
    QString pipelinePath;
    QString input;  // a CSV or XLSX file, or "empty:N"
    QString outDir; // absolute
    QList<std::pair<QString, QString>> variables;
    std::optional<std::int64_t> limit;
    bool stats = false;
};

// The pipeline, with the run state its input gives.
struct RunInput {
    Pipeline pipeline;
    RunState state;
};

using RunOutputs = std::vector<std::pair<QString, RunOutputPtr>>;

RunArguments parseRunArguments(const QStringList &args)
{
    RunArguments parsed;
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        auto next = [&]() -> QString {
            if (i + 1 >= args.size())
                refuse(QStringLiteral("%1 needs a value").arg(a));
            return args[++i];
        };
        if (a == QLatin1String("--var")) {
            const QString v = next();
            const qsizetype eq = v.indexOf(u'=');
            if (eq <= 0)
                refuse(QStringLiteral("--var needs ID=TEXT, not \"%1\"").arg(v));
            parsed.variables.append({v.left(eq), v.mid(eq + 1)});
        } else if (a == QLatin1String("--limit")) {
            const QString v = next();
            bool ok = false;
            const qlonglong n = v.toLongLong(&ok);
            if (!ok || n < 0)
                refuse(QStringLiteral("--limit needs a whole number of 0 or more, not \"%1\"").arg(v));
            parsed.limit = n;
        } else if (a == QLatin1String("--stats")) {
            parsed.stats = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            refuse(QStringLiteral("unexpected argument %1").arg(a));
        } else {
            positional << a;
        }
    }
    if (positional.size() != 3)
        refuse(QStringLiteral("usage: qv-dev run PIPELINE.json INPUT OUTDIR [--var ID=TEXT]... [--limit N] [--stats]"));
    parsed.pipelinePath = positional[0];
    parsed.input = positional[1];
    parsed.outDir = QDir(positional[2]).absolutePath();
    return parsed;
}

// Reads the pipeline and its input with the load settings a first run would use; file columns feed
// the input columns of the same name, as the column matcher proposes.
RunInput loadRunInput(const RunArguments &arguments, StepStats &step)
{
    Pipeline pipeline = dev::pipelineOfDocument(dev::readPipelineFile(arguments.pipelinePath));
    RuntimeRecord record = defaultRuntimeRecord();
    record.limit = arguments.limit;
    std::unique_ptr<InputSource> source;
    const QString &inputName = arguments.input;
    if (inputName.startsWith(QLatin1String("empty:"))) {
        bool ok = false;
        const qlonglong n = inputName.mid(6).toLongLong(&ok);
        if (!ok || n < 0)
            refuse(QStringLiteral("empty:N needs a row count of 0 or more, not \"%1\"").arg(inputName.mid(6)));
        record.loadConfig.rowCount = int(std::min<qlonglong>(n, std::numeric_limits<int>::max()));
        source = runNow(loadInputSource(QStringLiteral("temp"), nullptr));
    } else {
        const QString kind = fileExtensionOf(QFileInfo(inputName).fileName()).toLower();
        if (kind != QLatin1String("csv") && kind != QLatin1String("xlsx"))
            refuse(QStringLiteral("%1 is neither a CSV nor an XLSX file").arg(inputName));
        source = runNow(loadInputSource(kind, std::make_unique<FileByteStream>(inputName)));
        if (auto *workbook = dynamic_cast<XlsxSource *>(source.get()))
            record.loadConfig.sheetName = workbook->sheetNames().value(0);
    }
    source->applyLoadConfig(record.loadConfig);
    step.done(QStringLiteral("load"));

    initColumnMatcher(pipeline.input.columns, record, source->headers(), nullptr);
    for (const auto &[id, text] : arguments.variables)
        record.variables.set(id, text);
    // As the variable page would have written them; an explicit --var ID->wt=... wins.
    addWithTimeFlags(pipeline, record.variables);
    // A first stage that filters on input columns alone is met as the rows are made.
    const std::optional<RowTest> test = leadingRowTest(pipeline, record);
    RunTable rows =
        test ? source->takeTestedRows(pipeline.input, record, *test) : source->takeTableRows(pipeline.input, record);
    source.reset();
    RunState state = createRunState(pipeline, record, std::move(rows));
    step.done(QStringLiteral("rows"));
    return RunInput{std::move(pipeline), std::move(state)};
}

QCoro::Task<QString> givePath(QString path)
{
    co_return path;
}

// Runs every stage and gives the outputs in the order the run reported them, their files staged
// under `stagingPath` on demand. Each stage is a step of its own; "exports" is the rest of the run.
// A run that fails still gives the outputs it reported (those made before a failed stage, all but a
// failed export's), and `failure` holds what it failed with.
RunOutputs runToOutputs(RunInput &input, const QString &stagingPath, StepStats &step, std::exception_ptr &failure)
{
    RunContext context;
    RunOutputs outputs;
    RunRequest request{.context = context, .state = input.state, .pipeline = std::move(input.pipeline)};
    request.onStageDone = [&step](int done) { step.done(QStringLiteral("stage %1").arg(done)); };
    request.onOutput = [&outputs](const QString &name, const RunOutputPtr &output) {
        outputs.emplace_back(name, output);
    };
    request.onEmptyOutput = [](const ExportSpec &spec) {
        std::fprintf(stderr, "note: %s\n", emptyOutputText(spec).toUtf8().constData());
    };
    request.temporaryDirectory = [stagingPath] { return givePath(stagingPath); };
    try {
        runNow(runPipeline(std::move(request)));
    } catch (...) {
        failure = std::current_exception();
    }
    step.done(QStringLiteral("exports"));
    return outputs;
}

// Moves `from` over `to` in one step: `to` is either the old file or the new one, never missing.
void replaceFile(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(QFileInfo(from).filesystemAbsoluteFilePath(), QFileInfo(to).filesystemAbsoluteFilePath(),
                            error);
    if (error)
        refuse(QStringLiteral("cannot move %1 to %2: %3").arg(from, to, QString::fromStdString(error.message())));
}

// Stages every output's file, then moves them all into `outDir` and prints the file names, one a
// line. A failure while staging leaves `outDir` as it was: no old file is replaced before all the
// new ones were written.
void writeOutputs(const RunOutputs &outputs, const QString &outDir, StepStats &step)
{
    for (const auto &[name, output] : outputs)
        runNow(prepareOutput(output));
    QStringList written;
    for (const auto &[name, output] : outputs) {
        const QString target = outDir + u'/' + QFileInfo(output->stagedFile).fileName();
        replaceFile(output->stagedFile, target);
        written << QFileInfo(target).fileName();
    }
    step.done(QStringLiteral("write"));
    for (const QString &name : written)
        dev::out(name + u'\n');
}

int runCommand(const QStringList &args)
{
    keepFreedMemoryInTheHeap();
    const RunArguments arguments = parseRunArguments(args);
    StepStats step(arguments.stats);
    RunInput input = loadRunInput(arguments, step);
    if (!QDir().mkpath(arguments.outDir))
        refuse(QStringLiteral("cannot create the folder %1").arg(arguments.outDir));
    // Outputs are staged in a folder beside their destination, on the same file system, so that each
    // replaces its destination in one rename. The folders that killed runs left there go first; those
    // of runs still going (in other processes too) stay.
    const QString stagingPrefix = QStringLiteral(".qv-run-");
    RunStagingFolder::removeStale(arguments.outDir, stagingPrefix);
    const std::unique_ptr<RunStagingFolder> staging = RunStagingFolder::create(arguments.outDir, stagingPrefix);
    std::exception_ptr failure;
    const RunOutputs outputs = runToOutputs(input, staging->path(), step, failure);
    // A failed run's outputs are written as well, as the program offers them; the failure follows.
    writeOutputs(outputs, arguments.outDir, step);
    if (failure)
        std::rethrow_exception(failure);
    return 0;
}

} // namespace

QV_DEV_COMMAND("run", "qv-dev run PIPELINE.json INPUT OUTDIR [--var ID=TEXT]... [--limit N] [--stats]",
               "runs a pipeline over a CSV or XLSX file (or empty:N rows) and writes its outputs into OUTDIR",
               runCommand);
