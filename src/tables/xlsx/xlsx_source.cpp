/*
 * Presents one sheet of an XLSX workbook as named columns and data rows. load() reads the stream
 * and has it decoded on a worker, then applyLoadConfig() picks the sheet and settles m_columns,
 * m_headers and m_dataStart. Reads go through cellAt(), which uses m_columns and m_dataStart to
 * turn data positions into sheet positions. While m_sheet is null the row count is 0.
 * takeTableRows() gives the cells up after mapping them, and reload() can then bring them back.
 */
#include "tables/xlsx/xlsx_source.h"

#include "tables/import/column_inference.h"
#include "tables/import/import_error.h"
#include "tables/import/row_conversion.h"
#include "tables/xlsx/xlsx_reader.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace qv {

namespace {

template <class Decoded>
struct DecodeOutcome {
    std::shared_ptr<const Decoded> workbook;
    QString error;
};

// Decodes on a worker, which gets its own copy of the bytes and shares nothing else; failures come
// back as values, since exceptions do not cross the future. The outcome is handed over beside the
// future rather than as its result, of which the future would keep a copy: the workbook would then
// live on after its source let it go.
template <class Decoded, class Read>
QCoro::Task<std::shared_ptr<const Decoded>> decodeInBackground(QByteArray bytes, Read read)
{
    auto decoded = std::make_shared<DecodeOutcome<Decoded>>();
    // The lambda is mutable so that the read function can take the bytes by reference and empty
    // them.
    const QFuture<void> future = QtConcurrent::run([bytes = std::move(bytes), read, decoded]() mutable {
        // std::bad_alloc is itself a std::exception, so its handler has to stand before the
        // general one to give its own message.
        try {
            decoded->workbook = std::make_shared<const Decoded>(read(bytes));
        } catch (const ImportError &e) {
            decoded->error = e.message();
        } catch (const std::bad_alloc &) {
            decoded->error = QStringLiteral("The XLSX workbook is too large to read into memory.");
        } catch (const std::exception &e) {
            decoded->error = QStringLiteral("The XLSX workbook cannot be read: %1").arg(QString::fromUtf8(e.what()));
        }
    });
    // The worker alone writes the outcome until this returns, and only this coroutine reads it
    // afterwards, so it needs no lock.
    co_await future;
    // Moving the outcome out empties the shared one, so a closure that still lives does not hold
    // on to the workbook.
    DecodeOutcome<Decoded> outcome = std::move(*decoded);
    if (!outcome.workbook)
        throw ImportError(outcome.error);
    co_return std::move(outcome.workbook);
}

} // namespace

QCoro::Task<std::shared_ptr<const Workbook>> decodeWorkbookInBackground(QByteArray bytes)
{
    return decodeInBackground<Workbook>(std::move(bytes), [](QByteArray &b) { return readXlsx(b); });
}

QCoro::Task<std::shared_ptr<const WorkbookCells>> decodeWorkbookCellsInBackground(QByteArray bytes)
{
    // The file's bytes are given back as soon as the cells are read, before the worker returns.
    return decodeInBackground<WorkbookCells>(std::move(bytes), [](QByteArray &b) {
        WorkbookCells cells = readXlsxCells(b);
        // QByteArray shares its data, so this frees the memory only if no copy is left elsewhere;
        // load() moves its array in for that reason.
        b = QByteArray();
        return cells;
    });
}

QCoro::Task<void> XlsxSource::load()
{
    if (!m_stream)
        throw ImportError(QStringLiteral("The file cannot be read."));
    QByteArray bytes = co_await m_stream->readAll();
    // The means to reopen has to be taken from the stream before the stream is let go.
    m_reopen = m_stream->reopen();
    m_stream.reset();
    // If decoding fails, it throws before setWorkbook(), so the workbook held before stays, and
    // reload() can try again where m_reopen was set.
    setWorkbook(co_await decodeWorkbookCellsInBackground(std::move(bytes)));
    m_spent = false;
}

QCoro::Task<void> XlsxSource::reload(const LoadConfig &config)
{
    if (!m_reopen)
        throw ImportError(QStringLiteral("The file cannot be read again."));
    m_stream = m_reopen->reopen();
    co_await load();
    // load() drops the chosen sheet, headers and columns, so the configuration has to be applied
    // after it.
    applyLoadConfig(config);
}

