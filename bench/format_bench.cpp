// Rendering speed of the format-code engine: a million values through the codes an export uses most.
#include "core/format/format_renderer.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// Two fixed-seed inputs, signed numbers and date-times, are built once on first use and then
// rendered one value at a time by formatWithFormatCode under a fixed code. Both number benchmarks
// share renderNumbers and the same numbers, so their times differ by the code alone.
constexpr int kValues = 1'000'000;

const std::vector<double> &numbers()
{
    static const std::vector<double> values = [] {
        std::mt19937_64 rng(42);
        // The exponent is drawn, not the value, so each power of ten from 0.001 up to
        // 1,000,000,000 is equally likely: a draw of 2 with a sign draw of 0 gives 100.
        std::uniform_real_distribution<double> magnitude(-3, 9);
        std::uniform_int_distribution<int> sign(0, 1);
        std::vector<double> v;
        v.reserve(kValues);
        for (int i = 0; i < kValues; ++i)
            v.push_back((sign(rng) ? -1 : 1) * std::pow(10.0, magnitude(rng)));
        return v;
    }();
    return values;
}

const std::vector<qv::FormatValue> &dateTimes()
{
    static const std::vector<qv::FormatValue> values = [] {
        std::mt19937_64 rng(7);
        // 1990..2040, to the microsecond, as UTC instants.
        std::uniform_int_distribution<std::int64_t> micros(631152000000000LL, 2208988800000000LL);
        std::vector<qv::FormatValue> v;
        v.reserve(kValues);
        for (int i = 0; i < kValues; ++i)
            v.push_back(qv::FormatValue::ofEpochMicros(micros(rng), true));
        return v;
    }();
    return values;
}

void renderNumbers(benchmark::State &state, const QString &code)
{
    // Fetched before the loop, so that the first call's building of the values is not timed.
    const std::vector<double> &values = numbers();
    for (auto _ : state) {
        for (double x : values) {
            qv::FormatResult r = qv::formatWithFormatCode(qv::FormatValue::ofReal(x), code, qv::CellType::number);
            // Keeps the compiler from dropping a rendering whose result is not read.
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_FormatThousandsTwoDecimals(benchmark::State &state)
{
    renderNumbers(state, QStringLiteral("#,##0.00"));
}

void BM_FormatGeneral(benchmark::State &state)
{
    renderNumbers(state, QStringLiteral("General"));
}

// Unlike in renderNumbers, the FormatValues are ready before the loop, so wrapping them is not
// part of the time.
void BM_FormatDateTime(benchmark::State &state)
{
    const QString code = QStringLiteral("yyyy-mm-dd hh:mm:ss");
    const std::vector<qv::FormatValue> &values = dateTimes();
    for (auto _ : state) {
        for (const qv::FormatValue &v : values) {
            qv::FormatResult r = qv::formatWithFormatCode(v, code, qv::CellType::date);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

} // namespace

BENCHMARK(BM_FormatThousandsTwoDecimals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatGeneral)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatDateTime)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
