// How the window fares through a large run: the real run dialog, under a navigator, runs a CSV of
// ROWS rows through a filter, an added formula column and a sort on two keys, shows its output and
// saves it with "Save all"; then a second run is cancelled in its sort. A 1 ms timer watches the
// window's thread the whole time: its longest gap is the longest the window was frozen. The same
// job then runs through `qv-dev run --stats` (the qv-dev beside this program, or $QVDEV), and the
// run's time is set beside it:
//   bench_window_run ROWS [RUNS]
// RUNS (1 by default) window runs one after the other, each followed by the process's idle resident
// memory (after a second of the event loop alone), beside the idle memory before the first.
// Prints, per phase, its time and the longest gap; the cancel's delay from the click to the run's
// end; and the run's time (Start to the outputs) against the stages and exports of `qv-dev run`.
#include "common/run_to_completion.h"
#include "core/model/add_column_config.h"
#include "core/model/filter_config.h"
#include "core/model/json.h"
#include "core/model/pipeline.h"
#include "core/model/runtime_record.h"
#include "core/model/sort_config.h"
#include "core/model/stage.h"
#include "platform/channel/channel_names.h"
#include "platform/channel/detached_task.h"
#include "platform/channel/local_binary_messenger.h"
#include "platform/channel/method_channel.h"
#include "runtime/run_state.h"
#include "runtime/ui/run_dialog.h"
#include "runtime/ui/run_platform.h"
#include "runtime/ui/run_wizard.h"
#include "services/app_session.h"
#include "tables/file_byte_stream.h"
#include "tables/import/column_matcher.h"
#include "tables/import/file_chooser.h"
#include "tables/import/input_source.h"
#include "tables/memory/freed_memory.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/theme/app_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "process_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

using namespace qv;

