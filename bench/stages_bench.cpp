// Speed of the filter, sort and group stages over 1,000,000 rows of 4 columns (a whole number, a
// real, a text of 12 values, a random text), run as the run driver runs them: as tasks on the event
// loop that yield on the time slice.
#include "common/run_to_completion.h"
#include "core/formula/formula_registry.h"
#include "runtime/filter_engine.h"
#include "runtime/group_engine.h"
#include "runtime/run_context.h"
#include "runtime/run_state.h"
#include "runtime/sort_engine.h"
#include "runtime/stage_progress.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>

namespace {

using namespace qv;

constexpr int kRows = 1000000;

const RunState &sampleTable()
{
    static const RunState table = [] {
        RunState state;
        state.appendColumn(ColumnDefinition("qty", ColumnType::number, QStringLiteral("qty")));
        state.appendColumn(ColumnDefinition("price", ColumnType::number, QStringLiteral("price")));
        state.appendColumn(ColumnDefinition("category", ColumnType::text, QStringLiteral("category")));
        state.appendColumn(ColumnDefinition("name", ColumnType::text, QStringLiteral("name")));
        std::mt19937 rng(7);
        const char *categories[] = {"books",  "garden", "toys",  "music", "sports", "kitchen",
                                    "office", "tools",  "games", "pets",  "health", "travel"};
        for (int i = 0; i < kRows; ++i) {
            QString name;
            for (int k = 0; k < 8; ++k)
                name += QChar(u'a' + char16_t(rng() % 26));
            state.rows.appendRow(std::vector<FormulaValue>{
                FormulaValue::real(double(rng() % 100 + 1)), FormulaValue::real(double(rng() % 100000) / 100),
                FormulaValue::text(QString::fromLatin1(categories[rng() % 12])), FormulaValue::text(name)});
        }
        return state;
    }();
    return table;
}

// Far above what any stage here takes: a stage that hangs fails the benchmark instead.
constexpr std::chrono::minutes kStageTimeLimit{10};

// Times one stage over a fresh sample table per iteration; making and freeing the table is not timed.
template <typename RunStage>
void timeStage(benchmark::State &bench, RunStage runStage)
{
    for (auto _ : bench) {
        bench.PauseTiming();
        RunState state = sampleTable();
        RunContext context;
        StageProgress progress;
        bench.ResumeTiming();
        try {
            runToCompletion(runStage(context, state, progress), kStageTimeLimit);
        } catch (const TaskTimedOut &e) {
            // The stage is still suspended on this iteration's table: nothing may run after it.
            std::fprintf(stderr, "%s\n", e.what());
            std::exit(1);
        } catch (const std::exception &e) {
            bench.SkipWithError(e.what());
            break;
        }
        benchmark::DoNotOptimize(state.rows.rowCount());
        bench.PauseTiming();
        state = RunState();
        bench.ResumeTiming();
    }
}

void BM_FilterStage(benchmark::State &bench)
{
    FilterCondition leaf;
    leaf.columnId = QStringLiteral("qty");
    leaf.operator_ = Operator::numGte;
    leaf.value = QStringLiteral("50");
    FilterConfig config;
    config.condition.conditions = {leaf};
    timeStage(bench, [&](RunContext &context, RunState &state, StageProgress &progress) {
        return runFilterStage(config, context, state, progress);
    });
}

void BM_SortStage(benchmark::State &bench)
{
    SortConfig config;
    config.conditions = {SortCondition{QStringLiteral("category"), true},
                         SortCondition{QStringLiteral("price"), false}};
    timeStage(bench, [&](RunContext &context, RunState &state, StageProgress &progress) {
        return runSortStage(config, context, state, progress);
    });
}

void BM_GroupStage(benchmark::State &bench)
{
    GroupConfig config;
    config.byColumns = {QStringLiteral("category")};
    config.aggs = {Aggregation("sum", GroupOperator::sum, "price", "s"),
                   Aggregation("count", GroupOperator::count, "qty", "c")};
    timeStage(bench, [&](RunContext &context, RunState &state, StageProgress &progress) {
        return runGroupStage(config, context, state, progress);
    });
}

BENCHMARK(BM_FilterStage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortStage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GroupStage)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