void XlsxSource::forgetKeptCells()
{
    // Every pointer that cell() has handed out ends here, so none may be in use across a change of
    // workbook or configuration.
    const std::lock_guard guard(m_keptLock);
    m_kept.clear();
}

void XlsxSource::setWorkbook(std::shared_ptr<const WorkbookCells> cells)
{
    forgetKeptCells();
    // m_sheet points into the old cells and must not outlive them. If the new workbook turns out
    // to have no sheets, it is already in place when the error is thrown, with no sheet chosen.
    m_sheet = nullptr;
    m_headers.clear();
    m_columns.clear();
    m_sheetNames = cells->sheetNames();
    m_cells = std::move(cells);
    if (m_sheetNames.isEmpty())
        throw ImportError(QStringLiteral("The workbook has no sheets."));
}

void XlsxSource::setWorkbook(const std::shared_ptr<const Workbook> &workbook)
{
    setWorkbook(std::make_shared<const WorkbookCells>(WorkbookCells::fromWorkbook(*workbook)));
}

qsizetype XlsxSource::rowCount() const
{
    // With 10 rows in the sheet, 2 skipped and a header, m_dataStart is 3 and 7 rows remain.
    return m_sheet ? m_sheet->rowCount() - m_dataStart : 0;
}

std::optional<Cell> XlsxSource::cellAt(qsizetype row, qsizetype column) const
{
    // Nothing is checked here: a sheet must be chosen and the position must lie within the rows
    // and columns. With 2 columns skipped and none dropped, column 1 is column 3 of the sheet.
    return m_sheet->cell(m_dataStart + row, m_columns[size_t(column)], *m_cells->texts);
}

const Cell *XlsxSource::cell(qsizetype row, qsizetype column) const
{
    std::optional<Cell> made = cellAt(row, column);
    if (!made)
        return nullptr;
    const std::lock_guard guard(m_keptLock);
    // The key is the sheet's own position, so an entry stays right while m_dataStart and m_columns
    // change during applyLoadConfig(). The cell is made before the lock is taken; if two threads
    // make the same one, the first is kept and both get its address.
    std::unique_ptr<const Cell> &kept = m_kept[{m_dataStart + row, m_columns[size_t(column)]}];
    if (!kept)
        kept = std::make_unique<const Cell>(std::move(*made));
    return kept.get();
}