// The longest time between two ticks of a 1 ms timer on the window's thread, per watched phase.
// Each tick maps and frees 1 MiB, as painting a frame does (a backing store, an image larger than the
// allocator keeps in its heap): a tick that has to wait for the process's memory-map lock, which
// workers may hold, shows as a freeze as the window's would.
class Watchdog {
public:
    Watchdog()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            constexpr std::size_t kFrame = std::size_t(1) << 20;
            void *frame = mmap(nullptr, kFrame, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (frame != MAP_FAILED) {
                static_cast<volatile char *>(frame)[0] = 1;
                munmap(frame, kFrame);
            }
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            if (m_where) {
                // A gap belongs to the place where it began.
                qint64 &at = m_byPlace[m_place];
                at = std::max(at, now - m_last);
                m_place = m_where();
            }
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    // Starts a phase; its longest gap so far is 0.
    void reset()
    {
        m_last = m_clock.nsecsElapsed();
        m_longest = 0;
    }
    double longestMs() const { return std::max(m_longest, m_clock.nsecsElapsed() - m_last) / 1e6; }
    // Keeps the longest gap per place that `where` names when the gap began (the stage being run).
    void attribute(std::function<int()> where)
    {
        m_where = std::move(where);
        m_byPlace.clear();
        m_place = m_where ? m_where() : -1;
    }
    QString byPlace() const
    {
        QStringList parts;
        for (const auto &[place, ns] : m_byPlace)
            parts << QStringLiteral("%1: %2 ms").arg(place).arg(double(ns) / 1e6, 0, 'f', 0);
        return parts.join(QStringLiteral(", "));
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    std::function<int()> m_where;
    int m_place = -1;
    std::map<int, qint64> m_byPlace;
};

// Lets the event loop run until `done` holds.
void waitFor(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    if (!done())
        loop.exec();
}

class FolderChooser : public FileChooser {
public:
    explicit FolderChooser(QString folder) : m_folder(std::move(folder)) { }
    QCoro::Task<std::optional<ChosenFile>> chooseFile(QObject *, QStringList) override { co_return std::nullopt; }
    // A copy: QCoro's co_return of a value of another type moves from it, which left the folder
    // empty for a second run's "Save all" (it then asked about a file in the working directory).
    QCoro::Task<std::optional<QString>> chooseDirectory(QObject *) override
    {
        co_return std::optional<QString>(m_folder);
    }

private:
    QString m_folder;
};

// id, qty, price, city, category, name: the same bytes for the same count.
void writeInput(const QString &path, qint64 rows)
{
    static const char *cities[] = {"Amsterdam", "Berlin", "Cairo",   "Dakar", "Eindhoven", "Florence", "Geneva",
                                   "Hanoi",     "Izmir",  "Jakarta", "Kyoto", "Lima",      "Madrid",   "Nairobi",
                                   "Oslo",      "Porto",  "Quito",   "Riga",  "Seoul",     "Tunis"};
    static const char *categories[] = {"books",  "garden", "toys",  "music", "sports", "kitchen",
                                       "office", "tools",  "games", "pets",  "health", "travel"};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    quint64 state = 20240101;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return quint32(state >> 33);
    };
    QByteArray chunk = "id,qty,price,city,category,name\n";
    char line[160];
    for (qint64 i = 1; i <= rows; ++i) {
        char name[9];
        for (int k = 0; k < 8; ++k)
            name[k] = char('a' + next() % 26);
        name[8] = 0;
        const quint32 cents = 50 + next() % 99950;
        const int n =
            std::snprintf(line, sizeof line, "%lld,%u,%u.%02u,%s,%s,%s\n", static_cast<long long>(i), 1 + next() % 100,
                          cents / 100, cents % 100, cities[next() % 20], categories[next() % 12], name);
        chunk.append(line, n);
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
}

// The rows the pipeline's filter keeps (qty >= 20), counted from the file itself: the figures stand
// only for a run whose output holds exactly these rows.
qint64 rowsKept(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    file.readLine(); // the header
    qint64 kept = 0;
    QByteArray line;
    while (!(line = file.readLine()).isEmpty()) {
        const qsizetype comma = line.indexOf(',');
        const qsizetype end = line.indexOf(',', comma + 1);
        if (line.mid(comma + 1, end - comma - 1).toInt() >= 20)
            ++kept;
    }
    return kept;
}

// Checks that the window saved what `qv-dev run` wrote, byte for byte, and that it holds `kept` rows.
void checkOutputs(const QString &saved, const QString &dev, qint64 kept)
{
    const QStringList names = QDir(dev).entryList(QDir::Files);
    if (names.isEmpty())
        qFatal("qv-dev wrote nothing into %s", qPrintable(dev));
    for (const QString &name : names) {
        QFile a(saved + u'/' + name);
        QFile b(dev + u'/' + name);
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
            qFatal("%s is missing from the window's saved files", qPrintable(name));
        qint64 lines = 0;
        while (true) {
            const QByteArray x = a.read(1 << 20);
            const QByteArray y = b.read(1 << 20);
            if (x != y)
                qFatal("the window's %s differs from qv-dev's", qPrintable(name));
            if (x.isEmpty())
                break;
            lines += x.count('\n');
        }
        if (lines != kept + 1)
            qFatal("%s holds %lld rows, the filter keeps %lld", qPrintable(name), static_cast<long long>(lines - 1),
                   static_cast<long long>(kept));
    }
}

Pipeline benchPipeline()
{
    Pipeline pipeline;
    pipeline.id = QStringLiteral("window-bench");
    pipeline.name = QStringLiteral("window bench");
    pipeline.input.columns = {
        ColumnDefinition(QStringLiteral("id"), ColumnType::number, QStringLiteral("id")),
        ColumnDefinition(QStringLiteral("qty"), ColumnType::number, QStringLiteral("qty")),
        ColumnDefinition(QStringLiteral("price"), ColumnType::number, QStringLiteral("price")),
        ColumnDefinition(QStringLiteral("city"), ColumnType::text, QStringLiteral("city")),
        ColumnDefinition(QStringLiteral("category"), ColumnType::text, QStringLiteral("category")),
        ColumnDefinition(QStringLiteral("name"), ColumnType::text, QStringLiteral("name"))};
    FilterCondition leaf;
    leaf.columnId = QStringLiteral("qty");
    leaf.operator_ = Operator::numGte;
    leaf.value = QStringLiteral("20");
    FilterConfig filter;
    filter.condition.conditions = {leaf};
    Stage keep;
    keep.name = QStringLiteral("qty >= 20");
    keep.type = StageType::filter;
    keep.config = filter;

    Stage add;
    add.name = QStringLiteral("total");
    defaultStageConfig(add, StageType::addColumn);
    ColumnDefinition total(QStringLiteral("total"), ColumnType::number, QStringLiteral("total"));
    total.formula = true;
    total.value = QStringLiteral("=COLUMN(\"price\")*COLUMN(\"qty\")");
    std::get<AddColumnConfig>(*add.config).column = total;

    Stage sort;
    sort.name = QStringLiteral("city, price desc");
    defaultStageConfig(sort, StageType::sort);
    std::get<SortConfig>(*sort.config).conditions = {SortCondition{QStringLiteral("city"), true},
                                                     SortCondition{QStringLiteral("price"), false}};
    pipeline.stages = {keep, add, sort};

    ExportSpec spec(QString(), QStringLiteral("csv"));
    spec.fileName = QStringLiteral("result");
    for (const char *id : {"id", "qty", "price", "city", "category", "name", "total"})
        spec.configs.append(ExportColumnConfig(QString::fromLatin1(id)));
    pipeline.exports = {spec};
    return pipeline;
}

struct Loaded {
    SharedRunValues values;
    double loadS = 0;
    double loadBlockMs = 0;
    RunTable rows;
    double rowsS = 0;
    double rowsBlockMs = 0;
};

Loaded load(const QString &input, const Pipeline &pipeline, QWidget *context, Watchdog &watchdog)
{
    Loaded loaded;
    QElapsedTimer clock;
    clock.start();
    watchdog.reset();
    loaded.values.pipeline = std::make_shared<Pipeline>(pipeline);
    loaded.values.record = std::make_shared<RuntimeRecord>(defaultRuntimeRecord());
    loaded.values.context = context;
    loaded.values.source =
        runToCompletion(loadInputSource(QStringLiteral("csv"), std::make_unique<FileByteStream>(input)), kNoTimeLimit);
    // On a worker, as the wizard's data range step does.
    const QFuture<void> applied =
        QtConcurrent::run([source = loaded.values.source, config = loaded.values.record->loadConfig] {
            source->applyLoadConfig(config);
        });
    waitFor([&applied] { return applied.isFinished(); });
    initColumnMatcher(loaded.values.pipeline->input.columns, *loaded.values.record, loaded.values.source->headers(),
                      nullptr);
    loaded.loadS = double(clock.nsecsElapsed()) / 1e9;
    loaded.loadBlockMs = watchdog.longestMs();
    // The rows, made as the wizard's start of a run makes them.
    clock.restart();
    watchdog.reset();
    loaded.rows = runToCompletion(startRowsInBackground(context, loaded.values), kNoTimeLimit);
    loaded.rowsS = double(clock.nsecsElapsed()) / 1e9;
    loaded.rowsBlockMs = watchdog.longestMs();
    return loaded;
}

QAbstractButton *button(QWidget *dialog, const char *name)
{
    return dialog->findChild<QAbstractButton *>(QString::fromLatin1(name));
}

struct WindowRun {
    double runS = 0, runBlockMs = 0, saveS = 0, saveBlockMs = 0;
    double cancelDelayMs = 0, cancelBlockMs = 0;
    QString byStage; // the longest freeze begun while each stage ran (the stage count: the exports)
};

WindowRun runInWindow(const QString &input, const Pipeline &pipeline, QWidget *root,
                      const std::shared_ptr<AppSession> &session, const QString &saveFolder, Watchdog &watchdog)
{
    WindowRun result;
    // The whole run: start, outputs, Save all.
    {
        Loaded loaded = load(input, pipeline, root, watchdog);
        RunDialog::Fields f;
        f.pipeline = loaded.values.pipeline;
        f.record = loaded.values.record;
        f.rows = std::move(loaded.rows);
        f.session = session;
        QPointer<RunDialog> dialog = new RunDialog(std::move(f));
        runDetached([](QWidget *c, RunDialog *d) -> QCoro::Task<void> {
            auto task = showRunDialog(c, d);
            co_await task;
        }(root, dialog));
        waitFor([] { return true; });
        QElapsedTimer clock;
        clock.start();
        watchdog.reset();
        watchdog.attribute([&dialog] { return dialog ? dialog->currentStage() : -1; });
        button(dialog, "startButton")->click();
        waitFor([&] {
            return !dialog || dialog->phase() == RunDialog::complete || dialog->outcome() == RunOutcome::failed;
        });
        result.runS = double(clock.nsecsElapsed()) / 1e9;
        result.runBlockMs = watchdog.longestMs();
        result.byStage = watchdog.byPlace();
        watchdog.attribute({});
        if (!dialog || dialog->outcome() != RunOutcome::completed)
            qFatal("the run did not complete: %s", dialog ? qPrintable(dialog->failure()) : "dialog gone");
        button(dialog, "nextButton")->click();
        waitFor([] { return true; });
        QFile::remove(saveFolder + QStringLiteral("/result.csv"));
        clock.restart();
        watchdog.reset();
        button(dialog, "saveAllButton")->click();
        Navigator *nav = Navigator::of(root);
        waitFor([&] {
            return QFile::exists(saveFolder + QStringLiteral("/result.csv")) && nav->topRoute()->content() == dialog;
        });
        result.saveS = double(clock.nsecsElapsed()) / 1e9;
        result.saveBlockMs = watchdog.longestMs();
        button(dialog, "doneButton")->click();
        waitFor([&] { return !dialog; });
    }
    // A run cancelled in its last stage.
    {
        Loaded loaded = load(input, pipeline, root, watchdog);
        std::shared_ptr<RunState> state;
        RunDialog::Fields f;
        f.pipeline = loaded.values.pipeline;
        f.record = loaded.values.record;
        f.rows = std::move(loaded.rows);
        f.session = session;
        f.onRunState = [&state](std::shared_ptr<RunState> s) { state = std::move(s); };
        QPointer<RunDialog> dialog = new RunDialog(std::move(f));
        runDetached([](QWidget *c, RunDialog *d) -> QCoro::Task<void> {
            auto task = showRunDialog(c, d);
            co_await task;
        }(root, dialog));
        waitFor([] { return true; });
        watchdog.reset();
        button(dialog, "startButton")->click();
        waitFor([&] { return !dialog || dialog->currentStage() >= 2; });
        QElapsedTimer clock;
        clock.start();
        button(dialog, "cancelButton")->click();
        loaded = {};
        // The run has ended once nothing but this bench holds its state.
        waitFor([&] { return state.use_count() == 1; });
        result.cancelDelayMs = double(clock.nsecsElapsed()) / 1e6;
        result.cancelBlockMs = watchdog.longestMs();
    }
    return result;
}

struct DevRun {
    double stagesS = 0; // the stages and exports
    double allS = 0;    // the command's wall time
};

DevRun runDev(const QString &pipelineFile, const QString &input, const QString &outDir)
{
    QString program = qEnvironmentVariable("QVDEV");
    if (program.isEmpty())
        program = QCoreApplication::applicationDirPath() + QStringLiteral("/qv-dev");
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(program, {QStringLiteral("run"), pipelineFile, input, outDir, QStringLiteral("--stats")});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        qFatal("%s run failed: %s", qPrintable(program), process.readAllStandardError().constData());
    DevRun result;
    result.allS = double(clock.nsecsElapsed()) / 1e9;
    static const QRegularExpression step(QStringLiteral(R"(^(stage \d+|exports)\s+([0-9.]+) ms)"),
                                         QRegularExpression::MultilineOption);
    const QString stats = QString::fromUtf8(process.readAllStandardError());
    for (auto it = step.globalMatch(stats); it.hasNext();)
        result.stagesS += it.next().captured(2).toDouble() / 1e3;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    useHeapSettingsForManyRuns(); // as the program's entry does
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_window_run ROWS\n");
        return 2;
    }
    const qint64 rows = QByteArray(argv[1]).toLongLong();

    QTemporaryDir work;
    const QString input = work.filePath(QStringLiteral("input.csv"));
    writeInput(input, rows);
    const Pipeline pipeline = benchPipeline();
    const QString pipelineFile = work.filePath(QStringLiteral("pipeline.json"));
    {
        QFile file(pipelineFile);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        const std::string text = pipelineToJson(pipeline).dump(1);
        file.write(text.data(), qint64(text.size()));
    }
    const QString saveFolder = work.filePath(QStringLiteral("saved"));
    const QString devFolder = work.filePath(QStringLiteral("dev"));
    QDir().mkpath(saveFolder);

    static LocalBinaryMessenger messenger;
    static MethodChannel paths(messenger, channels::paths());
    static MethodChannel wakelock(messenger, channels::wakelock());
    const QString temporary = work.filePath(QStringLiteral("tmp"));
    QDir().mkpath(temporary); // as the system's temporary folder is there
    paths.setMethodCallHandler(
        [temporary](MethodCall) -> QCoro::Task<MethodReply> { co_return MethodReply::success(temporary); });
    wakelock.setMethodCallHandler([](MethodCall) -> QCoro::Task<MethodReply> { co_return MethodReply::success(); });
    setRunPlatform(messenger);
    applyAppTheme(buildAppTheme(Brightness::Light));

    auto session = std::make_shared<AppSession>();
    session->filePicker = std::make_shared<FolderChooser>(saveFolder);
    Navigator nav;
    nav.resize(800, 900);
    auto *root = new QWidget;
    nav.push(root, RouteSpec{});
    nav.show();
    Watchdog watchdog;

    const int runs = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 1;
    const auto idleMb = [] {
        QElapsedTimer idle;
        idle.start();
        waitFor([&idle] { return idle.elapsed() >= 1000; });
        return bench::statusMb("VmRSS:");
    };
    QStringList idle{QString::number(idleMb(), 'f', 0)};
    WindowRun w;
    for (int run = 0; run < runs; ++run) {
        w = runInWindow(input, pipeline, root, session, saveFolder, watchdog);
        idle << QString::number(idleMb(), 'f', 0);
    }
    const DevRun d = runDev(pipelineFile, input, devFolder);
    checkOutputs(saveFolder, devFolder, rowsKept(input));
    std::printf("%lld rows: window run %.2f s (longest freeze %.0f ms), Save all %.2f s (%.0f ms), Cancel in the "
                "sort ends the run after %.0f ms (longest freeze %.0f ms); qv-dev run: stages and exports %.2f s, "
                "all %.2f s; window / qv-dev: %.2fx\n",
                static_cast<long long>(rows), w.runS, w.runBlockMs, w.saveS, w.saveBlockMs, w.cancelDelayMs,
                w.cancelBlockMs, d.stagesS, d.allS, d.stagesS > 0 ? w.runS / d.stagesS : 0.0);
    std::printf("  longest freeze by stage being run: %s\n", qPrintable(w.byStage));
    std::printf("idle resident memory before the first run and after each, MB: %s\n",
                qPrintable(idle.join(QStringLiteral(", "))));
    Loaded last = load(input, pipeline, root, watchdog);
    std::printf("load (read, parse, data range, matcher): %.2f s, longest freeze %.0f ms; rows made at the start "
                "of the run: %.2f s, longest freeze %.0f ms\n",
                last.loadS, last.loadBlockMs, last.rowsS, last.rowsBlockMs);
    return 0;
}
