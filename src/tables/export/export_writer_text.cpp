#include "tables/export/export_writer.h"

#include "core/datetime/date_template.h"
#include "tables/export/export_cell_format.h"
#include "tables/export/export_cell_writer.h"
#include "tables/export/export_csv_encoding.h"
#include "tables/export/export_error.h"
#include "tables/export/export_json_encoding.h"
#include "tables/export/export_name_formula.h"
#include "tables/export/export_names.h"
#include "tables/xlsx/xlsx_writer.h"

#include <QFuture>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <set>

namespace qv {

namespace {

struct SelectedColumn {
    const ExportColumnConfig *config = nullptr;
    qsizetype position = 0;
    const ColumnDefinition *column = nullptr;
};

// The exported columns of the export, in configuration order, as they sit in the table.
struct Selection {
    std::vector<SelectedColumn> columns;
    QStringList ids;
    QStringList headers; // exported column names, then the unmapped headers when they are kept

    Selection(const ExportTable &table, const ExportSpec &spec, bool keepUnmapped)
    {
        for (const ExportColumnConfig &config : spec.configs) {
            if (!config.exported)
                continue;
            const auto it = table.columns.constFind(config.columnId);
            if (it == table.columns.constEnd())
                throw ExportError(
                    QStringLiteral("The exported column \"%1\" is not in the table.").arg(config.columnId));
            columns.push_back({&config, it->position, &it->column});
            ids << config.columnId;
            headers << it->column.name;
        }
        if (keepUnmapped)
            headers += table.unmappedHeaders;
    }
};

const FormulaValue &cellAt(const TableRow &row, qsizetype position)
{
    static const FormulaValue none;
    return position >= 0 && position < qsizetype(row.values.size()) ? row.values[std::size_t(position)] : none;
}

// Computes the per-row file and sheet names, sharing one row of the exported cells between them.
class RowNamer {
public:
    RowNamer(const Selection &selection, const FormulaVariables &variables)
        : m_selection(selection), m_variables(variables)
    { }

    QString name(const QString &nameOrFormula, bool isFormula, const TableRow &row)
    {
        if (!isFormula)
            return nameOrFormula;
        if (m_source != &row) {
            // The formula sees the exported columns only.
            m_row.values.clear();
            for (const SelectedColumn &c : m_selection.columns)
                m_row.values.push_back(cellAt(row, c.position));
            m_source = &row;
        }
        return evaluateNameFormula(nameOrFormula, m_row, m_selection.ids, m_variables);
    }

private:
    const Selection &m_selection;
    const FormulaVariables &m_variables;
    TableRow m_row;
    const TableRow *m_source = nullptr;
};

QString describeCell(qsizetype rowIndex, const ColumnDefinition &column)
{
    return QStringLiteral("row %1, column \"%2\"").arg(rowIndex + 1).arg(column.name);
}

// The rows of one CSV or JSON file, in table order.
struct TextGroup {
    QString name;
    bool allRows = false;        // every row of the table (a fixed file name)
    std::vector<qsizetype> rows; // otherwise the table rows it holds

