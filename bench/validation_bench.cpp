// Validation speed of long pipelines: each stage adds a column (so every stage sees one column more
// than the one before) or filters on the newest column, over a table of 10 input columns. 10,000
// stages is the most a document may hold; the time per stage should not grow with the stages.
// With saved tables, each stage that adds a column also saves the table, every other one working
// on a copy: the columns every saved table and every stage of the editor's walk sees. Peak memory
// is reported beside the time (peak_mb, over the resident size before, base_mb).
#include "core/model/filter_config.h"
#include "core/model/pipeline.h"
#include "core/model/validation.h"

#include "process_memory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

using namespace qv;

ColumnDefinition column(int i)
{
    return ColumnDefinition(QStringLiteral("Column %1").arg(i), ColumnType::text, QStringLiteral("c%1").arg(i));
}

enum class Shape { addColumns, addColumnsAndFilters, savedTables };

// `stages` stages; with filters, every other stage filters on the column added before it; with
// saved tables, stage 3k adds a column to the main table and saves it, 3k+1 adds one on a copy it
// saves, 3k+2 filters on the main table's newest column, and an output writes the last saved table.
Pipeline longPipeline(int stages, Shape shape)
{
    Pipeline p;
    p.id = QStringLiteral("long");
    p.name = QStringLiteral("Long");
    for (int i = 0; i < 10; ++i)
        p.input.columns.append(column(i));
    int next = 10;
    int lastMain = 9;
    for (int i = 0; i < stages; ++i) {
        Stage s;
        s.name = QStringLiteral("Stage %1").arg(i);
        const bool filter =
            shape == Shape::addColumnsAndFilters ? i % 2 == 1 : shape == Shape::savedTables && i % 3 == 2;
        if (filter) {
            FilterCondition leaf;
            leaf.columnId = QStringLiteral("c%1").arg(lastMain);
            leaf.operator_ = Operator::isNotBlank;
            FilterConfig config;
            config.condition.conditions = {leaf};
            s.type = StageType::filter;
            s.config = config;
        } else {
            AddColumnConfig config;
            config.column = column(next);
            s.type = StageType::addColumn;
            s.config = config;
            if (shape == Shape::savedTables) {
                s.saveAs = QStringLiteral("table %1").arg(i);
                s.applyMain = i % 3 == 0;
                p.exports = {ExportSpec(*s.saveAs, QStringLiteral("csv"))};
            }
            if (!s.applyMain || *s.applyMain)
                lastMain = next;
            ++next;
        }
        p.stages.push_back(s);
    }
    return p;
}

void reportMemory(benchmark::State &bench, double base)
{
    bench.counters["base_mb"] = base;
    bench.counters["peak_mb"] = bench::peakRssMb();
}

void BM_ValidateAddColumns(benchmark::State &bench)
{
    const Pipeline p = longPipeline(int(bench.range(0)), Shape::addColumns);
    for (auto _ : bench)
        benchmark::DoNotOptimize(validatePipeline(p));
    bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}

void BM_ValidateAddColumnsAndFilters(benchmark::State &bench)
{
    const Pipeline p = longPipeline(int(bench.range(0)), Shape::addColumnsAndFilters);
    for (auto _ : bench)
        benchmark::DoNotOptimize(validatePipeline(p));
    bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}

void BM_ValidateSavedTables(benchmark::State &bench)
{
    const Pipeline p = longPipeline(int(bench.range(0)), Shape::savedTables);
    const double base = bench::resetPeakMb();
    for (auto _ : bench) {
        if (!validatePipeline(p))
            bench.SkipWithError("the pipeline does not validate");
    }
    bench.SetItemsProcessed(bench.iterations() * bench.range(0));
    reportMemory(bench, base);
}

// The editor's walk: every stage keeps the context that reaches it.
void BM_StageContextsSavedTables(benchmark::State &bench)
{
    Pipeline p = longPipeline(int(bench.range(0)), Shape::savedTables);
    const double base = bench::resetPeakMb();
    for (auto _ : bench)
        benchmark::DoNotOptimize(computeStageContexts(p).tableSchemas.size());
    bench.SetItemsProcessed(bench.iterations() * bench.range(0));
    reportMemory(bench, base);
}

BENCHMARK(BM_ValidateAddColumns)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateAddColumnsAndFilters)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateSavedTables)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageContextsSavedTables)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
