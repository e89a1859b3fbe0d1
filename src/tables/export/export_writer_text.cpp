#include "tables/export/export_writer_internal.h"

#include "tables/export/export_cell_format.h"
#include "tables/export/export_cell_writer.h"
#include "tables/export/export_error.h"
#include "tables/export/output_part.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>

namespace qv::export_writer_internal {

namespace {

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
        ExportTextBuffer prefix;
        prefix.appendJsonString(headers[i]);
        prefix.append(':');
        key.prefix = prefix.take();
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
    std::vector<ExportDateMemo> dates; // per exported column, for this job's thread
    qsizetype failedRow = -1; // the table row of the first failure, -1 for none
    QString failure;
};

// How long the file names of rows are computed before the event loop gets a turn.
constexpr qint64 kNamingSliceMs = 8;

Q_GLOBAL_STATIC(QThreadPool, encodingPool)

// Runs a large CSV or JSON file is cut into at least, when it has rows enough.
constexpr qsizetype kRunsPerFile = 16;

// How many rows ahead the cells are asked for (see prefetchAhead): the place of a text's entry,
// then the entry, and the columns' own slots.
constexpr qsizetype kSlotRowsAhead = 32;
constexpr qsizetype kTextRowsAhead = 16;
constexpr qsizetype kSlotDataRowsAhead = 64;

// An exported column whose typed cells its writer takes from the column's storage.
struct TypedColumn {
    const TableColumn *column = nullptr;
    ExportCellWriter::Typed kind = ExportCellWriter::Typed::none;
};

// What every job of one export reads; nothing in it changes while the jobs run.
struct TextEncoding {
    const ExportTable &table;
    const Selection &selection;
    const std::vector<ExportCellWriter> &writers;
    const std::vector<TypedColumn> &typed; // per exported column
    const std::vector<const TableColumn *> &textColumns; // the typed ones of texts
    const std::vector<JsonKey> &keys;
    const std::vector<TextGroup> &groups;
    const QByteArray &csvHeader;
    bool csv;
    bool keepUnmapped;
    bool plainJsonKeys; // one key per exported column, nothing unmapped: no key lookups per row
    // Set once the export's frame has ended: what a run still makes then is never written.
    const std::atomic<bool> &ended;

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
        job.dates.resize(writers.size());
        for (qsizetype i = job.first; i < job.last; ++i) {
            if ((i & 1023) == 0 && ended.load(std::memory_order_relaxed))
                return;
            prefetchAhead(group, i, job.last);
            const qsizetype r = group.row(i);
            const TableRow row = table.rows.row(std::size_t(r));
            if (csv ? !encodeCsvRow(out, row, r, job) : !encodeJsonRow(out, row, r, i > 0, job)) {
                job.failedRow = r;
                return;
            }
        }
    }

    // A row's cells are read from as many columns as are exported, more than the hardware follows,
    // and the texts of a sorted table lie in random order: what later rows read is asked for ahead.
    // Always inlined: GCC takes a function that only prefetches for one without effect.
    [[gnu::always_inline]] void prefetchAhead(const TextGroup &group, qsizetype i, qsizetype last) const
    {
        const StringPool &pool = table.rows.pool();
        if (i + kSlotRowsAhead < last) {
            const std::size_t ahead = std::size_t(group.row(i + kSlotRowsAhead));
            for (const TableColumn *column : textColumns)
                pool.prefetchSlot(column->textIdAt(ahead));
        }
        if (i + kTextRowsAhead < last) {
            const std::size_t ahead = std::size_t(group.row(i + kTextRowsAhead));
            for (const TableColumn *column : textColumns)
                pool.prefetch(column->textIdAt(ahead));
        }
        // A cache line holds the slots of 8 rows of a number column.
        if (i % 8 == 0 && i + kSlotDataRowsAhead < last) {
            const std::size_t ahead = std::size_t(group.row(i + kSlotDataRowsAhead));
            for (const TypedColumn &t : typed)
                if (t.column)
                    t.column->prefetchTyped(ahead);
        }
    }

