// Column fills over 1,000,000 rows of 10 columns, run as a stage runs them: one coroutine on the
// event loop's thread that yields on its time slice. The reported time is the fill alone (the table
// is put back between iterations); the counters give the time and the heap allocations per row, and
// the process's processor time per row (user and system, page faults included), which a machine
// shared with other work inflates far less than the wall time.

#include "common/run_to_completion.h"
#include "core/formula/formula_registry.h"
#include "runtime/column_fill.h"
#include "runtime/run_context.h"
#include "runtime/run_state.h"
#include "runtime/stage_progress.h"

#include <QCoreApplication>

#include "allocation_counter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 1'000'000;

// A table as an import leaves it: one typed column per column.
qv::RunState makeTable()
{
    qv::RunState s;
    s.appendColumn(qv::ColumnDefinition(QStringLiteral("a"), qv::ColumnType::number, QStringLiteral("a")));
    s.appendColumn(qv::ColumnDefinition(QStringLiteral("t"), qv::ColumnType::text, QStringLiteral("t")));
    for (int c = 2; c < 10; ++c)
        s.appendColumn(
            qv::ColumnDefinition(QStringLiteral("c%1").arg(c), qv::ColumnType::number, QStringLiteral("c%1").arg(c)));
    const QString words[] = {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma"),
                             QStringLiteral("delta")};
    for (int i = 0; i < kRows; ++i) {
        std::vector<qv::FormulaValue> v;
        v.reserve(10);
        v.push_back(qv::FormulaValue::real(double(i % 1000)));
        v.push_back(qv::FormulaValue::text(words[i % 4]));
        for (int c = 2; c < 10; ++c)
            v.push_back(qv::FormulaValue::real(double(c)));
        s.rows.appendRow(v);
    }
    return s;
}

// Far above what a fill here takes: a fill that hangs fails the benchmark instead.
constexpr std::chrono::minutes kFillTimeLimit{10};

double processCpuNanos()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

void runFill(benchmark::State &bench, const qv::ColumnDefinition &column)
{
    long long allocations = 0;
    double nanos = 0;
    double cpuNanos = 0;
    for (auto _ : bench) {
        // A new table for every iteration, so each fill meets the heap as a run after an import does.
        auto state = std::make_unique<qv::RunState>(makeTable());
        qv::RunContext context;
        qv::StageProgress progress;
        const long long before = qv::bench::allocationCount();
        const auto started = std::chrono::steady_clock::now();
        const double cpuStarted = processCpuNanos();
        try {
            qv::runToCompletion(qv::fillColumn(column, context, true, *state, progress), kFillTimeLimit);
        } catch (const qv::TaskTimedOut &e) {
            // The fill is still suspended on this iteration's table: nothing may run after it.
            std::fprintf(stderr, "%s\n", e.what());
            std::exit(1);
        } catch (const std::exception &e) {
            bench.SkipWithError(e.what());
            break;
        }
        cpuNanos += processCpuNanos() - cpuStarted;
        const double elapsed =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count();
        allocations += qv::bench::allocationCount() - before;
        nanos += elapsed;
        bench.SetIterationTime(elapsed / 1e9);
        if (progress.fraction != 1.0)
            bench.SkipWithError("the fill did not count every row");
    }
    const double rows = double(bench.iterations()) * kRows;
    bench.SetItemsProcessed(int64_t(rows));
    bench.counters["ns_per_row"] = nanos / rows;
    bench.counters["cpu_ns_per_row"] = cpuNanos / rows;
    bench.counters["allocs_per_row"] = double(allocations) / rows;
}

qv::ColumnDefinition newColumn(qv::ColumnType type, const char *value, bool formula)
{
    qv::ColumnDefinition c(QStringLiteral("new"), type, QStringLiteral("new"));
    c.value = QString::fromUtf8(value);
    c.formula = formula;
    return c;
}

void BM_AddFormulaColumn(benchmark::State &bench)
{
    runFill(bench, newColumn(qv::ColumnType::number, "=COLUMN(\"a\")*2", true));
}

void BM_AddFixedValueColumn(benchmark::State &bench)
{
    runFill(bench, newColumn(qv::ColumnType::text, "open", false));
}

} // namespace

BENCHMARK(BM_AddFormulaColumn)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_AddFixedValueColumn)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
