// Import speed: a CSV of 1,000,000 rows and an XLSX of 100,000 rows, 10 columns each (numbers,
// texts, dates), read, inferred and converted to table rows. Each benchmark reports the peak
// resident memory of the process over its baseline and the size of the decoded cells; run one at
// a time (--benchmark_filter) so that the peaks do not mix.
#include "tables/csv/csv_source.h"
#include "tables/xlsx/xlsx_reader.h"
#include "tables/xlsx/xlsx_source.h"

#include "process_memory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstring>
#include <ctime>

namespace {

using namespace qv;
using qv::bench::peakRssMb;
using qv::bench::resetPeakMb;

// CPU time of the whole process (all threads), in ms: the work done, whatever the machine's load
// and the number of threads sharing it.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

const char *kWords[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};

QByteArray makeCsv(int rows)
{
    QByteArray out;
    out.reserve(qsizetype(rows) * 90);
    out += "id,amount,price,qty,name,city,note,day,updated,flag\n";
    for (int i = 0; i < rows; ++i) {
        out += QByteArray::number(i) + ',' + QByteArray::number(i % 1000 * 1.25) + ','
            + QByteArray::number(19.99 + i % 50) + ',' + QByteArray::number(i % 7) + ',' + kWords[i % 8] + ','
            + kWords[(i / 8) % 8] + ",\"note " + QByteArray::number(i % 100) + "\"," + "2024-"
            + QByteArray::number(1 + i % 12).rightJustified(2, '0') + '-'
            + QByteArray::number(1 + i % 28).rightJustified(2, '0') + ",2023-06-"
            + QByteArray::number(1 + i % 28).rightJustified(2, '0') + ',' + (i % 2 ? "yes" : "no") + '\n';
    }
    return out;
}

QByteArray makeXlsx(int rows)
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("bench.xlsx")).toLocal8Bit();
    lxw_workbook *wb = workbook_new(path.constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Data");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00");
    const char *head[] = {"id", "amount", "price", "qty", "name", "city", "note", "day", "updated", "flag"};
    for (int c = 0; c < 10; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), head[c], nullptr);
    for (int i = 0; i < rows; ++i) {
        const lxw_row_t r = lxw_row_t(i + 1);
        worksheet_write_number(ws, r, 0, i, nullptr);
        worksheet_write_number(ws, r, 1, i % 1000 * 1.25, money);
        worksheet_write_number(ws, r, 2, 19.99 + i % 50, money);
        worksheet_write_number(ws, r, 3, i % 7, nullptr);
        worksheet_write_string(ws, r, 4, kWords[i % 8], nullptr);
        worksheet_write_string(ws, r, 5, kWords[(i / 8) % 8], nullptr);
        worksheet_write_string(ws, r, 6, QByteArray("note " + QByteArray::number(i % 100)).constData(), nullptr);
        worksheet_write_number(ws, r, 7, 45292 + i % 365, date);
        worksheet_write_number(ws, r, 8, 45000 + i % 28, date);
        worksheet_write_boolean(ws, r, 9, i % 2, nullptr);
    }
    workbook_close(wb);
    QFile f(QString::fromLocal8Bit(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Maps every header to an input column of the inferred type, by position.
void mapAll(const QList<ColumnDefinition> &columns, PipelineInput &input, RuntimeRecord &record)
{
    input.columns = columns;
    for (int i = 0; i < int(columns.size()); ++i)
        record.mapColumnConfig.set(columns[i].id, {true, i, InvalidOp::setEmpty});
}

void reportMemory(benchmark::State &state, double baseline, double decodedMb)
{
    state.counters["decoded_MB"] = decodedMb;
    state.counters["peak_over_baseline_MB"] = peakRssMb() - baseline;
    state.counters["peak_per_decoded"] = (peakRssMb() - baseline) / decodedMb;
}

void BM_ImportCsv(benchmark::State &state)
{
    const QByteArray bytes = makeCsv(int(state.range(0)));
    const double baseline = resetPeakMb();
    double decoded = 0;
    double parseMs = 0, convertMs = 0, parseCpuMs = 0, convertCpuMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        double cpu = processCpuMs();
        CsvSource source(nullptr);
        source.loadBytes(bytes);
        source.applyLoadConfig({});
        QList<ColumnDefinition> columns = source.inferColumns();
        parseMs = double(timer.nsecsElapsed()) / 1e6;
        parseCpuMs = processCpuMs() - cpu;
        // Dates read with their template, as a pipeline's date column would.
        columns[7].type = ColumnType::date;
        columns[7].format = QStringLiteral("{::yyyy}-{::MM}-{::dd}");
        columns[8].type = ColumnType::date;
        columns[8].format = QStringLiteral("{::yyyy}-{::MM}-{::dd}");
        PipelineInput input;
        RuntimeRecord record;
        mapAll(columns, input, record);
        timer.restart();
        cpu = processCpuMs();
        RunTable rows = source.toTableRows(input, record);
        convertMs = double(timer.nsecsElapsed()) / 1e6;
        convertCpuMs = processCpuMs() - cpu;
        benchmark::DoNotOptimize(&rows);
        // Decoded cells: the field texts in UTF-16 and one offset per field.
        decoded = double(bytes.size()) * 2 / (1024.0 * 1024.0) + double(source.rowCount()) * 10 * 8 / (1024.0 * 1024.0);
        if (rows.rowCount() != size_t(state.range(0)))
            state.SkipWithError("wrong row count");
    }
    reportMemory(state, baseline, decoded);
    state.counters["read_infer_ms"] = parseMs;
    state.counters["convert_ms"] = convertMs;
    state.counters["read_infer_cpu_ms"] = parseCpuMs;
    state.counters["convert_cpu_ms"] = convertCpuMs;
}

// A workbook read as an import reads it (compact cells, not the model) and converted to rows.
void BM_ImportXlsx(benchmark::State &state)
{
    const QByteArray bytes = makeXlsx(int(state.range(0)));
    const double baseline = resetPeakMb();
    double decoded = 0;
    double readMs = 0, convertMs = 0, readCpuMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = processCpuMs();
        auto cells = std::make_shared<const WorkbookCells>(readXlsxCells(bytes));
        readMs = double(timer.nsecsElapsed()) / 1e6;
        readCpuMs = processCpuMs() - cpu;
        timer.restart();
        XlsxSource source(nullptr);
        source.setWorkbook(cells);
        source.applyLoadConfig({0, 0, true, QStringLiteral("Data"), 100});
        PipelineInput input;
        RuntimeRecord record;
        mapAll(source.inferColumns(), input, record);
        RunTable rows = source.toTableRows(input, record);
        convertMs = double(timer.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(&rows);
        // The model's size of the cells: a Cell each.
        decoded = double(source.sheet()->rowCount()) * double(source.sheet()->width()) * sizeof(Cell) / (1024.0 * 1024.0);
        if (rows.rowCount() != size_t(state.range(0)))
            state.SkipWithError("wrong row count");
    }
    reportMemory(state, baseline, decoded);
    state.counters["xlsx_MB"] = double(bytes.size()) / (1024.0 * 1024.0);
    state.counters["read_ms"] = readMs;
    state.counters["read_cpu_ms"] = readCpuMs;
    state.counters["infer_convert_ms"] = convertMs;
}

} // namespace

BENCHMARK(BM_ImportCsv)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportXlsx)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