void XlsxSource::applyLoadConfig(const LoadConfig &config)
{
    // Everything chosen before is reset first, so a failure further down leaves no sheet chosen
    // rather than a half-applied configuration.
    forgetKeptCells();
    m_sheet = nullptr;
    m_headers.clear();
    m_columns.clear();
    if (!m_cells)
        throw ImportError(QStringLiteral("The workbook is not loaded."));
    const SheetCells *sheet = config.sheetName ? m_cells->sheet(*config.sheetName) : nullptr;
    if (!sheet)
        throw ImportError(config.sheetName
                              ? QStringLiteral("The workbook has no sheet named \"%1\".").arg(*config.sheetName)
                              : QStringLiteral("No sheet of the workbook was chosen."));
    const qsizetype first = std::max(0, config.skipRows);
    // Skipping 4 of 5 rows passes: with a header wanted, the last row becomes the header and
    // rowCount() is 0. Skipping all 5 fails.
    if (first >= sheet->rowCount()) {
        if (sheet->rowCount() == 0)
            throw ImportError(QStringLiteral("The sheet \"%1\" holds no rows.").arg(sheet->name));
        throw ImportError(QStringLiteral("No row is left after skipping %1 rows: the sheet \"%2\" has %3.")
                              .arg(first)
                              .arg(sheet->name)
                              .arg(sheet->rowCount()));
    }
    for (qsizetype c = std::max(0, config.skipColumns), width = sheet->width(); c < width; ++c)
        m_columns.push_back(c);
    // These are set before the headers are read because cellAt() relies on them; for the loop
    // below, row 0 is the header row.
    m_sheet = sheet;
    m_dataStart = first;

    QStringList headers;
    const ColumnDefinition textColumn(QString(), ColumnType::text, QString());
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (!config.includeHeader) {
            headers << QStringLiteral("unknown");
            continue;
        }
        const std::optional<Cell> c = cellAt(0, qsizetype(i));
        auto text = excelCellToColumnValue(*this, qsizetype(i), c ? &*c : nullptr, textColumn);
        if (!text.ok()) {
            m_sheet = nullptr;
            m_columns.clear();
            throw ImportError(text.failure().message);
        }
        headers << (text->isText() ? text->asText() : plainText(*text));
    }
    // From here row 0 is the first data row, which the sampling below counts on.
    if (config.includeHeader)
        m_dataStart = first + 1;
    m_headers = headers;

    // Columns without a name whose sampled cells are all empty are spacing, not data.
    if (config.includeHeader) {
        // Only the sampled rows decide, so a nameless column whose first value comes later is
        // dropped as well, and without data rows each nameless column goes.
        const qsizetype sample = std::min(kSampleRows, rowCount());
        std::vector<qsizetype> kept;
        QStringList keptHeaders;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            bool drop = m_headers[qsizetype(i)].isEmpty();
            for (qsizetype r = 0; drop && r < sample; ++r) {
                const std::optional<Cell> c = cellAt(r, qsizetype(i));
                if (c && c->hasValue() && !(c->kind == CellKind::Text && c->text.isEmpty()))
                    drop = false;
            }
            if (!drop) {
                kept.push_back(m_columns[i]);
                keptHeaders << m_headers[qsizetype(i)];
            }
        }
        // Both lists are replaced together, since m_headers[i] names the column m_columns[i].
        m_columns = std::move(kept);
        m_headers = keptHeaders;
    }
}

QList<ColumnDefinition> XlsxSource::inferColumns() const
{
    return inferXlsxColumns(*this);
}

RunTable XlsxSource::toTableRows(const PipelineInput &input, RuntimeRecord &record)
{
    return mapXlsxRows(*this, input, record);
}

RunTable XlsxSource::takeTableRows(const PipelineInput &input, RuntimeRecord &record)
{
    // The destructor runs once mapXlsxRows() has returned or thrown, so the cells are let go in
    // either case but not while they are being read. The headers and sheet names remain.
    struct Spent {
        XlsxSource &source;
        ~Spent()
        {
            source.forgetKeptCells();
            source.m_cells.reset();
            source.m_sheet = nullptr;
            source.m_columns.clear();
            source.m_dataStart = 0;
            source.m_spent = true;
        }
    } spent{*this};
    return mapXlsxRows(*this, input, record);
}

RunTable XlsxSource::displayRows() const
{
    RunTable out;
    const qsizetype n = rowCount();
    const ColumnDefinition textColumn(QString(), ColumnType::text, QString());
    const qsizetype width = m_headers.size();
    for (qsizetype r = 0; r < n; ++r) {
        std::vector<FormulaValue> values;
        values.reserve(size_t(width));
        for (qsizetype c = 0; c < width; ++c) {
            const std::optional<Cell> cell = this->cellAt(r, c);
            auto v = cell ? excelCellToColumnValue(*this, c, &*cell, textColumn)
                          : FormulaResult(FormulaValue::text(QString()));
            // A value that fails to convert or is not text becomes empty text, so each row keeps
            // the full width.
            values.push_back(v.ok() && v->isText() ? *v : FormulaValue::text(QString()));
        }
        out.appendRow(values);
    }
    return out;
}

} // namespace qv

namespace qv {

QString XlsxSource::displayCell(qsizetype row, qsizetype column) const
{
    // Without a chosen sheet rowCount() is 0, so this test also keeps cellAt() from using a null
    // m_sheet.
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_headers.size())
        return {};
    const std::optional<Cell> cell = this->cellAt(row, column);
    if (!cell)
        return {};
    const ColumnDefinition textColumn(QString(), ColumnType::text, QString());
    const auto v = excelCellToColumnValue(*this, column, &*cell, textColumn);
    return v.ok() && v->isText() ? v->asText() : QString();
}

} // namespace qv
