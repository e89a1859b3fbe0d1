/*
 * Keeps the workbooks that a run's exports fill and turns them into XLSX bytes or a cell model.
 * Sheets hold no cells, only parts that refer to a table and runs of its rows; ExportSheetRows
 * finds the part behind a sheet row and makes its cells, for the encoder and for buildModel alike.
 * The model is built on demand: find() and entries() rebuild it while modelCurrent is false,
 * whereas book() and books() leave it as it is. Code that changes a workbook's sheets or styles
 * must therefore clear that flag.
 */
#include "tables/export/export_workbook_map.h"

#include "tables/export/export_cell_format.h"
#include "tables/export/export_names.h"
#include "tables/xlsx/xlsx_writer.h"

#include <algorithm>

namespace qv {

namespace {

// A sheet of an export workbook as the encoder reads it: each row's cells made from its part's
// table when asked for, with the part's column styles over them.
class ExportSheetRows final : public SheetRows {
public:
    // Keeps a reference and computes the starts once, so the sheet must outlive this object and
    // its parts must not change meanwhile. Parts of 3 and 2 rows start at 0 and 3.
    explicit ExportSheetRows(const ExportSheet &sheet) : m_sheet(sheet)
    {
        std::size_t at = 0;
        for (const SheetPart &part : sheet.parts) {
            m_starts.push_back(at);
            at += part.size();
        }
    }

    QString name() const override { return m_sheet.name; }
    std::size_t heldRows() const override { return m_sheet.rows; }
    qsizetype rowCount() const override { return qsizetype(m_sheet.rows); }
    qsizetype width() const override { return m_sheet.width; }
    std::size_t cellsIn(std::size_t) const override { return std::size_t(m_sheet.width); }

