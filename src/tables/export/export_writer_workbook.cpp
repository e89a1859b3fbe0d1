#include "tables/export/export_writer_internal.h"

#include "core/datetime/date_template.h"
#include "tables/export/export_cell_format.h"
#include "tables/export/export_error.h"
#include "tables/export/export_names.h"
#include "tables/xlsx/xlsx_writer.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <set>

namespace qv::export_writer_internal {

namespace {

// Where a table row lands: a sheet of a workbook (an index into the export's sheet list) and its row.
struct RowSlot {
    std::uint32_t sheet = 0;
    std::uint32_t row = 0;
};

} // namespace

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
    const qsizetype rowCount = qsizetype(table.rows.rowCount());
    std::vector<RowSlot> places;
    places.reserve(std::size_t(rowCount));
    std::optional<ExportError> failure;
    for (qsizetype r = 0; r < rowCount; ++r) {
        const TableRow row = table.rows.row(std::size_t(r));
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
    // converted in runs on the thread pool; the style of unmapped workbook dates and times is added
    // to the workbook's style table as it is met, so those exports convert in row order on this
    // thread.
    const auto fill = [&](qsizetype first, qsizetype last) {
        for (qsizetype r = first; r < last; ++r) {
            const TableRow row = table.rows.row(std::size_t(r));
            const RowSlot slot = places[std::size_t(r)];
            ExportWorkbook *wb = written[slot.sheet].first;
            std::vector<Cell> &cells = wb->workbook.sheets[written[slot.sheet].second].rows[slot.row];
            const std::size_t extras = keepUnmapped ? table.rows.extraCellCount(std::size_t(r)) : 0;
            cells.reserve(selection.columns.size() + extras);
            for (const SelectedColumn &c : selection.columns)
                cells.push_back(valueToExcelCell(*c.column, cellAt(row, c.position)));
            for (std::size_t k = 0; k < extras; ++k) {
                const ExtraCell extra = table.rows.extraCell(std::size_t(r), k);
                std::optional<Cell> cell = extraCellToExcelCell(extra);
                if (const QString *code = extraCellNumberFormat(extra); cell && code && cell->kind == CellKind::DateSerial)
                    cell->style = wb->workbook.styleFor(*code);
                cells.push_back(cell ? std::move(*cell) : Cell());
            }
        }
    };
    const qsizetype placed = qsizetype(places.size());
    bool workbookExtras = false;
    for (std::size_t k = 0; keepUnmapped && k < table.rows.extraColumnCount(); ++k)
        workbookExtras = workbookExtras || table.rows.extraColumnKind(k) == 1;
    const qsizetype parts = workbookExtras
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

} // namespace qv::export_writer_internal