    qsizetype size(qsizetype tableRows) const { return allRows ? tableRows : qsizetype(rows.size()); }
    qsizetype row(qsizetype i) const { return allRows ? i : rows[std::size_t(i)]; }
};

// JSON objects are keyed by the header names: a repeated name keeps its first place and takes the
// value of its last column.
struct JsonKey {
    QByteArray prefix;                // "name":
    std::vector<qsizetype> positions; // ascending
};

std::vector<JsonKey> jsonKeys(const QStringList &headers)
{
    std::vector<JsonKey> keys;
    QHash<QString, std::size_t> index;
    for (qsizetype i = 0; i < headers.size(); ++i) {
        const auto it = index.constFind(headers[i]);
        if (it != index.constEnd()) {
            keys[*it].positions.push_back(i);
            continue;
        }
        JsonKey key;
        appendJsonString(key.prefix, headers[i]);
        key.prefix += ':';
        key.positions.push_back(i);
        index.insert(headers[i], keys.size());
        keys.push_back(std::move(key));
    }
    return keys;
}

// A run of consecutive rows of one group, encoded into its own buffer; the runs of a group are
// joined in order afterwards, so they can be encoded on several threads.
struct EncodeJob {
    std::size_t group = 0;
    qsizetype first = 0; // positions in the group's rows
    qsizetype last = 0;
    ExportTextBuffer out;
    qsizetype failedRow = -1; // the table row of the first failure, -1 for none
    QString failure;
};

// Rows per job below which splitting a file costs more than it saves.
constexpr qsizetype kRowsPerJob = 16384;
// Runs a large CSV or JSON file is cut into at least, when it has rows enough.
constexpr qsizetype kRunsPerFile = 16;

// What every job of one export reads; nothing in it changes while the jobs run.
struct TextEncoding {
    const ExportTable &table;
    const Selection &selection;
    const std::vector<ExportCellWriter> &writers;
    const std::vector<JsonKey> &keys;
    const std::vector<TextGroup> &groups;
    const QByteArray &csvHeader;
    bool csv;
    bool keepUnmapped;
    bool plainJsonKeys; // one key per exported column, nothing unmapped: no key lookups per row

    void run(EncodeJob &job) const
    {
        try {
            encode(job);
        } catch (const std::exception &e) {
            // Never let an exception cross a worker thread; the writer reports it like any failure.
            job.failedRow = job.first < job.last ? groups[job.group].row(job.first) : 0;
            job.failure = QString::fromUtf8(e.what());
        }
    }

    void encode(EncodeJob &job) const
    {
        const TextGroup &group = groups[job.group];
        ExportTextBuffer &out = job.out;
        if (job.first == 0) {
            if (csv)
                out.append(std::string_view(csvHeader.constData(), std::size_t(csvHeader.size())));
            else
                out.append('[');
        }
        for (qsizetype i = job.first; i < job.last; ++i) {
            const qsizetype r = group.row(i);
            const TableRow &row = table.rows[std::size_t(r)];
            if (csv ? !encodeCsvRow(out, row, r, job) : !encodeJsonRow(out, row, r, i > 0, job)) {
                job.failedRow = r;
                return;
            }
        }
    }

    bool encodeCsvRow(ExportTextBuffer &out, const TableRow &row, qsizetype r, EncodeJob &job) const
    {
        out.append(std::string_view("\r\n"));
        const std::vector<SelectedColumn> &columns = selection.columns;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            if (k > 0)
                out.append(',');
            QString error;
            if (!writers[k].appendCsv(out, cellAt(row, columns[k].position), error)) {
                job.failure = QStringLiteral("Could not write %1: %2").arg(describeCell(r, *columns[k].column), error);
                return false;
            }
        }
        if (keepUnmapped) {
            bool first = columns.empty();
            for (const ExtraCell &extra : row.extraCells) {
                if (!first)
                    out.append(',');
                first = false;
                out.appendCsvField(plainText(extraCellToPlainValue(extra)));
            }
        }
        return true;
    }