    bool encodeCsvRow(ExportTextBuffer &out, const TableRow &row, qsizetype r, EncodeJob &job) const
    {
        out.append(std::string_view("\r\n"));
        const std::vector<SelectedColumn> &columns = selection.columns;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            if (k > 0)
                out.append(',');
            const TypedColumn &t = typed[k];
            if (t.kind != ExportCellWriter::Typed::none && t.column->hasTyped(std::size_t(r))) {
                writers[k].appendCsvTyped(out, t.kind, *t.column, std::size_t(r), table.rows.pool(), job.dates[k]);
                continue;
            }
            QString error;
            if (!writers[k].appendCsv(out, cellAt(row, columns[k].position), error)) {
                job.failure = QStringLiteral("Could not write %1: %2").arg(describeCell(r, *columns[k].column), error);
                return false;
            }
        }
        if (keepUnmapped) {
            const std::size_t count = table.rows.extraCellCount(std::size_t(r));
            for (std::size_t k = 0; k < count; ++k) {
                if (k > 0 || !columns.empty())
                    out.append(',');
                // A field read as none (empty and unquoted) is written as the empty field it was.
                const FormulaValue value = extraCellToPlainValue(table.rows.extraCell(std::size_t(r), k));
                if (!value.isEmpty())
                    out.appendCsvField(plainText(value));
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
        const qsizetype count =
            selected + (keepUnmapped ? qsizetype(table.rows.extraCellCount(std::size_t(r))) : 0);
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
                const TypedColumn &t = typed[std::size_t(at)];
                if (t.kind != ExportCellWriter::Typed::none && t.column->hasTyped(std::size_t(r))
                    && writers[std::size_t(at)].appendJsonTyped(out, t.kind, *t.column, std::size_t(r),
                                                                table.rows.pool(), job.dates[std::size_t(at)]))
                    continue;
                const FormulaValue cell = cellAt(row, columns[std::size_t(at)].position);
                if (!writers[std::size_t(at)].appendJson(out, cell)) {
                    job.failure =
                        QStringLiteral("Could not write row %1, column \"%2\": JSON cannot hold the number %3.")
                            .arg(r + 1)
                            .arg(selection.headers[at], plainText(cell));
                    return false;
                }
                continue;
            }
            const FormulaValue extra =
                extraCellToPlainValue(table.rows.extraCell(std::size_t(r), std::size_t(at - selected)));
            if (!appendJsonValue(out, extra)) {
                job.failure = QStringLiteral("Could not write row %1, column \"%2\": JSON cannot hold the number %3.")
                                  .arg(r + 1)
                                  .arg(selection.headers[at], plainText(extra));
                return false;
            }
        }
        out.append('}');
        return true;
    }
};

// What the runs of one export read and write, shared by the export's frame and every run it
// started: the frame may end mid-way (on a failure, or destroyed) without waiting for its runs on
// the window's thread; they end on their own, and the last one to end lets go of it. The table,
// the column map, the names and the export's settings are copies that share the run's data (a run
// table and Qt's containers copy cheaply), so the run's own may go meanwhile.
struct TextExportWork {
    TextExportWork(const ExportTable &source, const ExportSpec &exportSpec, bool keepUnmapped)
        : rows(source.rows), columns(source.columns), variables(source.variables),
          unmappedHeaders(source.unmappedHeaders), spec(exportSpec), table{columns, variables, rows, unmappedHeaders},
          selection(table, spec, keepUnmapped)
    { }
    TextExportWork(const TextExportWork &) = delete;
    TextExportWork &operator=(const TextExportWork &) = delete;

    const RunTable rows;
    const ColumnMap columns;
    const FormulaVariables variables;
    const QStringList unmappedHeaders;
    const ExportSpec spec;
    const ExportTable table; // of the copies above; never cancelled (the frame asks the run's own)
    const Selection selection;
    std::vector<JsonKey> keys;
    std::vector<ExportCellWriter> writers;
    std::vector<TypedColumn> typed;
    std::vector<const TableColumn *> textColumns;
    QByteArray csvHeader;
    std::vector<TextGroup> groups;
    std::vector<EncodeJob> jobs;
    std::vector<std::shared_ptr<OutputPart>> files;
    std::optional<TextEncoding> encoding;
    std::atomic<bool> ended{false};
};

} // namespace

