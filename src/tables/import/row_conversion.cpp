/*
 * Converts workbook cells to formula values by the type of the column they go to, and supplies the
 * steps around that: resolving column mappings, limiting rows, running work in parallel and ending
 * a conversion. A cell first becomes a value with a rendering kind in cellValueAndKind, which the
 * raw-value functions build on too; the column's type then decides whether that value is rendered
 * as text, read as a number or read as a date. A cell that does not convert comes back as a
 * failure result, while endConversion throws the first failure of the whole conversion as an
 * ImportError.
 */
#include "tables/import/row_conversion.h"

#include "core/datetime/civil_time.h"
#include "core/datetime/date_parse.h"
#include "core/datetime/date_template.h"
#include "core/format/format_code.h"
#include "core/format/format_renderer.h"
#include "core/formula/formula_format_value.h"
#include "core/table/table_work_pool.h"
#include "tables/import/import_error.h"
#include "tables/import/input_source.h"
#include "tables/xlsx/xlsx_cell_value.h"
#include "tables/xlsx/xlsx_number_format.h"
#include "tables/xlsx/xlsx_source.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <exception>
#include <mutex>
#include <cmath>
#include <numeric>
#include <optional>

namespace qv {

const FormulaValue &emptyTextValue()
{
    static const FormulaValue v = FormulaValue::text(QString());
    return v;
}

std::optional<qint64> readDateText(QStringView text, const QString &format, const QString &locale)
{
    // The reader only looks at the text during the call: no copy of it is needed.
    const QString view = QString::fromRawData(text.data(), text.size());
    return parseDateWithFormat(format.isEmpty() ? kDefaultDateTemplate : format, view,
                               locale.isEmpty() ? std::nullopt : std::optional<QString>(locale));
}

std::vector<ResolvedColumn> resolveColumns(const PipelineInput &input, const RuntimeRecord &record)
{
    std::vector<ResolvedColumn> out;
    out.reserve(size_t(input.columns.size()));
    for (const ColumnDefinition &c : input.columns) {
        ResolvedColumn r;
        // Points into input.columns, so the input must outlive the resolved columns and its column
        // list must not change meanwhile.
        r.column = &c;
        if (const ColumnMapping *m = record.mapColumnConfig.find(c.id)) {
            if (m->enable && m->fileIndex >= 0)
                r.fileIndex = m->fileIndex;
            // Taken over even from a disabled mapping, whose fileIndex stays -1.
            r.invalidOp = m->invalidOp;
        }
        out.push_back(r);
    }
    return out;
}

// The result reaches only to the highest position taken: file indexes 4 and 1 give five entries
// with 1 and 4 set. Positions past its end count as unused, which isUsed checks.
std::vector<bool> usedPositions(const std::vector<ResolvedColumn> &columns)
{
    std::vector<bool> used;
    for (const ResolvedColumn &rc : columns) {
        if (rc.fileIndex < 0)
            continue;
        if (size_t(rc.fileIndex) >= used.size())
            used.resize(size_t(rc.fileIndex) + 1, false);
        used[size_t(rc.fileIndex)] = true;
    }
    return used;
}

qsizetype rowLimit(const RuntimeRecord &record, qsizetype total)
{
    return record.limit ? qsizetype(std::min<std::int64_t>(*record.limit, total)) : total;
}

namespace {

enum class RenderKind { number, date, sharedString };

QString kindName(const FormulaValue &v)
{
    switch (v.kind()) {
    case FormulaValue::Kind::text: return QStringLiteral("String");
    case FormulaValue::Kind::integer: return QStringLiteral("int");
    case FormulaValue::Kind::real: return QStringLiteral("double");
    case FormulaValue::Kind::boolean: return QStringLiteral("bool");
    case FormulaValue::Kind::dateTime: return QStringLiteral("DateTime");
    default: return QStringLiteral("Null");
    }
}

QString valueText(const FormulaValue &v)
{
    return v.isText() ? v.asText() : plainText(v);
}

// Renders a cell value with its number format code through the format-code engine.
QString renderWithCode(const FormulaValue &value, const QString &code, RenderKind kind)
{
    // The cell type tells the engine how to treat the value. If rendering fails, the cell still
    // shows its plain text instead of an error.
    const CellType cellType = kind == RenderKind::number ? CellType::number
        : kind == RenderKind::date                       ? CellType::date
                                                         : CellType::sharedString;
    const FormatResult r = formatWithFormatCode(formatValueOf(value), code, cellType);
    return r.ok() ? r.text : valueText(value);
}

qint64 civilMicros(const CivilDateTime &c)
{
    return civilToMicros(c, false).value_or(0);
}

// A cell's value and the kind it renders as; a cell with no value gives the empty value.
std::pair<FormulaValue, RenderKind> cellValueAndKind(const Cell &cell, const Workbook &wb)
{
    switch (xlsxValueKind(cell, wb)) {
    case XlsxValueKind::dateTime:
        return {FormulaValue::dateTime(civilMicros(serialToCivil(cell.number, wb.date1904))), RenderKind::date};
    case XlsxValueKind::date: {
        CivilDateTime c = serialToCivil(cell.number, wb.date1904);
        // A date-only format hides the time, so the serial's fraction is dropped: 45000.75 becomes
        // midnight of day 45000, where the dateTime case above keeps 18:00.
        c.hour = c.minute = c.second = c.microsecond = 0;
        return {FormulaValue::dateTime(civilMicros(c)), RenderKind::date};
    }
    case XlsxValueKind::timeOfDay:
        // Being a text, a time of day goes through the date parser in a date column;
        // workbookExtraValue bypasses this case to keep the serial.
        return {FormulaValue::text(serialDurationText(cell.number)), RenderKind::sharedString};
    case XlsxValueKind::boolean: return {FormulaValue::boolean(cell.number != 0), RenderKind::sharedString};
    case XlsxValueKind::text: return {FormulaValue::text(cell.text), RenderKind::sharedString};
    case XlsxValueKind::floating: return {FormulaValue::real(cell.number), RenderKind::number};
    case XlsxValueKind::integer: return {FormulaValue::integer(std::int64_t(cell.number)), RenderKind::number};
    }
    return {FormulaValue(), RenderKind::sharedString};
}

} // namespace

FormulaResult excelCellToColumnValue(const XlsxSource &source, qsizetype position, const Cell *cell,
                                     const ColumnDefinition &column, DetectedDateFormats *detected)
{
    // A missing or empty cell is no failure in any column type, number and date columns included.
    if (!cell || !cell->hasValue())
        return emptyTextValue();
    const Workbook &wb = *source.workbook();
    const auto [value, kind] = cellValueAndKind(*cell, wb);
    switch (column.type) {
    case ColumnType::text: {
        QString code = cell->style == 0 ? QString() : wb.numberFormatOf(*cell);
        if (code.isEmpty())
            code = QStringLiteral("general");
        // Booleans never reach the format engine: they show as TRUE or FALSE whatever the cell's
        // number format.
        if (value.isBoolean())
            return FormulaValue::text(value.asBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        return FormulaValue::text(renderWithCode(value, code, kind));
    }
    case ColumnType::number: {
        const Conversion<double> n = value.toNumber();
        // A conversion that succeeds without giving a number counts as invalid too.
        if (n.ok && n.value)
            return FormulaValue::real(*n.value);
        return generalFailure(QStringLiteral("#ERROR: Invalid number %1(%2)").arg(valueText(value), kindName(value)));
    }
    case ColumnType::date: {
        // A cell that is already a date passes through; the column's own format and locale matter
        // only for texts.
        if (value.isDateTime())
            return value;
        if (value.isText()) {
            QString format = column.format;
            QString locale = column.locale;
            // Format and locale go together: without a column format, the column's locale is
            // replaced by the detected one as well, even if that is empty.
            if (format.isEmpty()) {
                DateTemplateAndLocale found;
                if (detected) {
                    // Grown and filled without a lock, so conversions running at the same time
                    // must not share one vector. The slot's reference is taken after the resize,
                    // which could move the elements.
                    if (size_t(position) >= detected->size())
                        detected->resize(size_t(position) + 1);
                    auto &slot = (*detected)[size_t(position)];
                    // An unsuccessful detection fills the slot too, with an empty template, so the
                    // sample rows are scanned once per position and not again for each text cell.
                    if (!slot)
                        slot = detectSheetColumnDateFormat(source, position);
                    found = *slot;
                } else {
                    found = detectSheetColumnDateFormat(source, position);
                }
                format = found.dateTemplate;
                locale = found.locale;
            }
            if (const auto micros = readDateText(value.asText(), format, locale))
                return FormulaValue::dateTime(*micros);
        }
        // Reached by texts that do not parse and by plain numbers and booleans: a number without a
        // date format is not taken as a date serial.
        return generalFailure(QStringLiteral("#ERROR: Invalid date %1(%2)").arg(valueText(value), kindName(value)));
    }
    }
    return emptyTextValue();
}

// The first code found decides, even if it is not a date code, and later rows are not looked at.
// With none in the sample both parts stay empty, which readDateText reads as the default template
// and no locale.
DateTemplateAndLocale detectSheetColumnDateFormat(const XlsxSource &source, qsizetype position)
{
    const qsizetype n = std::min(kSampleRows, source.rowCount());
    const Workbook &wb = *source.workbook();
    for (qsizetype r = 0; r < n; ++r) {
        const std::optional<Cell> c = source.cellAt(r, position);
        if (!c)
            continue;
        const QString code = c->style == 0 ? QString() : wb.numberFormatOf(*c);
        if (code.isEmpty() || code == QLatin1String("General"))
            continue;
        return dateTemplateOfFormatCode(code);
    }
    return {};
}

DateTemplateAndLocale dateTemplateOfFormatCode(const QString &code)
{
    // Render the first section as a date once; the rendering records the template its date
    // tokens stand for and the language id of the code.
    FormatRenderState state;
    state.sections = parseFormatCode(code.trimmed());
    state.cellType = CellType::date;
    // Only the first section counts: of "yyyy-mm-dd;@" the part before the semicolon is rendered.
    state.sectionIndex = 0;
    state.rawText = QStringLiteral("43543");
    (void)renderDateTimeSection(state);
    return {state.dateTemplate, state.languageId.isEmpty() ? QString() : lcidLanguageTags().value(state.languageId)};
}

// Unlike excelCellToColumnValue, an empty cell gives the empty value here, not the empty text.
FormulaValue workbookCellValue(const Cell &cell, const Workbook &workbook)
{
    if (!cell.hasValue())
        return FormulaValue();
    return cellValueAndKind(cell, workbook).first;
}

std::pair<FormulaValue, ExtraShown> workbookExtraValue(const Cell &cell, const Workbook &workbook)
{
    if (!cell.hasValue())
        return {FormulaValue(), ExtraShown::value};
    switch (xlsxValueKind(cell, workbook)) {
    case XlsxValueKind::date: return {cellValueAndKind(cell, workbook).first, ExtraShown::date};
    // Keeps the number itself, so noon stays 0.5 with its display recorded beside it, where
    // cellValueAndKind would give a duration text.
    case XlsxValueKind::timeOfDay: return {FormulaValue::real(cell.number), ExtraShown::timeOfDay};
    default: break;
    }
    return {cellValueAndKind(cell, workbook).first, ExtraShown::value};
}

TableColumn::Storage storageOf(ColumnType type)
{
    switch (type) {
    case ColumnType::number: return TableColumn::Storage::real;
    case ColumnType::date: return TableColumn::Storage::dateTime;
    case ColumnType::text: break;
    }
    return TableColumn::Storage::text;
}

QThreadPool &conversionPool()
{
    return tableWorkPool();
}

// Blocks until every call has ended, so the body may capture the caller's locals by reference.
// Calls run in no fixed order and at the same time, so whatever they share needs its own
// protection.
void forEachSideBySide(std::size_t count, const std::function<void(std::size_t)> &body)
{
    std::vector<std::size_t> indexes(count);
    std::iota(indexes.begin(), indexes.end(), std::size_t(0));
    // A failure comes back as it was thrown (QtConcurrent would wrap most in an exception of its own,
    // and a std::bad_alloc must still read as one); the first one wins, the others run on.
    std::mutex lock;
    std::exception_ptr failure;
    QtConcurrent::blockingMap(&conversionPool(), indexes, [&](std::size_t k) {
        try {
            body(k);
        } catch (...) {
            const std::lock_guard guard(lock);
            // First in time, not by index: if bodies 2 and 7 both throw, either may be the one
            // kept.
            if (!failure)
                failure = std::current_exception();
        }
    });
    // No lock is needed here, as all the workers have finished.
    if (failure)
        std::rethrow_exception(failure);
}

void endConversion(const RangeEnd &first, const QStringList &headers, const std::vector<bool> &used, bool keepUnmapped,
                   RuntimeRecord &record)
{
    // A row kept only after the failure names nothing: firstKept 3 with failedRow 5 records
    // headers, firstKept 7 does not.
    if (keepUnmapped && first.firstKept >= 0 && (first.failedRow < 0 || first.firstKept < first.failedRow)) {
        // A row shorter than the header still records all unused headers. With three headers, a
        // first row of five values and only position 0 used, headers 1 and 2 are recorded and
        // position 3 throws.
        const qsizetype width = std::max(first.firstKeptLength, headers.size());
        for (qsizetype p = 0; p < width; ++p) {
            if (isUsed(used, p))
                continue;
            if (p >= headers.size())
                throw ImportError(QStringLiteral("The first data row has %1 values, but the file names only %2 "
                                                 "columns: the values past the last name have no column to go to.")
                                      .arg(first.firstKeptLength)
                                      .arg(headers.size()));
            record.unmappedHeaders << headers[p];
        }
    }
    // Comes last, so the unmapped headers are already in the record when a failed row ends the
    // conversion, and a value without a header is reported before it.
    if (first.failedRow >= 0)
        throw ImportError(first.message);
}

} // namespace qv