    bool encodeJsonRow(ExportTextBuffer &out, const TableRow &row, qsizetype r, bool comma, EncodeJob &job) const
    {
        if (comma)
            out.append(',');
        out.append('{');
        const std::vector<SelectedColumn> &columns = selection.columns;
        const qsizetype selected = qsizetype(columns.size());
        const qsizetype count = selected + (keepUnmapped ? qsizetype(row.extraCells.size()) : 0);
        bool first = true;
        for (const JsonKey &key : keys) {
            qsizetype at = -1;
            if (plainJsonKeys) {
                at = key.positions.front();
            } else {
                for (qsizetype p : key.positions)
                    if (p < count)
                        at = p;
                if (at < 0)
                    continue;
            }
            if (!first)
                out.append(',');
            first = false;
            out.append(std::string_view(key.prefix.constData(), std::size_t(key.prefix.size())));
            if (at < selected) {
                const FormulaValue &cell = cellAt(row, columns[std::size_t(at)].position);
                if (!writers[std::size_t(at)].appendJson(out, cell)) {
                    job.failure =
                        QStringLiteral("Could not write row %1, column \"%2\": JSON cannot hold the number %3.")
                            .arg(r + 1)
                            .arg(selection.headers[at], plainText(cell));
                    return false;
                }
                continue;
            }
            const FormulaValue extra = extraCellToPlainValue(row.extraCells[std::size_t(at - selected)]);
            QByteArray bytes;
            if (!appendJsonValue(bytes, extra)) {
                job.failure = QStringLiteral("Could not write row %1, column \"%2\": JSON cannot hold the number %3.")
                                  .arg(r + 1)
                                  .arg(selection.headers[at], plainText(extra));
                return false;
            }
            out.append(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        }
        out.append('}');
        return true;
    }
};

QCoro::Task<void> writeTextExports(const ExportTable &table, bool keepUnmapped, const ExportSpec &spec,
                                   WorkbookMap &workbooks, const OutputCallback &onOutput,
                                   const TemporaryDirectoryLookup &temporaryDirectory)
{
    const bool csv = spec.format == QLatin1String("csv");
    const Selection selection(table, spec, keepUnmapped);
    const std::vector<JsonKey> keys = csv ? std::vector<JsonKey>{} : jsonKeys(selection.headers);
    std::vector<ExportCellWriter> writers;
    writers.reserve(selection.columns.size());
    for (const SelectedColumn &c : selection.columns)
        writers.emplace_back(*c.column, *c.config);

    QByteArray csvHeader;
    for (qsizetype i = 0; i < selection.headers.size(); ++i) {
        if (i > 0)
            csvHeader += ',';
        appendCsvField(csvHeader, selection.headers[i]);
    }

    // File names first, on this thread: a name formula may carry state from row to row.
    const qsizetype rowCount = qsizetype(table.rows.size());
    std::vector<TextGroup> groups;
    if (!spec.fileNameFormula.value_or(false)) {
        if (rowCount > 0)
            groups.push_back(TextGroup{spec.fileName, true, {}});
    } else {
        RowNamer namer(selection, table.variables);
        QHash<QString, std::size_t> groupIndex;
        std::size_t current = 0;
        for (qsizetype r = 0; r < rowCount; ++r) {
            const QString name = namer.name(spec.fileName, true, table.rows[std::size_t(r)]);
            if (groups.empty() || groups[current].name != name) {
                const auto it = groupIndex.constFind(name);
                if (it != groupIndex.constEnd()) {
                    current = *it;
                } else {
                    current = groups.size();
                    groupIndex.insert(name, current);
                    groups.push_back(TextGroup{name, false, {}});
                }
            }
            groups[current].rows.push_back(r);
        }
    }

    // Large files are cut into runs of rows that the thread pool encodes side by side, a few at a
    // time (one per thread and one more). The runs under way are held besides the file, so a file
    // is cut into several times as many runs as are under way: it needs only about a quarter more
    // memory than its size, however many threads there are.
    const qsizetype window = std::max(1, QThreadPool::globalInstance()->maxThreadCount()) + 1;
    const qsizetype runs = std::max(kRunsPerFile, 4 * window);
    std::vector<EncodeJob> jobs;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const qsizetype n = groups[g].size(rowCount);
        const qsizetype parts = std::clamp(n / kRowsPerJob, qsizetype(1), runs);
        for (qsizetype p = 0; p < parts; ++p) {
            EncodeJob job;
            if (p > 0)
                job.out = ExportTextBuffer(ExportTextBuffer::Storage::pages);
            job.group = g;
            job.first = n * p / parts;
            job.last = n * (p + 1) / parts;
            jobs.push_back(std::move(job));
        }
    }
    bool plainJsonKeys = !keepUnmapped && qsizetype(keys.size()) == qsizetype(selection.columns.size());
    const TextEncoding encoding{table, selection, writers, keys, groups, csvHeader, csv, keepUnmapped, plainJsonKeys};

