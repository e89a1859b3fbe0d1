// Pattern and JSON work of a column fill: REGEXMATCH, REGEXEXTRACT and JSONPATH evaluated for
// 200,000 rows with the formula parsed once, and JSONPath queries over one decoded document of
// about 1 MB. Counters give the time per row (or per query) and the document's decode time.

#include "core/formula/formula_registry.h"
#include "core/formula/json/json_decode.h"
#include "core/formula/json/jsonpath.h"
#include "core/formula/parsed_formula.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

// Two drivers carry the measurements: runFormula evaluates one expression against each row of a
// shared table, and runQuery applies one JSONPath to a single decoded document. The BM_ functions
// above them mostly supply the text to run. Inputs are built before the timed loops, from the loop
// index alone, so each run sees the same data. Registration at the end hands the functions to
// Google Benchmark, which picks the iteration counts.
constexpr int kRows = 200'000;

// Values are appended to a row in the order of columnIds: t first, then j.
struct Table {
    QStringList columnIds;
    qv::RunTable rows;
};

const Table &table()
{
    // Built on the first call and kept, since the library may call a benchmark function several
    // times while it settles the iteration count.
    static const Table t = [] {
        Table t;
        t.columnIds = {"t", "j"};
        for (int i = 0; i < kRows; ++i) {
            std::vector<qv::FormulaValue> v;
            // Month and day are padded to two digits so that \d{2} matches; i = 13 gives user13
            // and 2024-02-14. Days stop at 28, valid in any month.
            v.push_back(qv::FormulaValue::text(QStringLiteral("order %1 placed by user%2@example.com on 2024-%3-%4")
                                                   .arg(i)
                                                   .arg(i % 977)
                                                   .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                                   .arg(1 + i % 28, 2, 10, QLatin1Char('0'))));
            // The first item's qty cycles through 0 to 6 and the second's stays 1, so "qty > 2"
            // selects one sku when i % 7 is 3 to 6 (x5 for i = 5) and none otherwise.
            v.push_back(qv::FormulaValue::text(
                QStringLiteral(
                    R"({"id":%1,"user":{"name":"u%2","tags":["a","b","c"]},"items":[{"sku":"x%3","qty":%4},{"sku":"y","qty":1}]})")
                    .arg(i)
                    .arg(i % 977)
                    .arg(i % 13)
                    .arg(i % 7)));
            t.rows.appendRow(v);
        }
        return t;
    }();
    return t;
}

void runFormula(benchmark::State &state, const char *expression)
{
    const Table &t = table();
    const qv::FormulaVariables variables;
    long long failures = 0;
    double nanos = 0;
    for (auto _ : state) {
        const qv::ParsedFormula parsed = qv::parseFormula(QString::fromUtf8(expression));
        // The clock starts after parsing, so ns_per_row leaves it out, while the library's own
        // time per iteration includes it.
        const auto started = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < t.rows.rowCount(); ++i) {
            const qv::TableRow row(t.rows, i);
            qv::FormulaResult r = parsed.evaluate(qv::FormulaContext{t.columnIds, row, variables});
            if (!r.ok())
                ++failures;
            benchmark::DoNotOptimize(r);
        }
        nanos += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count();
    }
    // One failed row in any iteration turns the whole run into an error.
    if (failures)
        state.SkipWithError("the formula failed on some rows");
    const double rows = double(state.iterations()) * kRows;
    state.SetItemsProcessed(int64_t(rows));
    state.counters["ns_per_row"] = nanos / rows;
}

void BM_Regexmatch(benchmark::State &state)
{
    runFormula(state, R"(REGEXMATCH(COLUMN("t"), "user\d+@example\.com"))");
}
void BM_Regexextract(benchmark::State &state)
{
    runFormula(state, R"(REGEXEXTRACT(COLUMN("t"), "\d{4}-\d{2}-\d{2}"))");
}
void BM_JsonpathPerRow(benchmark::State &state)
{
    runFormula(state, R"(JSONPATH(COLUMN("j"), "$.items[?@.qty > 2].sku"))");
}

// One document of about 1 MB: an array of records with nested arrays.
QString bigDocument()
{
    QString json = QStringLiteral("{\"store\":[");
    for (int i = 0; i < 8000; ++i) {
        if (i)
            json += QLatin1Char(',');
        // The .5 after %2 is literal text: i = 41 gives price 1.5, and prices run from 0.5 to
        // 39.5.
        json += QStringLiteral(
                    R"({"title":"book %1","price":%2.5,"authors":["a%3","b%4"],"meta":{"isbn":"%5","stock":%6}})")
                    .arg(i)
                    .arg(i % 40)
                    .arg(i % 100)
                    .arg(i % 50)
                    .arg(1000000 + i)
                    .arg(i % 9);
    }
    return json + QStringLiteral("]}");
}

void BM_JsonDecode(benchmark::State &state)
{
    const QString json = bigDocument();
    for (auto _ : state) {
        qv::JsonDecodeResult r = qv::decodeJson(json);
        benchmark::DoNotOptimize(r);
    }
    // QString holds UTF-16, two bytes per unit, so the rate counts bytes in memory.
    state.SetBytesProcessed(int64_t(state.iterations()) * json.size() * 2);
}

void runQuery(benchmark::State &state, const char *query)
{
    // Decoding and query parsing stay outside the loop; only selection, with building and freeing
    // its node list, is timed.
    const qv::JsonDecodeResult doc = qv::decodeJson(bigDocument());
    QString error;
    const auto path = qv::JsonPath::parse(QString::fromUtf8(query), &error);
    if (!path) {
        state.SkipWithError("query does not parse");
        return;
    }
    size_t selected = 0;
    for (auto _ : state) {
        const std::vector<qv::FormulaValue> nodes = path->select(doc.value);
        selected = nodes.size();
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["nodes"] = double(selected);
}

void BM_QueryDescendants(benchmark::State &state)
{
    // Each record has one isbn, inside meta, so 8,000 nodes are expected.
    runQuery(state, "$..isbn");
}
void BM_QueryFilter(benchmark::State &state)
{
    // Needs i % 40 below 10 and i % 9 above 4: 888 of the 8,000 records.
    runQuery(state, "$.store[?@.price < 10 && @.meta.stock > 4].title");
}
void BM_QuerySearch(benchmark::State &state)
{
    runQuery(state, "$.store[?search(@.title, '7[0-9]$')].price");
}

} // namespace

BENCHMARK(BM_Regexmatch)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Regexextract)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_JsonpathPerRow)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_JsonDecode)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_QueryDescendants)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_QueryFilter)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_QuerySearch)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
