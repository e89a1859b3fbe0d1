#include "tables/import/row_conversion.h"

#include "core/datetime/civil_time.h"
#include "core/datetime/date_parse.h"
#include "core/datetime/date_template.h"
#include "core/format/format_code.h"
#include "core/format/format_renderer.h"
#include "core/formula/formula_format_value.h"
#include "tables/import/import_error.h"
#include "tables/import/input_source.h"
#include "tables/xlsx/xlsx_cell_value.h"
#include "tables/xlsx/xlsx_number_format.h"
#include "tables/xlsx/xlsx_source.h"

#include <QtConcurrent/QtConcurrentMap>

#include <cmath>
#include <exception>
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
        r.column = &c;
        if (const ColumnMapping *m = record.mapColumnConfig.find(c.id)) {
            if (m->enable && m->fileIndex >= 0)
                r.fileIndex = m->fileIndex;
            r.invalidOp = m->invalidOp;
        }
        out.push_back(r);
    }
    return out;
}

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
        c.hour = c.minute = c.second = c.microsecond = 0;
        return {FormulaValue::dateTime(civilMicros(c)), RenderKind::date};
    }
    case XlsxValueKind::timeOfDay:
        return {FormulaValue::text(serialDurationText(cell.number)), RenderKind::sharedString};
    case XlsxValueKind::boolean: return {FormulaValue::boolean(cell.number != 0), RenderKind::sharedString};
    case XlsxValueKind::text: return {FormulaValue::text(cell.text), RenderKind::sharedString};
    case XlsxValueKind::floating: return {FormulaValue::real(cell.number), RenderKind::number};
    case XlsxValueKind::integer: return {FormulaValue::integer(std::int64_t(cell.number)), RenderKind::number};
    }
    return {FormulaValue(), RenderKind::sharedString};
}

enum class Outcome { keep, skipRow };

// Applies a mapping's action to a failed conversion: fills the slot, drops the row or throws.
Outcome onFailure(const ResolvedColumn &rc, const FormulaFailure &failure, FormulaValue &slot)
{
    if (!rc.invalidOp)
        throw ImportError(failure.message);
    switch (*rc.invalidOp) {
    case InvalidOp::stop:
    case InvalidOp::stopD: throw ImportError(failure.message);
    case InvalidOp::skip:
    case InvalidOp::skipD: return Outcome::skipRow;
    case InvalidOp::setEmpty:
    case InvalidOp::setEmptyD: slot = emptyTextValue(); return Outcome::keep;
    case InvalidOp::setZero: slot = FormulaValue::real(0); return Outcome::keep;
    }
    return Outcome::keep;
}

} // namespace

