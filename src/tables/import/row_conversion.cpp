#include "tables/import/row_conversion.h"

#include "core/datetime/civil_time.h"
#include "core/datetime/date_parse.h"
#include "core/datetime/date_template.h"
#include "core/format/format_code.h"
#include "core/format/format_renderer.h"
#include "core/formula/formula_format_value.h"
#include "tables/csv/csv_date_shape.h"
#include "tables/csv/csv_field_text.h"
#include "tables/csv/csv_plain_number.h"
#include "tables/csv/csv_source.h"
#include "tables/csv/csv_text_cache.h"
#include "tables/import/import_error.h"
#include "tables/import/input_source.h"
#include "tables/memory/heap_reserve.h"
#include "tables/memory/page_prefault.h"
#include "tables/xlsx/xlsx_cell_value.h"
#include "tables/xlsx/xlsx_number_format.h"
#include "tables/xlsx/xlsx_source.h"

#include <QtConcurrent/QtConcurrentMap>

#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace qv {

namespace {

enum class RenderKind { number, date, sharedString };

const FormulaValue &emptyText()
{
    static const FormulaValue v = FormulaValue::text(QString());
    return v;
}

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

std::optional<qint64> readDate(QStringView text, const ColumnDefinition &column, const QString &format,
                               const QString &locale)
{
    Q_UNUSED(column);
    // The reader only looks at the text during the call: no copy of it is needed.
    const QString view = QString::fromRawData(text.data(), text.size());
    return parseDateWithFormat(format.isEmpty() ? kDefaultDateTemplate : format, view,
                               locale.isEmpty() ? std::nullopt : std::optional<QString>(locale));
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

// A mapping looked up once per conversion.
struct ResolvedColumn {
    const ColumnDefinition *column = nullptr;
    int fileIndex = -1; // -1: the column takes no file value
    std::optional<InvalidOp> invalidOp;
};

std::vector<ResolvedColumn> resolve(const PipelineInput &input, const RuntimeRecord &record)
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
    case InvalidOp::setEmptyD: slot = emptyText(); return Outcome::keep;
    case InvalidOp::setZero: slot = FormulaValue::real(0); return Outcome::keep;
    }
    return Outcome::keep;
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

bool isUsed(const std::vector<bool> &used, qsizetype position)
{
    return size_t(position) < used.size() && used[size_t(position)];
}

} // namespace

FormulaResult csvValueToColumnValue(std::optional<QStringView> value, const ColumnDefinition &column)
{
    if (!value)
        return emptyText();
    switch (column.type) {
    case ColumnType::text: return FormulaValue::text(value->toString());
    case ColumnType::number:
        if (const auto d = readDecimalNumber(*value))
            return FormulaValue::real(*d);
        return generalFailure(QStringLiteral("#ERROR: Invald number %1(String)").arg(*value));
    case ColumnType::date:
        if (const auto micros = readDate(*value, column, column.format, column.locale))
            return FormulaValue::dateTime(*micros);
        return generalFailure(QStringLiteral("#ERROR: Invalid date %1(String)").arg(*value));
    }
    return emptyText();
}

FormulaResult excelCellToColumnValue(const XlsxSource &source, qsizetype position, const Cell *cell,
                                     const ColumnDefinition &column, DetectedDateFormats *detected)
{
    if (!cell || !cell->hasValue())
        return emptyText();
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
            if (const auto micros = readDate(value.asText(), column, format, locale))
                return FormulaValue::dateTime(*micros);
        }
        return generalFailure(QStringLiteral("#ERROR: Invalid date %1(%2)").arg(valueText(value), kindName(value)));
    }
    }
    return emptyText();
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

