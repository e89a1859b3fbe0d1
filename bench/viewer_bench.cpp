// Result viewer speed: from an output's bytes (or a run table in memory) to the first page on
// screen, then a jump to the last row. Prints for each case the wall time, the resident memory
// added, and the longest gap between the ticks of a 10 ms timer on the UI thread (how long the
// window could not repaint). Run offscreen: QT_QPA_PLATFORM=offscreen bench_viewer [--sheet]
// [csv|xlsx|memory...] (no case named: all three).
#include "platform/channel/detached_task.h"
#include "runtime/ui/result_output_view.h"
#include "runtime/ui/result_table_view.h"
#include "runtime/ui/stage_test_result.h"
#include "tables/xlsx/workbook.h"
#include "tables/xlsx/xlsx_writer.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/theme/app_theme.h"

#include "process_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <cstring>

namespace {

using namespace qv;
using qv::bench::peakRssMb;
using qv::bench::resetPeakMb;

// The dialog form (the wide layout) draws a drop shadow around the card, which every repaint of
// the card goes through; --sheet measures the sheet form instead.
bool g_asDialog = true;

// The longest gap between two ticks of a 10 ms timer while it runs.
class GapMeter {
public:
    GapMeter()
    {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs()
    {
        m_longest = std::max(m_longest, m_clock.elapsed());
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// The same shapes as bench/compare/make_csv.py: 10 columns of numbers, texts and dates.
QByteArray compareCsv(int rows)
{
    static const char *cities[] = {"Amsterdam", "Berlin", "Cairo",   "Dakar", "Eindhoven", "Florence", "Geneva",
                                   "Hanoi",     "Izmir",  "Jakarta", "Kyoto", "Lima",      "Madrid",   "Nairobi",
                                   "Oslo",      "Porto",  "Quito",   "Riga",  "Seoul",     "Tunis"};
    static const char *categories[] = {"books",  "garden", "toys",  "music", "sports", "kitchen",
                                       "office", "tools",  "games", "pets",  "health", "travel"};
    static const char *notes[] = {"", "fragile", "gift wrap", "leave at door", "call first", "express"};
    QRandomGenerator rng(20240101);
    QByteArray out = "id,qty,price,score,city,category,name,ordered,shipped,note\n";
    out.reserve(qsizetype(rows) * 90);
    char line[256];
    char name[9] = {};
    for (int i = 1; i <= rows; ++i) {
        for (int k = 0; k < 8; ++k)
            name[k] = char('a' + rng.bounded(26));
        const int day = int(rng.bounded(1500));
        const int y = 2020 + day / 365, m = day % 365 / 31 + 1, d = day % 28 + 1;
        const int n = std::snprintf(line, sizeof line, "%d,%d,%.2f,%.4f,%s,%s,%s,%04d-%02d-%02d,%04d-%02d-%02d,%s\n", i,
                                    int(rng.bounded(1, 101)), rng.bounded(50, 100000) / 100.0, rng.generateDouble(),
                                    cities[rng.bounded(20)], categories[rng.bounded(12)], name, y, m, d, y, m,
                                    std::min(d + int(rng.bounded(11)), 28), notes[rng.bounded(6)]);
        out.append(line, n);
    }
    return out;
}

std::shared_ptr<const Workbook> compareWorkbook(int rows)
{
    auto wb = std::make_shared<Workbook>();
    Sheet s;
    s.name = QStringLiteral("Sheet1");
    s.rows.reserve(size_t(rows) + 1);
    std::vector<Cell> header;
    for (const char *h : {"id", "qty", "price", "score", "city", "category", "name", "ordered", "shipped", "note"})
        header.push_back(Cell::makeText(QString::fromLatin1(h)));
    s.rows.push_back(std::move(header));
    const std::uint32_t dateStyle = wb->styleFor(QStringLiteral("yyyy-mm-dd"));
    QRandomGenerator rng(7);
    for (int i = 1; i <= rows; ++i) {
        std::vector<Cell> r;
        r.reserve(10);
        r.push_back(Cell::makeNumber(i));
        r.push_back(Cell::makeNumber(rng.bounded(1, 101)));
        r.push_back(Cell::makeNumber(rng.bounded(50, 100000) / 100.0));
        r.push_back(Cell::makeNumber(rng.generateDouble()));
        r.push_back(Cell::makeText(QStringLiteral("city %1").arg(rng.bounded(20))));
        r.push_back(Cell::makeText(QStringLiteral("category %1").arg(rng.bounded(12))));
        r.push_back(Cell::makeText(QStringLiteral("name %1").arg(i)));
        r.push_back(Cell::makeDateSerial(43831 + rng.bounded(1500), dateStyle));
        r.push_back(Cell::makeDateSerial(43831 + rng.bounded(1500), dateStyle));
        r.push_back(Cell::makeText(i % 3 ? QStringLiteral("fragile") : QString()));
        s.rows.push_back(std::move(r));
    }
    wb->sheets.push_back(std::move(s));
    return wb;
}

void spinUntil(const std::function<bool()> &done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct Window {
    Navigator nav;
    QWidget *root = new QWidget;
    Window()
    {
        nav.resize(1200, 900);
        nav.push(root, RouteSpec{});
        nav.show();
    }
    ResultTableView *view() const { return nav.findChild<ResultTableView *>(); }
    // Waits for the window on screen and paints it: its own first paint (a fresh backing store) is
    // not part of opening a view in it.
    void paintFirst()
    {
        spinUntil([&] { return nav.windowHandle() && nav.windowHandle()->isExposed(); });
        nav.repaint();
    }
};

void report(const char *what, double ms, double addedMb, qint64 gapMs)
{
    std::printf("%-44s %9.1f ms %9.1f MB added %6lld ms longest UI gap\n", what, ms, addedMb, (long long)gapMs);
    std::fflush(stdout);
}

// The longest paint of one widget.
class PaintClock : public QObject {
public:
    explicit PaintClock(QWidget *w) { w->installEventFilter(this); }
    double longestMs = 0;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::Paint)
            return false;
        QElapsedTimer t;
        t.start();
        static_cast<QWidget *>(o)->removeEventFilter(this);
        QCoreApplication::sendEvent(o, e);
        o->installEventFilter(this);
        longestMs = std::max(longestMs, double(t.nsecsElapsed()) / 1e6);
        return true;
    }
};

// Jumps to the last row and paints it; then back to the top and to the middle.
void jump(ResultTableView *v)
{
    ResultGrid *grid = v->table();
    PaintClock paints(grid->viewport());
    const auto timed = [&](const char *what, const std::function<void()> &move) {
        GapMeter gaps;
        QElapsedTimer clock;
        clock.start();
        move();
        grid->viewport()->repaint();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();
        report(what, ms, 0, gaps.longestMs());
    };
    timed("  jump to the last row", [&] { grid->scrollToBottom(); });
    timed("  back to the first row", [&] { grid->scrollToTop(); });
    timed("  jump to the middle",
          [&] { grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 2); });
    std::printf("%-44s %9.1f ms longest paint of the grid itself\n", "", paints.longestMs);
}

// Opens a view in a fresh window with `open`, waits for its first page on screen and reports;
// then jumps around in it.
void measureOpening(const char *label, double inputMb, const std::function<void(QWidget *context)> &open)
{
    Window w;
    w.paintFirst();
    const double base = resetPeakMb();
    GapMeter gaps;
    QElapsedTimer clock;
    clock.start();
    open(w.root);
    spinUntil([&] {
        ResultTableView *v = w.view();
        return v && v->isVisible() && !v->model()->pages().empty();
    });
    ResultTableView *v = w.view();
    v->table()->viewport()->repaint();
    const double first = double(clock.nsecsElapsed()) / 1e6;
    const double added = peakRssMb() - base;
    report(label, first, added, gaps.longestMs());
    if (inputMb > 0)
        std::printf("%-44s %9.1f MB of input; added %.2fx of it\n", "", inputMb, added / inputMb);
    jump(v);
    w.nav.pop();
    spinUntil([&] { return w.view() == nullptr; });
}

// The first dialog a process shows pays once for what every later one reuses: the painter's
// worker threads for large blends, the fonts of the card, the blurred shadow. Measured on its
// own, so the cases below show what opening a view costs in a running application.
void firstDialog()
{
    Window w;
    w.paintFirst();
    GapMeter gaps;
    QElapsedTimer clock;
    clock.start();
    QPointer<QLabel> label;
    DialogBuilder build = [&label](QWidget *, const Rebuild &) -> QWidget * {
        label = new QLabel(QStringLiteral("Ready"));
        return label;
    };
    AppDialogOptions options;
    options.width = 650;
    const auto show = [&]() -> QCoro::Task<void> { co_await showAppDialog(build, w.root, g_asDialog, options); };
    runDetached(show());
    spinUntil([&] { return label && label->isVisible(); });
    w.nav.repaint();
    report("first dialog of the process", double(clock.nsecsElapsed()) / 1e6, 0, gaps.longestMs());
    popDialogRoute(label);
    spinUntil([&] { return label.isNull() || !label->isVisible(); });
}

void outputCase(const char *label, const QString &kind, std::function<QByteArray()> openBytes, double inputMb)
{
    auto output = std::make_shared<RunOutput>(kind);
    output->openBytes = std::move(openBytes);
    measureOpening(label, inputMb, [&](QWidget *context) { runDetached(viewRunOutput(context, g_asDialog, output)); });
}

void memoryCase(int rows)
{
    RunState state;
    for (int c = 0; c < 10; ++c)
        state.appendColumn(ColumnDefinition(QStringLiteral("c%1").arg(c), ColumnType::text));
    for (int r = 0; r < rows; ++r) {
        std::vector<FormulaValue> values;
        values.reserve(10);
        for (int c = 0; c < 10; ++c)
            values.push_back(c % 2 ? FormulaValue::integer(r * 10 + c) : FormulaValue::text(QStringLiteral("row")));
        state.rows.appendRow(values);
    }
    measureOpening("1,000,000 stage-test rows in memory", 0, [&](QWidget *context) {
        const QStringList headers = stageTestHeaders(state);
        auto *view = new ResultTableView(stageTestRows(std::move(state)), headers, g_asDialog);
        runDetached(showStageTestResult(view, context));
    });
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QStringList cases;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sheet") == 0)
            g_asDialog = false;
        else
            cases << QString::fromLocal8Bit(argv[i]);
    }
    const auto wanted = [&](const char *name) { return cases.isEmpty() || cases.contains(QLatin1String(name)); };
    std::printf("result view as a %s\n", g_asDialog ? "dialog" : "sheet");
    applyAppTheme(buildAppTheme(Brightness::Light));
    firstDialog();

    if (wanted("csv")) {
        // The output hands out its bytes once, as a run output's bytes action makes them anew.
        auto holder = std::make_shared<QByteArray>(compareCsv(1'000'000));
        const double mb = double(holder->size()) / (1024.0 * 1024.0);
        outputCase(
            "1,000,000 x 10 CSV output: bytes to first page", QStringLiteral("csv"),
            [holder]() mutable { return std::exchange(*holder, QByteArray()); }, mb);
    }
    if (wanted("xlsx")) {
        auto wb = compareWorkbook(100'000);
        outputCase(
            "100,000 x 10 XLSX output: encode to first page", QStringLiteral("xlsx"),
            [wb] { return encodeWorkbookBytes(*wb); }, 0);
    }
    if (wanted("memory"))
        memoryCase(1'000'000);
    return 0;
}