    Row row(std::size_t i, std::vector<Cell> &cells) const override
    {
        // The part is the last one starting at or before `i`. A part without rows shares its start
        // with the next one and is passed over in its favour.
        const std::size_t p = std::size_t(std::upper_bound(m_starts.begin(), m_starts.end(), i) - m_starts.begin()) - 1;
        const SheetPart &part = m_sheet.parts[p];
        std::size_t local = i - m_starts[p];
        if (part.header && local == 0) {
            cells.clear();
            for (const QString &h : part.rows->header)
                cells.push_back(Cell::makeText(h));
        } else {
            local -= part.header ? 1 : 0;
            // The same search among the runs, which works because addRow starts the first run at
            // 0. With runs {5, 0} and {9, 2}, local row 3 is table row 9 + (3 - 2) = 10.
            const auto run = std::upper_bound(part.runs.begin(), part.runs.end(), local,
                                              [](std::size_t at, const SheetPart::Run &r) { return at < r.at; }) - 1;
            part.rows->cellsOf(std::size_t(run->first) + (local - run->at), part.extraStyles, cells);
        }
        // Place styles cover the header row too, and may be more or fewer than the row's cells.
        const std::size_t styled = std::min(cells.size(), part.placeStyles.size());
        for (std::size_t k = 0; k < styled; ++k)
            if (part.placeStyles[k] != SheetPart::kKeep)
                cells[k].style = part.placeStyles[k];
        // The row points into the caller's vector, so it holds only until that vector changes.
        return Row{cells.data(), cells.size(), nullptr, qsizetype(i)};
    }

private:
    const ExportSheet &m_sheet;
    std::vector<std::size_t> m_starts; // the first row of each part
};

void buildModel(ExportWorkbook &book)
{
    Workbook &model = book.workbook;
    model = Workbook();
    model.styles = book.styles;
    // The initial sheet shifts the others: sheet k of the book is sheet k + 1 of the model.
    Sheet initial;
    initial.name = kDeletedSheetName;
    model.sheets.push_back(std::move(initial));
    for (const ExportSheet &sheet : book.sheets) {
        const ExportSheetRows rows(sheet);
        Sheet held;
        held.name = sheet.name;
        held.rows.resize(sheet.rows);
        for (std::size_t i = 0; i < sheet.rows; ++i)
            rows.row(i, held.rows[i]);
        model.sheets.push_back(std::move(held));
    }
    book.modelCurrent = true;
}

} // namespace

void WorkbookExportRows::cellsOf(std::size_t row, const ExtraStyles &extraStyles, std::vector<Cell> &cells) const
{
    cells.clear();
    // A column without a place in the table still gives a cell, made from an empty value, so the
    // columns after it stay under their headers.
    for (std::size_t k = 0; k < columns.size(); ++k)
        cells.push_back(valueToExcelCell(columns[k], positions[k] >= 0 ? table.cell(row, std::size_t(positions[k]))
                                                                       : FormulaValue()));
    const std::size_t extras = keepUnmapped ? table.extraCellCount(row) : 0;
    for (std::size_t k = 0; k < extras; ++k) {
        const ExtraCell extra = table.extraCell(row, k);
        std::optional<Cell> cell = extraCellToExcelCell(extra);
        if (!cell) {
            // A blank cell holds the place, for the same reason.
            cells.emplace_back();
            continue;
        }
        if (const QString *code = extraCellNumberFormat(extra); code && cell->kind == CellKind::DateSerial)
            for (const auto &[format, style] : extraStyles)
                if (format == code)
                    cell->style = style;
        cells.push_back(std::move(*cell));
    }
}

// Extends the last run when `row` directly follows it, else opens a new one. Rows 5, 6, 9 give {5,
// 0} and {9, 2}: the third row would have had to be 5 + (2 - 0) = 7 to continue.
void SheetPart::addRow(std::uint32_t row)
{
    if (runs.empty() || std::size_t(runs.back().first) + (tableRows - runs.back().at) != row)
        runs.push_back(Run{row, std::uint32_t(tableRows)});
    ++tableRows;
}

std::uint32_t ExportWorkbook::styleFor(const QString &numberFormat)
{
    for (std::uint32_t i = 0; i < styles.size(); ++i)
        if (styles[i].numberFormat == numberFormat)
            return i;
    styles.push_back(CellStyle{numberFormat});
    // The model has its own copy of the styles, which now lacks this one. Indexes given earlier
    // stay valid, since styles are only appended here.
    modelCurrent = false;
    return std::uint32_t(styles.size() - 1);
}

namespace {

// Calls `encode` with the workbook's sheets as rows to encode.
template <class Encode>
auto encodeSheetsOf(const ExportWorkbook &book, Encode encode)
{
    std::vector<ExportSheetRows> rows;
    rows.reserve(book.sheets.size());
    for (const ExportSheet &sheet : book.sheets)
        rows.emplace_back(sheet);
    // Pointers are taken once `rows` is complete, and stay good only until this function returns,
    // so `encode` must be done with them by then.
    std::vector<const SheetRows *> sheets;
    for (const ExportSheetRows &r : rows)
        sheets.push_back(&r);
    return encode(sheets, book.styles, false);
}

} // namespace

QByteArray encodeExportWorkbook(const ExportWorkbook &book)
{
    return encodeSheetsOf(book, encodeSheetsBytes);
}

std::vector<QByteArray> encodeExportWorkbookParts(const ExportWorkbook &book)
{
    return encodeSheetsOf(book, encodeSheetsParts);
}

ExportWorkbook *WorkbookMap::find(const QString &fileName)
{
    ExportWorkbook *found = book(fileName);
    if (found && !found->modelCurrent)
        buildModel(*found);
    return found;
}

const std::vector<std::unique_ptr<ExportWorkbook>> &WorkbookMap::entries()
{
    for (const std::unique_ptr<ExportWorkbook> &entry : m_entries)
        if (!entry->modelCurrent)
            buildModel(*entry);
    return m_entries;
}

ExportWorkbook &WorkbookMap::add(const QString &fileName)
{
    auto entry = std::make_unique<ExportWorkbook>();
    entry->fileName = fileName;
    entry->outputName = claimOutputName(fileName, QStringLiteral("xlsx"));
    ExportWorkbook &added = *entry;
    // The map's plain pointer stays valid as m_entries grows, because the vector moves the owning
    // pointers and not the workbooks. It is taken before the move leaves `entry` null.
    m_byName.insert(fileName, entry.get());
    m_entries.push_back(std::move(entry));
    return added;
}

QString WorkbookMap::claimOutputName(const QString &name, const QString &format)
{
    // A name made from a row's values may be of any length; the file system takes 255 bytes.
    const QString name2 = firstFreeFileName(safeFileName(name), QStringLiteral(".") + format, [this](const QString &n) {
        return m_usedOutputNames.contains(n.toCaseFolded());
    });
    // Recorded with its extension and case-folded: after "report.xlsx", the name "Report" gets
    // "Report (2).xlsx", while "report.csv" is still free.
    m_usedOutputNames.insert(name2.toCaseFolded());
    return name2;
}

} // namespace qv
