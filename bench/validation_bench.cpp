// Validation speed of long pipelines: each stage adds a column (so every stage sees one column more
// than the one before) or filters on the newest column, over a table of 10 input columns. 10,000
// stages is the most a document may hold; the time per stage should not grow with the stages.
#include "core/model/filter_config.h"
#include "core/model/pipeline.h"
#include "core/model/validation.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

using namespace qv;

ColumnDefinition column(int i)
{
    return ColumnDefinition(QStringLiteral("Column %1").arg(i), ColumnType::text, QStringLiteral("c%1").arg(i));
}

// `stages` stages; with `filters`, every other stage filters on the column added before it.
Pipeline longPipeline(int stages, bool filters)
{
    Pipeline p;
    p.id = QStringLiteral("long");
    p.name = QStringLiteral("Long");
    for (int i = 0; i < 10; ++i)
        p.input.columns.append(column(i));
    int next = 10;
    for (int i = 0; i < stages; ++i) {
        Stage s;
        s.name = QStringLiteral("Stage %1").arg(i);
        if (filters && i % 2 == 1) {
            FilterCondition leaf;
            leaf.columnId = QStringLiteral("c%1").arg(next - 1);
            leaf.operator_ = Operator::isNotBlank;
            FilterConfig config;
            config.condition.conditions = {leaf};
            s.type = StageType::filter;
            s.config = config;
        } else {
            AddColumnConfig config;
            config.column = column(next++);
            s.type = StageType::addColumn;
            s.config = config;
        }
        p.stages.push_back(s);
    }
    return p;
}

void BM_ValidateAddColumns(benchmark::State &bench)
{
    const Pipeline p = longPipeline(int(bench.range(0)), false);
    for (auto _ : bench)
        benchmark::DoNotOptimize(validatePipeline(p));
    bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}

void BM_ValidateAddColumnsAndFilters(benchmark::State &bench)
{
    const Pipeline p = longPipeline(int(bench.range(0)), true);
    for (auto _ : bench)
        benchmark::DoNotOptimize(validatePipeline(p));
    bench.SetItemsProcessed(bench.iterations() * bench.range(0));
}

BENCHMARK(BM_ValidateAddColumns)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateAddColumnsAndFilters)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
