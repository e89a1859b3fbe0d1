#pragma once

#include "core/formula/formula_result.h"
#include "core/formula/table_row.h"
#include "core/model/column_definition.h"
#include "core/model/pipeline_input.h"
#include "core/model/runtime_record.h"
#include "tables/xlsx/workbook.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace qv {

class CsvSource;
class XlsxSource;

// A date template and the locale it reads in, each possibly empty.
struct DateTemplateAndLocale {
    QString dateTemplate;
    QString locale;
    bool operator==(const DateTemplateAndLocale &) const = default;
};

// Date formats detected for the text cells of workbook date columns without a format, by position.
// Lives for one conversion only: a detected format is never written into the pipeline.
using DetectedDateFormats = std::vector<std::optional<DateTemplateAndLocale>>;

// One CSV field converted for a column: none gives the empty text; a date column reads the text
// with its format (the default template when it has none); a number column reads a decimal number.
// Fails with the "#ERROR: ..." message of the field.
FormulaResult csvValueToColumnValue(std::optional<QStringView> value, const ColumnDefinition &column);

// One workbook cell converted for a column. `position` is the cell's column among the source's
// headers; `detected` remembers detected date formats across the cells of one conversion.
FormulaResult excelCellToColumnValue(const XlsxSource &source, qsizetype position, const Cell *cell,
                                     const ColumnDefinition &column, DetectedDateFormats *detected = nullptr);

// The date format of a workbook column: that of the first sampled cell whose number format is
// neither empty nor "General".
DateTemplateAndLocale detectSheetColumnDateFormat(const XlsxSource &source, qsizetype position);

// The date template of a date format code and the locale of its language part ("[$-409]" gives
// "en-US"); the locale is empty when the code has none or an unknown one.
DateTemplateAndLocale dateTemplateOfFormatCode(const QString &code);

// The run table of a source (see InputSource::toTableRows).
std::vector<TableRow> mapCsvRows(const CsvSource &source, const PipelineInput &input, RuntimeRecord &record);
std::vector<TableRow> mapXlsxRows(const XlsxSource &source, const PipelineInput &input, RuntimeRecord &record);

// A workbook cell's raw value as a formula value, as extra cells carry it: numbers, texts and
// booleans as they are, dates as local date-times, times of day as duration texts.
FormulaValue workbookCellValue(const Cell &cell, const Workbook &workbook);

} // namespace qv