namespace {

// Rows to convert: all of them, or the record's limit when it is smaller.
qsizetype rowLimit(const RuntimeRecord &record, qsizetype total)
{
    return record.limit ? qsizetype(std::min<std::int64_t>(*record.limit, total)) : total;
}

// Fills the row's mapped values in column order. `read` gives a column's converted value, or none for
// an absent cell, which reads as empty text. Returns false when a failed conversion skips the row.
template <typename ReadCell>
bool fillMappedValues(TableRow &row, const std::vector<ResolvedColumn> &columns, ReadCell &&read)
{
    row.values.resize(columns.size());
    for (size_t k = 0; k < columns.size(); ++k) {
        const ResolvedColumn &rc = columns[k];
        FormulaValue &slot = row.values[k];
        std::optional<FormulaResult> v;
        if (rc.fileIndex >= 0)
            v = read(rc);
        if (!v) {
            slot = emptyText();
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

namespace {

// A CSV column as the conversion reads it, with what it needs per field worked out once.
struct CsvColumnPlan {
    const ResolvedColumn *resolved = nullptr;
    ColumnType type = ColumnType::text;
    QString dateTemplate;          // the column's format, or the default template
    std::optional<QString> locale; // none for the empty locale
    CsvDateShape dateShape;        // reads the usual numeric dates without the general reader
};

// How the conversion of a range of rows ended.
struct CsvRangeOutcome {
    qsizetype failedRow = -1; // the first row whose failed value stops the conversion
    QString message;
    qsizetype firstKept = -1;
};

// What the ranges share: read-only but for their own rows, and the first stopping row found so
// far, past which no range goes on.
struct CsvConversion {
    const CsvSource &source;
    const std::vector<CsvColumnPlan> &plans;
    const std::vector<bool> &used;
    bool keepUnmapped = false;
    qsizetype headerCount = 0;
    std::vector<TableRow> &rows;
    std::vector<std::uint8_t> &kept;
    std::atomic<qsizetype> &stopRow;
};

// Converts one field into its slot; false when it does not convert.
bool convertCsvField(QUtf8StringView field, const CsvColumnPlan &plan, CsvTextCache &texts, FormulaValue &slot)
{
    switch (plan.type) {
    case ColumnType::text: slot = FormulaValue::text(texts.text(field)); return true;
    case ColumnType::number: {
        if (const auto d = readPlainDecimal(field)) {
            slot = FormulaValue::real(*d);
            return true;
        }
        const CsvFieldText t(field);
        if (const auto d = readDecimalNumber(t.view())) {
            slot = FormulaValue::real(*d);
            return true;
        }
        return false;
    }
    case ColumnType::date: {
        if (const auto micros = plan.dateShape.read(field)) {
            slot = FormulaValue::dateTime(*micros);
            return true;
        }
        const CsvFieldText t(field);
        if (const auto micros = parseDateWithFormat(plan.dateTemplate, t.string(), plan.locale)) {
            slot = FormulaValue::dateTime(*micros);
            return true;
        }
        return false;
    }
    }
    slot = emptyText();
    return true;
}

// Rows whose values the heap is readied for at a time.
constexpr qsizetype kReserveRows = 16384;

void convertCsvRange(const CsvConversion &job, qsizetype begin, qsizetype end, CsvRangeOutcome &outcome)
{
    const CsvSource &source = job.source;
    const size_t columnCount = job.plans.size();
    // Each row's values are one allocation of this size (with the allocator's bookkeeping).
    const size_t valuesBytes = (columnCount * sizeof(FormulaValue) + sizeof(size_t) + 15) & ~size_t(15);
    std::optional<CsvHeapReserve> reserve;
    qsizetype keptInStretch = -1; // none counted yet: the first stretch expects all its rows kept
    size_t textBytesBefore = 0;   // the texts' heap bytes when the last stretch began
    std::vector<CsvTextCache> texts(columnCount);
    std::vector<CsvTextCache> extraTexts;
    auto textBytes = [&] {
        size_t n = 0;
        for (const CsvTextCache &c : texts)
            n += c.madeBytes();
        for (const CsvTextCache &c : extraTexts)
            n += c.madeBytes();
        return n;
    };
    for (qsizetype r = begin; r < end; ++r) {
        if (r > job.stopRow.load(std::memory_order_relaxed))
            return; // an earlier row stops the conversion: what follows is never used
        if ((r - begin) % kReserveRows == 0 && columnCount) {
            // Ready the heap for as many rows as the last stretch kept, and for as many bytes of
            // texts as it made: the values of rows that a skip action drops go back to the heap,
            // and the rows that follow reuse them.
            const qsizetype ahead = std::min(kReserveRows, end - r);
            const qsizetype expected = keptInStretch < 0 ? ahead : std::min(ahead, keptInStretch);
            const size_t madeTexts = textBytes();
            reserve.reset();
            reserve.emplace(size_t(expected) * valuesBytes
                            + (madeTexts - textBytesBefore) * size_t(ahead) / size_t(kReserveRows));
            textBytesBefore = madeTexts;
            keptInStretch = 0;
        }
        TableRow &row = job.rows[size_t(r)];
        row.values.resize(columnCount);
        bool keep = true;
        for (size_t k = 0; k < columnCount && keep; ++k) {
            const CsvColumnPlan &plan = job.plans[k];
            FormulaValue &slot = row.values[k];
            const int fileIndex = plan.resolved->fileIndex;
            // A row shorter than the header reads its missing fields as empty.
            const std::optional<QUtf8StringView> field = fileIndex >= 0 ? source.value(r, fileIndex) : std::nullopt;
            if (!field) {
                slot = emptyText();
                continue;
            }
            if (convertCsvField(*field, plan, texts[k], slot))
                continue;
            const std::optional<InvalidOp> op = plan.resolved->invalidOp;
            if (op == InvalidOp::skip || op == InvalidOp::skipD) {
                keep = false;
            } else if (op == InvalidOp::setEmpty || op == InvalidOp::setEmptyD) {
                slot = emptyText();
            } else if (op == InvalidOp::setZero) {
                slot = FormulaValue::real(0);
            } else {
                // No action, stop or stopD: the conversion ends here, with the value's own message.
                const CsvFieldText t(*field);
                outcome.failedRow = r;
                outcome.message = csvValueToColumnValue(t.view(), *plan.resolved->column).failure().message;
                qsizetype seen = job.stopRow.load(std::memory_order_relaxed);
                while (r < seen && !job.stopRow.compare_exchange_weak(seen, r, std::memory_order_relaxed)) { }
                return;
            }
        }
        if (!keep) {
            row.values = {};
            continue;
        }
        job.kept[size_t(r)] = 1;
        ++keptInStretch;
        if (outcome.firstKept < 0)
            outcome.firstKept = r;
        if (job.keepUnmapped) {
            const qsizetype width = std::max(source.rowLength(r), job.headerCount);
            if (extraTexts.size() < size_t(width))
                extraTexts.resize(size_t(width));
            for (qsizetype p = 0; p < width; ++p) {
                if (isUsed(job.used, p))
                    continue;
                ExtraCell extra;
                extra.cellKind = 2;
                if (const auto v = source.value(r, p))
                    extra.plainValue = extraTexts[size_t(p)].text(*v);
                row.extraCells.push_back(std::move(extra));
            }
        }
    }
}

// Rows per range of the parallel conversion: large enough that a range's start-up (its text
// caches) is noise, small enough that the threads share the work evenly.
constexpr qsizetype kCsvRangeRows = 32768;

} // namespace

std::vector<TableRow> mapCsvRows(const CsvSource &source, const PipelineInput &input, RuntimeRecord &record)
{
    record.unmappedHeaders.clear();
    const std::vector<ResolvedColumn> columns = resolve(input, record);
    const std::vector<bool> used = usedPositions(columns);
    const QStringList &headers = source.headers();
    std::vector<CsvColumnPlan> plans;
    plans.reserve(columns.size());
    for (const ResolvedColumn &rc : columns) {
        CsvColumnPlan plan;
        plan.resolved = &rc;
        plan.type = rc.column->type;
        plan.dateTemplate = rc.column->format.isEmpty() ? kDefaultDateTemplate : rc.column->format;
        if (!rc.column->locale.isEmpty())
            plan.locale = rc.column->locale;
        else if (plan.type == ColumnType::date)
            plan.dateShape = CsvDateShape(plan.dateTemplate); // in the default locale, as its test checks
        plans.push_back(std::move(plan));
    }

    const qsizetype limit = rowLimit(record, source.rowCount());
    std::vector<TableRow> rows;
    rows.reserve(size_t(limit));
    prefaultForWriting(rows.data(), size_t(limit) * sizeof(TableRow));
    rows.resize(size_t(limit));
    std::vector<std::uint8_t> kept(static_cast<size_t>(limit), 0);
    std::atomic<qsizetype> stopRow{std::numeric_limits<qsizetype>::max()};
    const CsvConversion job{source, plans, used, input.keepUnmapped, headers.size(), rows, kept, stopRow};

    // Rows are independent of each other: ranges of them convert in parallel, each into its own
    // rows, and the outcome is read in row order afterwards, as one pass would have met it.
    const qsizetype rangeCount = std::max<qsizetype>(1, (limit + kCsvRangeRows - 1) / kCsvRangeRows);
    std::vector<CsvRangeOutcome> outcomes(static_cast<size_t>(rangeCount));
    std::vector<qsizetype> rangeIndexes(static_cast<size_t>(rangeCount));
    std::iota(rangeIndexes.begin(), rangeIndexes.end(), 0);
    auto convertOne = [&](qsizetype i) {
        convertCsvRange(job, i * kCsvRangeRows, std::min(limit, (i + 1) * kCsvRangeRows), outcomes[size_t(i)]);
    };
    if (rangeCount == 1)
        convertOne(0);
    else
        QtConcurrent::blockingMap(rangeIndexes, convertOne);

    qsizetype failedRow = -1;
    QString message;
    qsizetype firstKept = -1;
    for (const CsvRangeOutcome &o : outcomes) {
        if (firstKept < 0 && o.firstKept >= 0)
            firstKept = o.firstKept;
        if (failedRow < 0 && o.failedRow >= 0) {
            failedRow = o.failedRow;
            message = o.message;
        }
    }
    // The first kept row names the unmapped columns; it cannot have values past the last name.
    if (input.keepUnmapped && firstKept >= 0 && (failedRow < 0 || firstKept < failedRow)) {
        const qsizetype width = std::max(source.rowLength(firstKept), headers.size());
        for (qsizetype p = 0; p < width; ++p) {
            if (isUsed(used, p))
                continue;
            if (p >= headers.size())
                throw ImportError(QStringLiteral("The first data row has %1 values, but the file names only %2 "
                                                 "columns: the values past the last name have no column to go to.")
                                      .arg(source.rowLength(firstKept))
                                      .arg(headers.size()));
            record.unmappedHeaders << headers[p];
        }
    }
    if (failedRow >= 0)
        throw ImportError(message);

    // Close the gaps of skipped rows.
    size_t out = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (!kept[r])
            continue;
        if (out != r)
            rows[out] = std::move(rows[r]);
        ++out;
    }
    rows.resize(out);
    return rows;
}

std::vector<TableRow> mapXlsxRows(const XlsxSource &source, const PipelineInput &input, RuntimeRecord &record)
{
    record.unmappedHeaders.clear();
    const std::vector<ResolvedColumn> columns = resolve(input, record);
    const std::vector<bool> used = usedPositions(columns);
    const QStringList &headers = source.headers();
    const Workbook &wb = *source.workbook();
    DetectedDateFormats detected;
    std::vector<TableRow> result;
    const qsizetype limit = rowLimit(record, source.rowCount());
    result.reserve(size_t(limit));
    for (qsizetype r = 0; r < limit; ++r) {
        TableRow row;
        const bool kept = fillMappedValues(row, columns, [&](const ResolvedColumn &rc) -> std::optional<FormulaResult> {
            // An index past the sheet's width (a stale mapping) reads like an absent cell.
            const Cell *cell = rc.fileIndex < headers.size() ? source.cell(r, rc.fileIndex) : nullptr;
            if (!cell)
                return std::nullopt;
            return excelCellToColumnValue(source, rc.fileIndex, cell, *rc.column, &detected);
        });
        if (!kept)
            continue;
        if (input.keepUnmapped) {
            const bool first = result.empty();
            for (qsizetype p = 0; p < headers.size(); ++p) {
                if (isUsed(used, p))
                    continue;
                if (first)
                    record.unmappedHeaders << headers[p];
                ExtraCell extra;
                extra.cellKind = 1;
                if (const Cell *c = source.cell(r, p))
                    extra.cellValue = workbookCellValue(*c, wb);
                row.extraCells.push_back(std::move(extra));
            }
        }
        result.push_back(std::move(row));
    }
    return result;
}

} // namespace qv