    // Each file is its first run, grown by the runs after it. The buffers of later runs are used
    // again once copied, so their pages are set up once for all the runs of an export.
    std::vector<ExportTextBuffer> joined(groups.size());
    std::vector<ExportTextBuffer> spare;
    const auto join = [&joined, &spare](EncodeJob &job) {
        if (job.first == 0) {
            joined[job.group] = std::move(job.out);
        } else {
            joined[job.group].append(job.out);
            job.out.clear();
            spare.push_back(std::move(job.out));
        }
    };
    if (jobs.size() == 1) {
        encoding.run(jobs.front());
        join(jobs.front());
    } else if (!jobs.empty()) {
        // A run is joined as soon as it and the runs before it are done, while later runs are still
        // being encoded. Only a few runs are under way at a time, so few wait to be joined; waiting
        // for a run that has not started yet runs it on this thread.
        std::vector<QFuture<void>> pending(jobs.size());
        std::size_t started = 0;
        // The runs refer to this frame's data: they are all waited for, whatever happens here.
        const auto waitAll = qScopeGuard([&pending] {
            for (QFuture<void> &f : pending)
                f.waitForFinished();
        });
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            for (; started < jobs.size() && started < j + std::size_t(window); ++started) {
                EncodeJob &job = jobs[started];
                if (job.first > 0 && !spare.empty()) {
                    job.out = std::move(spare.back());
                    spare.pop_back();
                }
                pending[started] = QtConcurrent::run([&encoding, &job] { encoding.run(job); });
            }
            pending[j].waitForFinished();
            join(jobs[j]);
        }
    }

    // The failure of the earliest row, as a writer going row by row would meet it.
    const EncodeJob *failed = nullptr;
    for (const EncodeJob &job : jobs)
        if (job.failedRow >= 0 && (!failed || job.failedRow < failed->failedRow))
            failed = &job;
    if (failed)
        throw ExportError(failed->failure);

    std::vector<QByteArray> contents(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (!csv)
            joined[g].append(']');
        contents[g] = joined[g].take();
    }

    std::optional<QString> stagingDirectory;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const QString outputName = workbooks.claimOutputName(groups[g].name, spec.format);
        auto output = std::make_shared<RunOutput>(spec.format);
        onOutput(outputName, output);
        const QByteArray bytes = std::move(contents[g]);
        output->openBytes = [bytes] { return bytes; };
        if (!stagingDirectory)
            stagingDirectory = (co_await temporaryDirectory()) + QStringLiteral("/data");
        const QString path = *stagingDirectory + u'/' + outputName;
        std::weak_ptr<RunOutput> weak = output;
        if (csv)
            output->prepare = [weak, path, bytes] { return writeCsvOutput(weak, path, bytes); };
        else
            output->prepare = [weak, path, bytes] { return writeJsonOutput(weak, path, bytes); };
    }
}

// The date-time style of workbook date cells carried over from unmapped columns.
const QString &extraDateTimeCode()
{
    static const QString code = QStringLiteral("yyyy-mm-dd hh:mm:ss");
    return code;
}

// Where a table row lands: a sheet of a workbook (an index into the export's sheet list) and its row.
struct RowSlot {
    std::uint32_t sheet = 0;
    std::uint32_t row = 0;
};