FormulaResult excelCellToColumnValue(const XlsxSource &source, qsizetype position, const Cell *cell,
                                     const ColumnDefinition &column, DetectedDateFormats *detected)
{
    if (!cell || !cell->hasValue())
        return emptyTextValue();
    const Workbook &wb = *source.workbook();
    const auto [value, kind] = cellValueAndKind(*cell, wb);
    switch (column.type) {
    case ColumnType::text: {
        QString code = cell->style == 0 ? QString() : wb.numberFormatOf(*cell);
        if (code.isEmpty())
            code = QStringLiteral("general");
        if (value.isBoolean())
            return FormulaValue::text(value.asBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        return FormulaValue::text(renderWithCode(value, code, kind));
    }
    case ColumnType::number: {
        const Conversion<double> n = value.toNumber();
        if (n.ok && n.value)
            return FormulaValue::real(*n.value);
        return generalFailure(QStringLiteral("#ERROR: Invalid number %1(%2)").arg(valueText(value), kindName(value)));
    }
    case ColumnType::date: {
        if (value.isDateTime())
            return value;
        if (value.isText()) {
            QString format = column.format;
            QString locale = column.locale;
            if (format.isEmpty()) {
                DateTemplateAndLocale found;
                if (detected) {
                    if (size_t(position) >= detected->size())
                        detected->resize(size_t(position) + 1);
                    auto &slot = (*detected)[size_t(position)];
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
        return generalFailure(QStringLiteral("#ERROR: Invalid date %1(%2)").arg(valueText(value), kindName(value)));
    }
    }
    return emptyTextValue();
}

DateTemplateAndLocale detectSheetColumnDateFormat(const XlsxSource &source, qsizetype position)
{
    const qsizetype n = std::min(kSampleRows, source.rowCount());
    const Workbook &wb = *source.workbook();
    for (qsizetype r = 0; r < n; ++r) {
        const Cell *c = source.cell(r, position);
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
    state.sectionIndex = 0;
    state.rawText = QStringLiteral("43543");
    (void)renderDateTimeSection(state);
    return {state.dateTemplate, state.languageId.isEmpty() ? QString() : lcidLanguageTags().value(state.languageId)};
}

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
    case XlsxValueKind::timeOfDay: return {FormulaValue::real(cell.number), ExtraShown::timeOfDay};
    default: break;
    }
    return {cellValueAndKind(cell, workbook).first, ExtraShown::value};
}

namespace {

// Rows per range of the side-by-side conversion: enough that a range's start-up and its join are
// noise, few enough that the threads share the work evenly.
constexpr qsizetype kXlsxRangeRows = 32768;

// Fills the row's mapped values in column order. `read` gives a column's converted value, or none for
// an absent cell, which reads as empty text. Returns false when a failed conversion skips the row.
template <typename ReadCell>
bool fillMappedValues(std::vector<FormulaValue> &row, const std::vector<ResolvedColumn> &columns, ReadCell &&read)
{
    row.resize(columns.size());
    for (size_t k = 0; k < columns.size(); ++k) {
        const ResolvedColumn &rc = columns[k];
        FormulaValue &slot = row[k];
        std::optional<FormulaResult> v;
        if (rc.fileIndex >= 0)
            v = read(rc);
        if (!v) {
            slot = emptyTextValue();
            continue;
        }
        if (v->ok())
            slot = std::move(*v).value();
        else if (onFailure(rc, v->failure(), slot) == Outcome::skipRow)
            return false;
    }
    return true;
}

} // namespace

RunTable mapXlsxRows(const XlsxSource &source, const PipelineInput &input, RuntimeRecord &record)
{
    record.unmappedHeaders.clear();
    const std::vector<ResolvedColumn> columns = resolveColumns(input, record);
    const std::vector<bool> used = usedPositions(columns);
    const QStringList &headers = source.headers();
    const Workbook &wb = *source.workbook();
    const qsizetype limit = rowLimit(record, source.rowCount());
    std::vector<qsizetype> unusedPositions;
    if (input.keepUnmapped)
        for (qsizetype p = 0; p < headers.size(); ++p)
            if (!isUsed(used, p))
                unusedPositions.push_back(p);

    // Rows are independent of each other: ranges of them convert side by side, each into a table of
    // its own, and what they met is read in row order afterwards, as one pass would have met it.
    struct Range {
        RunTable table;
        std::exception_ptr failure; // what ended the range early
    };
    const qsizetype rangeCount = std::max<qsizetype>(1, (limit + kXlsxRangeRows - 1) / kXlsxRangeRows);
    std::vector<Range> ranges(static_cast<std::size_t>(rangeCount));
    const auto convert = [&](qsizetype i) {
        // Each row's cells go straight into the table's columns; one row buffer serves them all.
        RunTable &result = ranges[std::size_t(i)].table;
        for (size_t k = 0; k < columns.size(); ++k)
            result.appendColumn();
        for (std::size_t k = 0; k < unusedPositions.size(); ++k)
            result.appendExtraColumn(1, TableColumn());
        DetectedDateFormats detected;
        std::vector<FormulaValue> row;
        try {
            for (qsizetype r = i * kXlsxRangeRows, end = std::min(limit, (i + 1) * kXlsxRangeRows); r < end; ++r) {
                const bool kept =
                    fillMappedValues(row, columns, [&](const ResolvedColumn &rc) -> std::optional<FormulaResult> {
                        // An index past the sheet's width (a stale mapping) reads like an absent cell.
                        const Cell *cell = rc.fileIndex < headers.size() ? source.cell(r, rc.fileIndex) : nullptr;
                        if (!cell)
                            return std::nullopt;
                        return excelCellToColumnValue(source, rc.fileIndex, cell, *rc.column, &detected);
                    });
                if (!kept)
                    continue;
                result.appendRow(row);
                const std::size_t at = result.rowCount() - 1;
                for (std::size_t k = 0; k < unusedPositions.size(); ++k) {
                    const Cell *c = source.cell(r, unusedPositions[k]);
                    if (!c || !c->hasValue())
                        continue;
                    const auto [value, shown] = workbookExtraValue(*c, wb);
                    result.mutableExtraColumn(k).set(at, value, result.pool());
                    result.setExtraShown(at, k, shown);
                }
            }
        } catch (...) {
            ranges[std::size_t(i)].failure = std::current_exception();
        }
    };
    if (rangeCount == 1) {
        convert(0);
    } else {
        std::vector<qsizetype> indexes(static_cast<std::size_t>(rangeCount));
        std::iota(indexes.begin(), indexes.end(), qsizetype(0));
        QtConcurrent::blockingMap(indexes, convert);
    }
    // The first kept row names the unmapped columns; the first failure ends the conversion.
    std::vector<RunTable> tables;
    tables.reserve(ranges.size());
    for (Range &range : ranges) {
        if (!range.table.empty() && record.unmappedHeaders.isEmpty())
            for (const qsizetype p : unusedPositions)
                record.unmappedHeaders << headers[p];
        if (range.failure)
            std::rethrow_exception(range.failure);
        tables.push_back(std::move(range.table));
    }
    return RunTable::concatenate(std::move(tables));
}

} // namespace qv
