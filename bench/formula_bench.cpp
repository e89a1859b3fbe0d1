// Formula evaluation over a fill-sized table: 1,000,000 rows of 10 columns. Each formula is parsed
// once, as a column fill does, and evaluated for every row in order; the counters give the time and
// the heap allocations per row.

#include "core/datetime/civil_time.h"
#include "core/formula/formula_registry.h"
#include "core/formula/parsed_formula.h"

#include "allocation_counter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

// One shared table, built on first use, serves every formula here. runFormula parses an
// expression, evaluates it against each row in turn and divides its own clock and the global
// allocation count by the rows evaluated. Rows that fail are only counted inside the loop and turn
// into a benchmark error after it.
constexpr int kRows = 1'000'000;

struct Table {
    QStringList columnIds;
    qv::RunTable rows;
};

const Table &table()
{
    static const Table t = [] {
        Table t;
        // The ids stand in the order in which each row's values are appended below; a new column
        // has to be added in both places.
        t.columnIds = {"a", "t", "d", "c3", "c4", "c5", "c6", "c7", "c8", "c9"};
        const QString words[] = {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma"),
                                 QStringLiteral("delta")};
        const qint64 start = 1640995200LL * 1000000LL; // 2022-01-01T00:00:00Z
        for (int i = 0; i < kRows; ++i) {
            std::vector<qv::FormulaValue> v;
            v.reserve(10);
            v.push_back(qv::FormulaValue::real(double(i % 1000)));
            v.push_back(qv::FormulaValue::text(words[i % 4]));
            // Row i lies i hours after the start, so row 24 is 2022-01-02T00:00:00Z and the last
            // row falls in 2136, still well within 64-bit microseconds.
            v.push_back(qv::FormulaValue::dateTime(start + qint64(i) * 3600LL * 1000000LL));
            for (int c = 3; c < 10; ++c)
                v.push_back(qv::FormulaValue::real(double(c)));
            t.rows.appendRow(v);
        }
        return t;
    }();
    return t;
}

void runFormula(benchmark::State &state, const char *expression)
{
    // A fixed zone keeps work that depends on local time from varying with the machine's own
    // setting.
    qv::setLocalTimeZone(QStringLiteral("Europe/Berlin"));
    const Table &t = table();
    const qv::FormulaVariables variables;
    long long failures = 0;
    long long allocations = 0;
    double nanos = 0;
    for (auto _ : state) {
        // A fill parses once per stage run and evaluates the same tree for every row.
        const qv::ParsedFormula parsed = qv::parseFormula(QString::fromUtf8(expression));
        // Taken after the parse, so neither per-row counter includes it; the benchmark's own time
        // column does.
        const long long before = qv::bench::allocationCount();
        const auto started = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < t.rows.rowCount(); ++i) {
            const qv::TableRow row(t.rows, i);
            qv::FormulaResult r = parsed.evaluate(qv::FormulaContext{t.columnIds, row, variables});
            if (!r.ok())
                ++failures;
            benchmark::DoNotOptimize(r);
        }
        nanos += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count();
        allocations += qv::bench::allocationCount() - before;
    }
    // Checked once all iterations are over, so one failed row in any of them marks the whole
    // benchmark as failed.
    if (failures)
        state.SkipWithError("the formula failed on some rows");
    // Three iterations make 3,000,000 rows; 600,000,000 ns over them would report 200 ns per row.
    const double rows = double(state.iterations()) * kRows;
    state.SetItemsProcessed(int64_t(rows));
    state.counters["ns_per_row"] = nanos / rows;
    state.counters["allocs_per_row"] = double(allocations) / rows;
}

void BM_Arithmetic(benchmark::State &state)
{
    runFormula(state, "COLUMN(\"a\")*2");
}
// Column a cycles through 0 to 999, so the threshold of 500 sends about half of the rows down each
// branch.
void BM_Condition(benchmark::State &state)
{
    runFormula(state, "IF(GT(COLUMN(\"a\"),500),\"big\",\"small\")");
}
void BM_Join(benchmark::State &state)
{
    runFormula(state, "JOIN(\"-\",COLUMN(\"t\"),UPPER(COLUMN(\"t\")))");
}
void BM_DateAdd(benchmark::State &state)
{
    runFormula(state, "DATEADD(COLUMN(\"d\"),7,\"days\")");
}

} // namespace

BENCHMARK(BM_Arithmetic)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Condition)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Join)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DateAdd)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