void writeWorkbookExports(const ExportTable &table, bool keepUnmapped, const ExportSpec &spec, WorkbookMap &workbooks)
{
    const Selection selection(table, spec, keepUnmapped);
    if (selection.headers.size() > kMaxSheetColumns)
        throw ExportError(QStringLiteral("The export has %1 columns; a sheet holds at most 16,384 columns.")
                              .arg(selection.headers.size()));
    RowNamer namer(selection, table.variables);
    const bool fileIsFormula = spec.fileNameFormula.value_or(false);
    const bool sheetIsFormula = spec.sheetNameFormula.value_or(false);

    std::vector<Cell> header;
    for (const QString &h : selection.headers)
        header.push_back(Cell::makeText(h));

    // The sheets this export wrote, in the order first written.
    std::vector<std::pair<ExportWorkbook *, std::size_t>> written;
    std::set<std::pair<ExportWorkbook *, std::size_t>> seen;

    QString lastFile, lastSheet;
    ExportWorkbook *book = nullptr;
    std::size_t sheetIndex = 0;
    std::uint32_t writtenIndex = 0;

    // First the names, on this thread (a name formula may carry state from row to row): every row
    // gets its place, an empty row that the cells fill afterwards.
    const qsizetype rowCount = qsizetype(table.rows.size());
    std::vector<RowSlot> places;
    places.reserve(std::size_t(rowCount));
    std::optional<ExportError> failure;
    for (qsizetype r = 0; r < rowCount; ++r) {
        const TableRow &row = table.rows[std::size_t(r)];
        const QString file = namer.name(spec.fileName, fileIsFormula, row);
        const QString sheetName = namer.name(spec.sheetName, sheetIsFormula, row);
        if (!book || file != lastFile || sheetName != lastSheet) {
            book = workbooks.find(file);
            if (!book)
                book = &workbooks.add(file);
            std::vector<Sheet> &sheets = book->workbook.sheets;
            const auto named = book->sheetNames.constFind(sheetName);
            if (named != book->sheetNames.constEnd()) {
                sheetIndex = 0;
                while (sheetIndex < sheets.size() && sheets[sheetIndex].name != *named)
                    ++sheetIndex;
            } else {
                sheetIndex = sheets.size();
            }
            if (sheetIndex == sheets.size()) {
                // A name the workbook format refuses, or one that differs from an existing sheet's in
                // letter case only, gets a valid name of its own rather than losing its rows.
                const QString actual = firstFreeName(
                    validSheetName(sheetName), QString(),
                    [&sheets](const QString &n) {
                        for (const Sheet &s : sheets)
                            if (s.name.compare(n, Qt::CaseInsensitive) == 0)
                                return true;
                        return false;
                    },
                    31);
                Sheet sheet;
                sheet.name = actual;
                sheet.rows.push_back(header);
                sheets.push_back(std::move(sheet));
                book->sheetNames.insert(sheetName, actual);
            }
            lastFile = file;
            lastSheet = sheetName;
            if (seen.insert({book, sheetIndex}).second)
                written.emplace_back(book, sheetIndex);
            writtenIndex = 0;
            while (written[writtenIndex] != std::pair<ExportWorkbook *, std::size_t>(book, sheetIndex))
                ++writtenIndex;
        }

        std::vector<std::vector<Cell>> &rows = book->workbook.sheets[sheetIndex].rows;
        if (qsizetype(rows.size()) >= kMaxSheetRows) {
            failure.emplace(QStringLiteral("The sheet \"%1\" of %2 would get more than 1,048,576 rows.")
                                .arg(book->workbook.sheets[sheetIndex].name, book->outputName));
            break;
        }
        places.push_back({writtenIndex, std::uint32_t(rows.size())});
        rows.emplace_back();
    }

    // Then the cells of the placed rows. Their conversion reads only the row, so large tables are
    // converted in runs on the thread pool; the style of unmapped date cells is added to the
    // workbook's style table as it is met, so those exports convert in row order on this thread.
    const auto fill = [&](qsizetype first, qsizetype last) {
        for (qsizetype r = first; r < last; ++r) {
            const TableRow &row = table.rows[std::size_t(r)];
            const RowSlot slot = places[std::size_t(r)];
            ExportWorkbook *wb = written[slot.sheet].first;
            std::vector<Cell> &cells = wb->workbook.sheets[written[slot.sheet].second].rows[slot.row];
            cells.reserve(selection.columns.size() + (keepUnmapped ? row.extraCells.size() : 0));
            for (const SelectedColumn &c : selection.columns)
                cells.push_back(valueToExcelCell(*c.column, cellAt(row, c.position)));
            if (keepUnmapped) {
                for (const ExtraCell &extra : row.extraCells) {
                    std::optional<Cell> cell = extraCellToExcelCell(extra);
                    if (cell && cell->kind == CellKind::DateSerial && cell->style == 0)
                        cell->style = wb->workbook.styleFor(extraDateTimeCode());
                    cells.push_back(cell ? std::move(*cell) : Cell());
                }
            }
        }
    };
    const qsizetype placed = qsizetype(places.size());
    const qsizetype parts = keepUnmapped
        ? 1
        : std::clamp(placed / kRowsPerJob, qsizetype(1), qsizetype(std::max(1, QThread::idealThreadCount())));
    if (parts == 1) {
        fill(0, placed);
    } else {
        std::vector<std::pair<qsizetype, qsizetype>> runs;
        for (qsizetype p = 0; p < parts; ++p)
            runs.emplace_back(placed * p / parts, placed * (p + 1) / parts);
        QtConcurrent::blockingMap(runs,
                                  [&fill](const std::pair<qsizetype, qsizetype> &run) { fill(run.first, run.second); });
    }
    if (failure)
        throw *failure;

    // Column styles, after all rows: they reach every row of the sheets this export wrote, rows of
    // earlier exports to the same sheet included, so the last export's style of a place wins.
    // The codes are made first (a date template may have no spreadsheet code, which fails the call
    // with the styles of the columns before it in place), then every row is styled in one pass.
    std::vector<std::pair<std::size_t, QString>> codes; // (place, code)
    std::optional<ExportError> codeFailure;
    for (std::size_t k = 0; k < selection.columns.size() && !codeFailure; ++k) {
        const SelectedColumn &c = selection.columns[k];
        QString code;
        if (c.column->type == ColumnType::date) {
            QString error;
            const QString dateTemplate = exportDateTemplate(*c.column, *c.config);
            const std::optional<QString> converted =
                templateToExcelFormatCode(dateTemplate, exportDateLocale(*c.column, *c.config), &error);
            if (!converted) {
                codeFailure.emplace(QStringLiteral("The date format of the column \"%1\" cannot be written to a "
                                                   "workbook: %2")
                                        .arg(c.column->name, error));
                break;
            }
            code = *converted;
        } else if (c.column->type == ColumnType::number) {
            code = exportNumberCode(*c.column, *c.config);
        } else {
            continue;
        }
        if (code.size() > kMaxNumberFormatLength) {
            codeFailure.emplace(QStringLiteral("The number format of the column \"%1\" is longer than 255 characters.")
                                    .arg(c.column->name));
            break;
        }
        codes.emplace_back(k, code);
    }
    // Styles enter each workbook's style table column by column, in the order of their places.
    std::vector<std::vector<std::pair<std::size_t, std::uint32_t>>> styles(written.size());
    for (const auto &[k, code] : codes)
        for (std::size_t w = 0; w < written.size(); ++w)
            styles[w].emplace_back(k, written[w].first->workbook.styleFor(code));
    for (std::size_t w = 0; w < written.size(); ++w) {
        if (styles[w].empty())
            continue;
        for (std::vector<Cell> &cells : written[w].first->workbook.sheets[written[w].second].rows)
            for (const auto &[k, style] : styles[w])
                if (k < cells.size())
                    cells[k].style = style;
    }
    if (codeFailure)
        throw *codeFailure;
}

} // namespace

QCoro::Task<void> writeExports(ExportTable table, bool keepUnmapped, ExportSpec spec, WorkbookMap &workbooks,
                               OutputCallback onOutput, TemporaryDirectoryLookup temporaryDirectory)
{
    if (spec.format == QLatin1String("csv") || spec.format == QLatin1String("json"))
        co_await writeTextExports(table, keepUnmapped, spec, workbooks, onOutput, temporaryDirectory);
    else if (spec.format == QLatin1String("xlsx"))
        writeWorkbookExports(table, keepUnmapped, spec, workbooks);
}

} // namespace qv
