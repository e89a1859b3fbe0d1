// Pipeline list speed: tiles as the home page's list shows them (a name and a description cut after
// three lines, built as they come near the view) in a scroll area of a 1080 x 720 window, from
// setting up the list to the first painted frame, then a scroll to the end. Prints the wall time and the resident memory the list added.
// Cases: 10,000 pipelines of about 2.9 kB of description each (29 MB in all) and one pipeline whose
// description is 50 MB. Run offscreen: QT_QPA_PLATFORM=offscreen bench_pipeline_list [list|long]
#include "app/lazy_column.h"
#include "app/pipeline_tile.h"
#include "core/model/pipeline.h"

#include "process_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <cstring>

namespace {

using namespace qv;

// Words of a description, repeated to the length asked, with a line end now and then.
QString description(qsizetype length, int seed)
{
    static const char *words[] = {"orders", "from", "the", "shop", "grouped", "by", "city", "and", "month,",
                                  "then", "sorted", "by", "revenue", "for", "the", "weekly", "report."};
    QString text;
    text.reserve(length + 16);
    for (int i = seed; text.size() < length; ++i) {
        text += QLatin1String(words[i % 17]);
        text += i % 97 == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    text.truncate(length);
    return text;
}

void spinUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

void report(const char *what, double ms, double addedMb)
{
    std::printf("%-44s %9.1f ms %9.1f MB added\n", what, ms, addedMb);
    std::fflush(stdout);
}

void measure(const char *what, int count, qsizetype length)
{
    QList<Pipeline> pipelines;
    for (int i = 0; i < count; ++i) {
        Pipeline p;
        p.id = QStringLiteral("p%1").arg(i);
        p.name = QStringLiteral("Pipeline %1").arg(i);
        p.description = description(length, i);
        pipelines.append(std::move(p));
    }
    const double before = qv::bench::resetPeakMb();
    QElapsedTimer clock;
    clock.start();
    {
        QScrollArea scroll;
        scroll.resize(1080, 720);
        scroll.setWidgetResizable(true);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setSpacing(0);
        auto *rows = new LazyColumn(
            &scroll,
            [&pipelines](int index) -> QWidget * {
                return new PipelineTile(PipelineTile::Fields::of(pipelines[index], 3, true, nullptr));
            },
            content);
        rows->setCount(int(pipelines.size()));
        column->addWidget(rows);
        column->addStretch(1);
        scroll.setWidget(content);
        scroll.show();
        spinUntil([&] { return scroll.windowHandle() && scroll.windowHandle()->isExposed(); });
        scroll.repaint();
        report(what, double(clock.nsecsElapsed()) / 1e6, qv::bench::peakRssMb() - before);
        clock.restart();
        scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
        scroll.repaint();
        QCoreApplication::processEvents();
        report("  scroll to the end", double(clock.nsecsElapsed()) / 1e6, qv::bench::peakRssMb() - before);
        clock.restart();
        QScrollBar *bar = scroll.verticalScrollBar();
        for (int i = 0; i < 100 && bar->value() > 0; ++i) {
            bar->setValue(bar->value() - scroll.viewport()->height());
            scroll.repaint();
            QCoreApplication::processEvents();
            // The rows let go are deleted as the event loop would delete them.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        report("  100 screens up, one at a time", double(clock.nsecsElapsed()) / 1e6,
               qv::bench::peakRssMb() - before);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    bool any = false;
    for (int i = 1; i < argc; ++i)
        any = any || argv[i][0] != '-';
    const auto wanted = [&](const char *name) {
        if (!any)
            return true;
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], name) == 0)
                return true;
        return false;
    };
    if (wanted("list"))
        measure("10,000 pipelines of 2.9 kB descriptions", 10000, 2900);
    if (wanted("long"))
        measure("1 pipeline of a 50 MB description", 1, 50 * 1000 * 1000);
    return 0;
}
