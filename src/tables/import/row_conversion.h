#pragma once

#include "core/formula/formula_result.h"
#include "core/table/table_column.h"
#include "core/table/table_row.h"
#include "core/model/column_definition.h"
#include "core/model/invalid_op.h"
#include "core/model/pipeline_input.h"
#include "core/model/runtime_record.h"
#include "tables/xlsx/workbook.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QThreadPool;

namespace qv {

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

// The run table of a workbook source (see InputSource::toTableRows), made straight from its
// compact cells (tables/xlsx/xlsx_row_conversion.cpp; CSV sources have their own in
// tables/csv/csv_row_conversion.h).
RunTable mapXlsxRows(const XlsxSource &source, const PipelineInput &input, RuntimeRecord &record);

// A workbook cell's raw value as a formula value, as extra cells carry it: numbers, texts and
// booleans as they are, dates and date-times as local date-times, times of day as their serials;
// with how the workbook showed the number.
std::pair<FormulaValue, ExtraShown> workbookExtraValue(const Cell &cell, const Workbook &workbook);

// A workbook cell's plain value as the run reads it, its number format left out: numbers, texts and
// booleans as they are, dates as local date-times, times of day as duration texts.
FormulaValue workbookCellValue(const Cell &cell, const Workbook &workbook);

// What the conversions of every kind of source share.

// A column's mapping, looked up once per conversion.
struct ResolvedColumn {
    const ColumnDefinition *column = nullptr;
    int fileIndex = -1; // -1: the column takes no file value
    std::optional<InvalidOp> invalidOp;
};

// The input's columns in order, each with its mapping in the record.
std::vector<ResolvedColumn> resolveColumns(const PipelineInput &input, const RuntimeRecord &record);

// By file position: whether a column takes its value from there.
std::vector<bool> usedPositions(const std::vector<ResolvedColumn> &columns);
inline bool isUsed(const std::vector<bool> &used, qsizetype position)
{
    return size_t(position) < used.size() && used[size_t(position)];
}

// Rows to convert: all of them, or the record's limit when it is smaller.
qsizetype rowLimit(const RuntimeRecord &record, qsizetype total);

// The value of a cell that has none: the empty text.
const FormulaValue &emptyTextValue();

// A date text read with a format (the default template when empty) in a locale (none when empty).
std::optional<qint64> readDateText(QStringView text, const QString &format, const QString &locale);

// The storage of a column of this type: texts, reals or date-times.
TableColumn::Storage storageOf(ColumnType type);

// The pool that conversions and the reads behind them (a file's stretches, a workbook's sheet scans)
// run on, apart from the global pool: the window's painting hands pieces of its images to the global
// pool and waits for them, so work that took every thread there would hold the window still. It is
// the tables' pool (tableWorkPool), which the text pool's index is built on too.
QThreadPool &conversionPool();

// Runs body(k) for every k below count side by side, on the conversions' pool. When a
// body throws, the others still run, and the first exception is thrown again once all are done.
void forEachSideBySide(std::size_t count, const std::function<void(std::size_t)> &body);

// How the conversion of one range of rows ended, as far as the whole conversion reads it.
struct RangeEnd {
    qsizetype failedRow = -1; // the first row whose failed value stops the conversion
    QString message;
    qsizetype firstKept = -1;
    qsizetype firstKeptLength = 0; // its number of values; 0 where no row is longer than the header
};

// The first kept row and the first failure of ranges converted side by side, in row order.
template <typename Outcome>
RangeEnd firstRangeEnd(const std::vector<Outcome> &outcomes)
{
    RangeEnd first;
    for (const RangeEnd &o : outcomes) {
        if (first.firstKept < 0 && o.firstKept >= 0) {
            first.firstKept = o.firstKept;
            first.firstKeptLength = o.firstKeptLength;
        }
        if (first.failedRow < 0 && o.failedRow >= 0) {
            first.failedRow = o.failedRow;
            first.message = o.message;
        }
    }
    return first;
}

// Ends a conversion: when the input keeps unmapped columns and a row was kept before the first
// failure, that row names them in `record` (the headers of the positions no column takes); a value
// of it past the last header has no column to go to and throws. Then the first failure throws.
void endConversion(const RangeEnd &first, const QStringList &headers, const std::vector<bool> &used, bool keepUnmapped,
                   RuntimeRecord &record);

// Lowers the row at which ranges converted side by side stop to `row`, unless one stopped earlier.
inline void lowerStopRow(std::atomic<qsizetype> &stop, qsizetype row)
{
    qsizetype seen = stop.load(std::memory_order_relaxed);
    while (row < seen && !stop.compare_exchange_weak(seen, row, std::memory_order_relaxed)) { }
}

} // namespace qv