QThreadPool &textEncodingPool()
{
    return *encodingPool();
}

QCoro::Task<void> writeTextExports(const ExportTable &table, bool keepUnmapped, const ExportSpec &spec,
                                   WorkbookMap &workbooks, const OutputCallback &onOutput,
                                   const TemporaryDirectoryLookup &temporaryDirectory)
{
    const bool csv = spec.format == QLatin1String("csv");
    const auto work = std::make_shared<TextExportWork>(table, spec, keepUnmapped);
    // Whatever ends the frame, the runs still under way stop soon and write nothing.
    const auto end = qScopeGuard([work] { work->ended = true; });
    const Selection &selection = work->selection;
    if (!csv)
        work->keys = jsonKeys(selection.headers);
    std::vector<ExportCellWriter> &writers = work->writers;
    writers.reserve(selection.columns.size());
    for (const SelectedColumn &c : selection.columns)
        writers.emplace_back(*c.column, *c.config);
    std::vector<TypedColumn> &typed = work->typed;
    typed.resize(selection.columns.size());
    const RunTable &rows = work->rows;
    for (std::size_t k = 0; k < typed.size(); ++k) {
        const qsizetype position = selection.columns[k].position;
        if (position < 0 || std::size_t(position) >= rows.columnCount())
            continue;
        const TableColumn &column = rows.column(std::size_t(position));
        typed[k] = TypedColumn{&column, writers[k].typedCells(column, csv)};
        if (typed[k].kind == ExportCellWriter::Typed::text)
            work->textColumns.push_back(&column);
    }

    ExportTextBuffer headerLine;
    for (qsizetype i = 0; i < selection.headers.size(); ++i) {
        if (i > 0)
            headerLine.append(',');
        headerLine.appendCsvField(selection.headers[i]);
    }
    work->csvHeader = headerLine.take();

    // File names first, on this thread: a name formula may carry state from row to row.
    const qsizetype rowCount = qsizetype(rows.rowCount());
    std::vector<TextGroup> &groups = work->groups;
    if (!spec.fileNameFormula.value_or(false)) {
        if (rowCount > 0)
            groups.push_back(TextGroup{spec.fileName, true, {}});
    } else {
        RowNamer namer(selection, work->variables);
        QHash<QString, std::size_t> groupIndex;
        std::size_t current = 0;
        QElapsedTimer slice;
        slice.start();
        for (qsizetype r = 0; r < rowCount; ++r) {
            if ((r & 1023) == 0 && slice.elapsed() >= kNamingSliceMs) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                if (table.isCancelled())
                    co_return;
                slice.restart();
            }
            const QString name = namer.name(spec.fileName, true, rows.row(std::size_t(r)));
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
    // time (one per thread and one more), each written to the file once it and the runs before it
    // are done. A file is cut into several times as many runs as are under way, so the runs held at
    // a time are a small part of it, however many threads there are.
    const qsizetype window = std::max(1, encodingPool()->maxThreadCount()) + 1;
    const qsizetype runs = std::max(kRunsPerFile, 4 * window);
    std::vector<EncodeJob> &jobs = work->jobs;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const qsizetype n = groups[g].size(rowCount);
        const qsizetype parts = std::clamp(n / kRowsPerJob, qsizetype(1), runs);
        for (qsizetype p = 0; p < parts; ++p) {
            EncodeJob job;
            job.out = ExportTextBuffer(ExportTextBuffer::Storage::pages);
            job.group = g;
            job.first = n * p / parts;
            job.last = n * (p + 1) / parts;
            jobs.push_back(std::move(job));
        }
    }
    const bool plainJsonKeys = !keepUnmapped && qsizetype(work->keys.size()) == qsizetype(selection.columns.size());
    const TextEncoding &encoding =
        work->encoding.emplace(TextEncoding{work->table, selection, writers, typed, work->textColumns, work->keys,
                                            groups, work->csvHeader, csv, keepUnmapped, plainJsonKeys, work->ended});

    // Each file goes to its part file run by run, so no file is held whole; the buffers of runs are
    // used again once written, so their pages are set up once for all the runs of an export.
    std::vector<ExportTextBuffer> spare;
    std::vector<std::shared_ptr<OutputPart>> &files = work->files;
    std::optional<QString> stagingDirectory;
    if (!groups.empty()) {
        auto lookup = temporaryDirectory();
        const QString base = co_await lookup;
        stagingDirectory = base + QStringLiteral("/data");
        // A CSV file's staged form ends its last row with a line end, its bytes do not.
        for (const TextGroup &group : groups)
            files.push_back(OutputPart::open(*stagingDirectory, group.name + u'.' + spec.format, csv ? 2 : 0));
    }
    const auto write = [](TextExportWork &w, EncodeJob &job) {
        w.files[job.group]->write(job.out.data(), job.out.size());
    };
    const auto recycle = [&spare](EncodeJob &job) {
        job.out.clear();
        spare.push_back(std::move(job.out));
    };
    if (jobs.size() == 1) {
        encoding.run(jobs.front());
        write(*work, jobs.front());
        recycle(jobs.front());
    } else if (!jobs.empty()) {
        // A run is written as soon as it and the runs before it are done, while later runs are still
        // being encoded. Only a few runs are under way at a time, so few wait to be written.
        // Each run holds the work until its last step, and lets go of it before it counts as done:
        // once every run was awaited, the frame holds the table's copy alone.
        std::vector<QFuture<void>> pending(jobs.size());
        std::size_t started = 0;
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            if (table.isCancelled()) {
                // The runs under way are awaited; the rest never start.
                for (std::size_t k = j; k < started; ++k)
                    co_await pending[k];
                co_return;
            }
            for (; started < jobs.size() && started < j + std::size_t(window); ++started) {
                EncodeJob &job = jobs[started];
                if (!spare.empty()) {
                    job.out = std::move(spare.back());
                    spare.pop_back();
                }
                pending[started] = QtConcurrent::run(encodingPool(), [held = work, &job]() mutable {
                    held->encoding->run(job);
                    held.reset();
                });
            }
            // Awaited, not waited for: the window goes on while the runs are encoded.
            co_await pending[j];
            // Runs are written on a worker too, one after another: the write of a large run to the
            // disk can take longer than a slice.
            QFuture<void> writing = QtConcurrent::run([held = work, &job = jobs[j], write]() mutable {
                write(*held, job);
                held.reset();
            });
            co_await writing;
            recycle(jobs[j]);
        }
    }

    // The failure of the earliest row, as a writer going row by row would meet it.
    const EncodeJob *failed = nullptr;
    for (const EncodeJob &job : jobs)
        if (job.failedRow >= 0 && (!failed || job.failedRow < failed->failedRow))
            failed = &job;
    if (failed)
        throw ExportError(failed->failure);

    for (const std::shared_ptr<OutputPart> &part : files) {
        if (csv)
            part->write("\r\n", 2);
        else
            part->write("]", 1);
        if (const std::optional<QString> failure = part->finish())
            throw ExportError(*failure);
    }

    for (std::size_t g = 0; g < groups.size(); ++g) {
        const QString outputName = workbooks.claimOutputName(groups[g].name, spec.format);
        auto output = std::make_shared<RunOutput>(spec.format);
        onOutput(outputName, output);
        std::shared_ptr<const OutputPart> part = files[g];
        output->openBytes = [part] { return part->bytes(); };
        const QString path = *stagingDirectory + u'/' + outputName;
        std::weak_ptr<RunOutput> weak = output;
        output->prepare = [weak, part, path] { return stageOutputPart(weak, part, path); };
    }
}

} // namespace qv::export_writer_internal
