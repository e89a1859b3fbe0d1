#pragma once

#include "core/datetime/serial_date.h"
#include "core/formula/formula_result.h"
#include "core/table/formula_value.h"
#include "core/table/table_row.h"
#include "core/model/column_definition.h"
#include "core/model/export_column_config.h"
#include "tables/xlsx/workbook.h"

#include <QString>

#include <optional>

namespace qv {

// How one exported cell is written, per output format and column type.

// The date template and locale that a date column is written with in CSV and XLSX: the column's
// own where the configuration's is absent or "", the default template where both are "".
QString exportDateTemplate(const ColumnDefinition &column, const ExportColumnConfig &config);
QString exportDateLocale(const ColumnDefinition &column, const ExportColumnConfig &config);
// The number code of a number column's XLSX cells: the configuration's when present, else the
// column's; "General" for "".
QString exportNumberCode(const ColumnDefinition &column, const ExportColumnConfig &config);

// A CSV field. A number without a configured code (none or "") keeps every digit a spreadsheet
// holds (fullNumberText); a configured code, "General" among them, renders it. Fails only when a
// number value cannot be rendered with the configured code (a date code applied to a number that is
// no serial); a number read from text that cannot render gives "".
Result<QString> formatCellForCsv(const ColumnDefinition &column, const ExportColumnConfig &config,
                                 const FormulaValue &value);
// A JSON value: a text, a number or the empty value (null). A number column keeps numbers as they are
// and gives null for anything else.
FormulaValue formatCellForJson(const ColumnDefinition &column, const ExportColumnConfig &config,
                               const FormulaValue &value);
// A workbook cell without style; the writer styles whole columns afterwards. Numbers that are not
// finite become text cells, since a workbook cannot hold them.
Cell valueToExcelCell(const ColumnDefinition &column, const FormulaValue &value);

// Spreadsheet serial of wall-clock fields: the day's serial (serialDayOf: days since 1899-12-30,
// negative before it, 1900-01-01 to 1900-02-28 being 1 to 59), plus the time of day as a fraction.
// Computed here rather than by the XLSX library so a date reads back exactly as written.
double dateTimeToSerial(const CivilDateTime &fields);

// The cells of unmapped file columns. A CSV field goes to a workbook as a number only when that
// number written back is the very text read; a workbook cell keeps its kind.
std::optional<Cell> extraCellToExcelCell(const ExtraCell &extra);
// The number format of the date, date-time or time-of-day cell extraCellToExcelCell makes of a
// workbook cell; null for any other cell.
const QString *extraCellNumberFormat(const ExtraCell &extra);
FormulaValue extraCellToPlainValue(const ExtraCell &extra);
// The plain value of a workbook value carried by an unmapped column: "" for none, the local
// date-time text for a date-time, the value itself for texts, booleans and numbers.
FormulaValue excelCellToPlainValue(const FormulaValue &cellValue);

} // namespace qv
