#pragma once

#include "core/model/column_definition.h"
#include "core/table/run_table.h"
#include "tables/xlsx/workbook.h"
#include "tables/xlsx/xlsx_writer.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <limits>
#include <memory>
#include <vector>

namespace qv {

// What one export puts into workbooks: the table as it stood when the export ran (a copy that
// shares its columns, so it costs no cells), the exported columns and the header row. The cells are
// made from it as the workbook is encoded, row by row, never held as a whole.
struct WorkbookExportRows {
    RunTable table;
    std::vector<qsizetype> positions; // each exported column's place in the table, -1 for none
    std::vector<ColumnDefinition> columns;
    QStringList header; // the exported column names, then the kept unmapped ones
    bool keepUnmapped = false;

    // The style of each number format an unmapped workbook date or time is shown with in one
    // workbook (the formats extraCellNumberFormat gives, by address).
    using ExtraStyles = std::vector<std::pair<const QString *, std::uint32_t>>;
    // The cells of table row `row` as the sheet holds them, into `cells`.
    void cellsOf(std::size_t row, const ExtraStyles &extraStyles, std::vector<Cell> &cells) const;
};

// The rows one export added to one sheet, below those of the exports before it.
struct SheetPart {
    // The style that a column of this export or of a later one onto the sheet gives every cell of
    // this part at a place; kKeep keeps the cell's own.
    static constexpr std::uint32_t kKeep = std::numeric_limits<std::uint32_t>::max();

    std::shared_ptr<const WorkbookExportRows> rows;
    bool header = false; // the part starts with the header row
    // The table rows, in sheet order, as runs of consecutive ones: the run k holds from the table
    // row `first` on, and starts at the part's row `at` (the header not counted).
    struct Run {
        std::uint32_t first = 0;
        std::uint32_t at = 0;
    };
    std::vector<Run> runs;
    std::size_t tableRows = 0;
    std::vector<std::uint32_t> placeStyles;
    WorkbookExportRows::ExtraStyles extraStyles;

    std::size_t size() const { return tableRows + (header ? 1 : 0); }
    void addRow(std::uint32_t row);
};

// A sheet of an export workbook: its parts in order.
struct ExportSheet {
    QString name;
    std::vector<SheetPart> parts;
    std::size_t rows = 0;  // rows of all parts
    qsizetype width = 0;   // cells of the widest row
};

// A workbook that the exports of a run fill, with the names its sheets were asked for.
struct ExportWorkbook {
    QString fileName;   // the name the exports gave, the map's key
    QString outputName; // the safe file name, unique within the run, ending in ".xlsx"
    std::vector<ExportSheet> sheets;
    std::vector<CellStyle> styles{CellStyle{}}; // the style table the cells refer to; 0 is General
    // Sheet name as asked for -> the valid, unique name the sheet carries.
    QHash<QString, QString> sheetNames;
    // The workbook's cells as a model, with the initial sheet first: built from the sheets when the
    // map is asked for it by find() or entries(), for reading cells one by one. Encoding a workbook
    // needs no model (encodeExportWorkbook).
    Workbook workbook;
    bool modelCurrent = false;
    // An export could not finish this workbook (its rows would pass a sheet's limit, a column's code
    // cannot be written): it is never turned into an output, so no shorter file passes for a whole one.
    bool failed = false;

    // The style showing this number format, added when no style has it yet.
    std::uint32_t styleFor(const QString &numberFormat);
};

// The workbook's XLSX encoding, made from its tables' rows in pieces on the thread pool. Throws
// ExportError as encodeWorkbookBytes does.
QByteArray encodeExportWorkbook(const ExportWorkbook &book);
// The same as the consecutive pieces of the file (see encodeSheetsParts).
std::vector<QByteArray> encodeExportWorkbookParts(const ExportWorkbook &book);

// What the exports of one run share: the workbooks by file name, in the order they were made, and
// the output file names already given (so a later one never overwrites an earlier one, whatever the
// letter case). Owned by the run engine for the length of one run.
class WorkbookMap {
public:
    // `sheetRowLimit`: the most rows one sheet may hold, its header included.
    explicit WorkbookMap(qsizetype sheetRowLimit = kMaxSheetRows) : m_sheetRowLimit(sheetRowLimit) { }
    qsizetype sheetRowLimit() const { return m_sheetRowLimit; }

    // The workbook and its model; null when there is none of that name.
    ExportWorkbook *find(const QString &fileName);
    // Every workbook with its model.
    const std::vector<std::unique_ptr<ExportWorkbook>> &entries();
    // The workbook without building its model; null when there is none of that name.
    ExportWorkbook *book(const QString &fileName) const { return m_byName.value(fileName, nullptr); }
    const std::vector<std::unique_ptr<ExportWorkbook>> &books() const { return m_entries; }
    // A new workbook under `fileName`, without sheets.
    ExportWorkbook &add(const QString &fileName);
    bool isEmpty() const { return m_entries.empty(); }

    // The output file name for `name` + "." + `format`, made safe and unique within the run.
    QString claimOutputName(const QString &name, const QString &format);

private:
    qsizetype m_sheetRowLimit;
    std::vector<std::unique_ptr<ExportWorkbook>> m_entries;
    QHash<QString, ExportWorkbook *> m_byName;
    QSet<QString> m_usedOutputNames; // case-folded
};

} // namespace qv
