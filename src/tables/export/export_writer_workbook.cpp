#include "tables/export/export_writer_internal.h"

#include "core/datetime/date_template.h"
#include "tables/export/export_cell_format.h"
#include "tables/export/export_error.h"
#include "tables/export/export_names.h"
#include "tables/xlsx/xlsx_writer.h"

#include <QLocale>

#include <algorithm>

namespace qv::export_writer_internal {

void writeWorkbookExports(const ExportTable &table, bool keepUnmapped, const ExportSpec &spec, WorkbookMap &workbooks)
{
    const Selection selection(table, spec, keepUnmapped);
    if (selection.headers.size() > kMaxSheetColumns)
        throw ExportError(QStringLiteral("The export has %1 columns; a sheet holds at most 16,384 columns.")
                              .arg(selection.headers.size()));
    RowNamer namer(selection, table.variables);
    const bool fileIsFormula = spec.fileNameFormula.value_or(false);
    const bool sheetIsFormula = spec.sheetNameFormula.value_or(false);

    // What the sheets' cells are made from when the workbook is encoded: this table as it stands now.
    auto source = std::make_shared<WorkbookExportRows>();
    source->table = table.rows.sharingCopy();
    source->keepUnmapped = keepUnmapped;
    source->header = selection.headers;
    for (const SelectedColumn &c : selection.columns) {
        source->positions.push_back(c.position);
        source->columns.push_back(*c.column);
    }
    const qsizetype selected = qsizetype(selection.columns.size());

    // The parts of sheets this export wrote, in the order first written.
    std::vector<std::pair<ExportWorkbook *, std::size_t>> written;

    QString lastFile, lastSheet;
    ExportWorkbook *book = nullptr;
    ExportSheet *sheet = nullptr;
    SheetPart *part = nullptr;

    // The names, on this thread (a name formula may carry state from row to row): every row gets
    // its place. The cells are made only when the workbook is encoded.
    const qsizetype rowCount = qsizetype(table.rows.rowCount());
    const bool extras = keepUnmapped && table.rows.hasExtraCells();
    // The style of an unmapped workbook date or time enters its workbook's style table as the rows
    // meet it, before this export's column styles. Such cells are in workbook columns and in CSV
    // ones that hold cells of the other kind.
    std::vector<std::size_t> dated;
    for (std::size_t k = 0; extras && k < table.rows.extraColumnCount(); ++k)
        if (table.rows.extraColumnKind(k) == 1 || table.rows.extraColumnShowsMore(k))
            dated.push_back(k);
    for (qsizetype r = 0; r < rowCount; ++r) {
        const TableRow row = table.rows.row(std::size_t(r));
        const QString file = namer.name(spec.fileName, fileIsFormula, row);
        const QString sheetName = namer.name(spec.sheetName, sheetIsFormula, row);
        if (!book || file != lastFile || sheetName != lastSheet) {
            book = workbooks.book(file);
            if (!book)
                book = &workbooks.add(file);
            std::vector<ExportSheet> &sheets = book->sheets;
            const auto named = book->sheetNames.constFind(sheetName);
            std::size_t sheetIndex = 0;
            if (named != book->sheetNames.constEnd()) {
                while (sheetIndex < sheets.size() && sheets[sheetIndex].name != *named)
                    ++sheetIndex;
            } else {
                sheetIndex = sheets.size();
            }
            if (sheetIndex == sheets.size()) {
                // A name the workbook format refuses, or one that differs from an existing sheet's in
                // letter case only, gets a valid name of its own rather than losing its rows. No valid
                // name can be the initial sheet's, which the workbook's model carries first.
                const QString actual = firstFreeName(
                    validSheetName(sheetName), QString(),
                    [&sheets](const QString &n) {
                        for (const ExportSheet &s : sheets)
                            if (s.name.compare(n, Qt::CaseInsensitive) == 0)
                                return true;
                        return false;
                    },
                    31);
                ExportSheet added;
                added.name = actual;
                sheets.push_back(std::move(added));
                book->sheetNames.insert(sheetName, actual);
            }
            lastFile = file;
            lastSheet = sheetName;
            sheet = &sheets[sheetIndex];
            const auto at = std::find(written.begin(), written.end(), std::pair(book, sheetIndex));
            if (at == written.end()) {
                SheetPart fresh;
                fresh.rows = source;
                fresh.header = sheet->rows == 0;
                sheet->parts.push_back(std::move(fresh));
                sheet->rows += sheet->parts.back().header ? 1 : 0;
                sheet->width = std::max(sheet->width, sheet->parts.back().header ? selection.headers.size() : 0);
                written.emplace_back(book, sheetIndex);
            }
            part = &sheet->parts.back();
            book->modelCurrent = false;
        }

        if (qsizetype(sheet->rows) >= workbooks.sheetRowLimit()) {
            // Cutting the rows off would write a shorter file as if it were whole.
            book->failed = true;
            const QString limit = QLocale(QLocale::English).toString(workbooks.sheetRowLimit());
            throw ExportError(QStringLiteral("The sheet \"%1\" of %2 would get more than %3 rows (its header "
                                             "included), the most a sheet holds. Write this output as CSV or JSON, "
                                             "or give it a sheet name formula that splits its rows among sheets.")
                                  .arg(sheet->name, book->outputName, limit));
        }
        part->addRow(std::uint32_t(r));
        ++sheet->rows;
        const std::size_t extraCount = extras ? table.rows.extraCellCount(std::size_t(r)) : 0;
        sheet->width = std::max(sheet->width, selected + qsizetype(extraCount));
        for (const std::size_t k : dated) {
            if (k >= extraCount)
                break;
            const ExtraCell extra = table.rows.extraCell(std::size_t(r), k);
            const QString *code = extraCellNumberFormat(extra);
            if (!code || !std::none_of(part->extraStyles.begin(), part->extraStyles.end(),
                                       [code](const auto &known) { return known.first == code; }))
                continue;
            const std::optional<Cell> cell = extraCellToExcelCell(extra);
            if (cell && cell->kind == CellKind::DateSerial)
                part->extraStyles.emplace_back(code, book->styleFor(*code));
        }
    }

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
            styles[w].emplace_back(k, written[w].first->styleFor(code));
    for (std::size_t w = 0; w < written.size(); ++w) {
        for (SheetPart &p : written[w].first->sheets[written[w].second].parts) {
            for (const auto &[k, style] : styles[w]) {
                if (p.placeStyles.size() <= k)
                    p.placeStyles.resize(k + 1, SheetPart::kKeep);
                p.placeStyles[k] = style;
            }
        }
    }
    if (codeFailure) {
        for (const auto &w : written)
            w.first->failed = true;
        throw *codeFailure;
    }
}

} // namespace qv::export_writer_internal
