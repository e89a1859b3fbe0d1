#pragma once

#include "tables/xlsx/workbook.h"

#include <QByteArray>
#include <QString>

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

// Removes the first sheet of that name; false when there is none.
bool deleteSheet(Workbook &workbook, const QString &name);

// "A1"-style reference of a zero-based cell position.
QString cellReference(qsizetype row, qsizetype column);

} // namespace qv
