#pragma once

#include "core/model/column_definition.h"
#include "core/model/column_type.h"
#include "tables/xlsx/workbook.h"

#include <QList>
#include <QString>

#include <optional>

namespace qv {

class CsvSource;
class XlsxSource;

// Column proposals judged from the first data rows. CSV: `number` when every sampled text reads as
// a decimal number, otherwise `text`. XLSX: the most frequent cell type and number format of the
// sample (none at all when the sheet has no data rows), a date column getting the date template and
// locale of its format.
QList<ColumnDefinition> inferCsvColumns(const CsvSource &source);
QList<ColumnDefinition> inferXlsxColumns(const XlsxSource &source);

struct CellTypeAndFormat {
    std::optional<ColumnType> type; // none for an absent cell or one without a value
    QString formatCode;
};

// The column type a workbook cell suggests and the number format code it carries (empty for text
// cells and for cells in the default style).
CellTypeAndFormat excelCellTypeAndFormat(const Cell *cell, const Workbook &workbook);

} // namespace qv
