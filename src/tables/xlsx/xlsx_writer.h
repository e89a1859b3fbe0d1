#pragma once

#include "tables/xlsx/workbook.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace qv {

// The name of a new workbook's initial sheet. It is not a valid worksheet name, so no export can
// ask for it, and it is never encoded.
inline const QString kDeletedSheetName = QStringLiteral("__[qv_deleted]__");

// Spreadsheet limits that the encoder refuses to pass, failing with a message instead.
inline constexpr qsizetype kMaxSheetRows = 1048576;
inline constexpr qsizetype kMaxSheetColumns = 16384;
inline constexpr qsizetype kMaxCellTextLength = 32767;
inline constexpr qsizetype kMaxNumberFormatLength = 255;

// The workbook's XLSX encoding. Sheets in order, every cell in the number format of its style; a
// number cell that is not finite is written as text. The initial sheet is left out. Throws
// ExportError with a message for the user when a limit is passed or the encoding fails.
QByteArray encodeWorkbookBytes(const Workbook &workbook);

// A sheet as the encoder reads it: row by row, from several threads at once, so that a sheet whose
// cells are made from another store is encoded without a whole copy of them as Cells.
class SheetRows {
public:
    // The cells of one held row, side by side from column 0 unless `columns` gives the column of each.
    struct Row {
        const Cell *cells = nullptr;
        std::size_t count = 0;
        const std::uint32_t *columns = nullptr;
        qsizetype number = 0; // the row's place in the sheet, from 0
    };

    virtual ~SheetRows() = default;
    virtual QString name() const = 0;
    // The rows the encoder visits, in rising row order.
    virtual std::size_t heldRows() const = 0;
    // One past the last row and one past the last column held.
    virtual qsizetype rowCount() const = 0;
    virtual qsizetype width() const = 0;
    // About how many cells held row `i` has, for cutting the sheet into pieces.
    virtual std::size_t cellsIn(std::size_t i) const = 0;
    // Held row `i`; its cells may be made into `scratch`, which the caller owns and reuses. May throw
    // ExportError.
    virtual Row row(std::size_t i, std::vector<Cell> &scratch) const = 0;
};

// The XLSX encoding of these sheets, in order, whose cells' styles index `styles` (style 0 is
// General); as encodeWorkbookBytes, of which it is the body.
QByteArray encodeSheetsBytes(const std::vector<const SheetRows *> &sheets, const std::vector<CellStyle> &styles,
                             bool date1904);
// The same as the consecutive pieces of the file, for writing it without joining them first.
std::vector<QByteArray> encodeSheetsParts(const std::vector<const SheetRows *> &sheets,
                                          const std::vector<CellStyle> &styles, bool date1904);

// Removes the first sheet of that name; false when there is none.
bool deleteSheet(Workbook &workbook, const QString &name);

// "A1"-style reference of a zero-based cell position.
QString cellReference(qsizetype row, qsizetype column);

} // namespace qv
