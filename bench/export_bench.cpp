// Export writer speed: a run table of 1,000,000 rows x 10 columns (four texts, four numbers, two
// date-times) written to CSV, JSON and XLSX, through to the file's bytes. Besides wall and main-thread
// CPU time it reports cpu_s (CPU seconds of all threads) and peak_MB (peak resident memory above the
// table's own).
#include "core/datetime/date_parse.h"
#include "core/datetime/date_template.h"
#include "core/formula/formula_format_value.h"
#include "tables/export/export_writer.h"
#include "tables/xlsx/xlsx_writer.h"

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QThreadPool>

#include <sys/resource.h>

#include <cstring>
#include <random>

namespace {

constexpr int kRows = 1'000'000;

struct BenchTable {
    qv::ColumnMap columns;
    qv::FormulaVariables variables;
    qv::RunTable rows;
    QStringList unmapped;

    BenchTable()
    {
        using qv::ColumnType;
        const std::vector<std::pair<const char *, ColumnType>> defs = {
            {"name", ColumnType::text},    {"city", ColumnType::text},    {"code", ColumnType::text},
            {"note", ColumnType::text},    {"price", ColumnType::number}, {"qty", ColumnType::number},
            {"ratio", ColumnType::number}, {"total", ColumnType::number}, {"created", ColumnType::date},
            {"due", ColumnType::date},
        };
        for (const auto &[id, type] : defs) {
            qv::ColumnDefinition c(QString::fromUtf8(id), type, QString::fromUtf8(id));
            columns.insert(c.id, qv::MappedColumn{columns.size(), c});
        }
        const qint64 base =
            qv::parseDateWithFormat(qv::kDefaultDateTemplate, QStringLiteral("2020-01-01T00:00:00")).value();
        std::mt19937_64 rng(7);
        std::uniform_int_distribution<int> small(0, 9999);
        std::uniform_real_distribution<double> real(0, 100000);
        std::uniform_int_distribution<qint64> seconds(0, qint64(5) * 365 * 86400);
        for (int i = 0; i < kRows; ++i) {
            std::vector<qv::FormulaValue> v;
            v.reserve(10);
            v.push_back(qv::FormulaValue::text(QStringLiteral("Customer %1").arg(i)));
            v.push_back(qv::FormulaValue::text(i % 3 ? QStringLiteral("Zürich") : QStringLiteral("Lyon, FR")));
            v.push_back(qv::FormulaValue::text(QStringLiteral("C-%1").arg(small(rng))));
            v.push_back(qv::FormulaValue::text(i % 10 ? QString() : QStringLiteral("say \"hi\"")));
            v.push_back(qv::FormulaValue::real(real(rng)));
            v.push_back(qv::FormulaValue::integer(small(rng)));
            v.push_back(qv::FormulaValue::real(real(rng) / 1000));
            v.push_back(qv::FormulaValue::text(QString::number(small(rng))));
            v.push_back(qv::FormulaValue::dateTime(base + seconds(rng) * 1000000));
            v.push_back(qv::FormulaValue::dateTime(base + seconds(rng) * 1000000));
            rows.appendRow(v);
        }
    }

    qv::ExportSpec spec(const char *format) const
    {
        qv::ExportSpec s(QStringLiteral("__MAIN_TABLE__"), QString::fromUtf8(format));
        s.fileName = QStringLiteral("bench");
        for (const char *id : {"name", "city", "code", "note", "price", "qty", "ratio", "total", "created", "due"})
            s.configs.append(qv::ExportColumnConfig(QString::fromUtf8(id)));
        return s;
    }
};

const BenchTable &table()
{
    static const BenchTable t;
    return t;
}

// The writer finishes without waiting when the temporary directory is at hand.
qsizetype writeAll(const char *format)
{
    const BenchTable &t = table();
    qv::WorkbookMap workbooks;
    std::vector<qv::RunOutputPtr> outputs;
    auto task = qv::writeExports(
        qv::ExportTable{t.columns, t.variables, t.rows, t.unmapped}, false, t.spec(format), workbooks,
        [&](const QString &, const qv::RunOutputPtr &o) { outputs.push_back(o); },
        []() -> QCoro::Task<QString> { co_return QStringLiteral("/tmp"); });
    // Text exports await their encoding runs: the event loop turns until the export is done.
    while (!task.isReady())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    qsizetype bytes = 0;
    for (const qv::RunOutputPtr &o : outputs)
        bytes += o->openBytes().size();
    for (const auto &entry : workbooks.books())
        bytes += qv::encodeExportWorkbook(*entry).size();
    return bytes;
}

// Resident memory in MB: the current amount, or the peak since the last resetPeakMemory.
double residentMB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// CPU seconds of all threads of the process.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counters besides the times: MB written, the CPU seconds of all threads (the benchmark's own CPU
// column counts the calling thread only), and the export's peak memory above the table's.
void exportBench(benchmark::State &state, const char *format)
{
    table();
    for (auto _ : state) {
        const double before = residentMB("VmRSS:");
        resetPeakMemory();
        const double cpu = processCpuSeconds();
        const qsizetype bytes = writeAll(format);
        benchmark::DoNotOptimize(bytes);
        state.counters["MB"] = double(bytes) / 1e6;
        state.counters["cpu_s"] = processCpuSeconds() - cpu;
        state.counters["peak_MB"] = residentMB("VmHWM:") - before;
    }
}

void BM_ExportCsv(benchmark::State &state)
{
    exportBench(state, "csv");
}
void BM_ExportJson(benchmark::State &state)
{
    exportBench(state, "json");
}
void BM_ExportXlsx(benchmark::State &state)
{
    exportBench(state, "xlsx");
}

} // namespace

BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExportJson)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond)->Iterations(1);

// QV_BENCH_THREADS=N limits the thread pool to N threads, to see what a machine with N cores gets.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (const int threads = qEnvironmentVariableIntValue("QV_BENCH_THREADS"); threads > 0)
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
