#include "tables/csv/csv_row_conversion.h"

#include "core/datetime/date_parse.h"
#include "core/datetime/date_template.h"
#include "tables/csv/csv_date_shape.h"
#include "tables/csv/csv_field_text.h"
#include "tables/csv/csv_plain_number.h"
#include "tables/csv/csv_source.h"
#include "tables/csv/csv_text_cache.h"
#include "tables/import/import_error.h"
#include "tables/import/row_conversion.h"

#include <QtConcurrent/QtConcurrentMap>

#include <atomic>
#include <limits>
#include <numeric>

namespace qv {

FormulaResult csvValueToColumnValue(std::optional<QStringView> value, const ColumnDefinition &column)
{
    if (!value)
        return emptyTextValue();
    switch (column.type) {
    case ColumnType::text: return FormulaValue::text(value->toString());
    case ColumnType::number:
        if (const auto d = readDecimalNumber(*value))
            return FormulaValue::real(*d);
        return generalFailure(QStringLiteral("#ERROR: Invald number %1(String)").arg(*value));
    case ColumnType::date:
        if (const auto micros = readDateText(*value, column.format, column.locale))
            return FormulaValue::dateTime(*micros);
        return generalFailure(QStringLiteral("#ERROR: Invalid date %1(String)").arg(*value));
    }
    return emptyTextValue();
}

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

// What the ranges share: read-only, but for the first stopping row found so far, past which no range
// goes on.
struct CsvConversion {
    const CsvSource &source;
    const std::vector<CsvColumnPlan> &plans;
    const std::vector<bool> &used;
    bool keepUnmapped = false;
    qsizetype headerCount = 0;
    std::atomic<qsizetype> &stopRow;
};

// One field converted, before its row is known to be kept.
struct CsvCell {
    enum Kind : std::uint8_t { real, dateTime, text, blank } kind = blank;
    double number = 0;
    std::int64_t micros = 0;
    QString string;
};

// Converts one field into its cell; false when it does not convert.
bool convertCsvField(QUtf8StringView field, const CsvColumnPlan &plan, CsvTextCache &texts, CsvCell &cell)
{
    switch (plan.type) {
    case ColumnType::text:
        cell.kind = CsvCell::text;
        cell.string = texts.text(field);
        return true;
    case ColumnType::number: {
        if (const auto d = readPlainDecimal(field)) {
            cell.kind = CsvCell::real;
            cell.number = *d;
            return true;
        }
        const CsvFieldText t(field);
        if (const auto d = readDecimalNumber(t.view())) {
            cell.kind = CsvCell::real;
            cell.number = *d;
            return true;
        }
        return false;
    }
    case ColumnType::date: {
        if (const auto micros = plan.dateShape.read(field)) {
            cell.kind = CsvCell::dateTime;
            cell.micros = *micros;
            return true;
        }
        const CsvFieldText t(field);
        if (const auto micros = parseDateWithFormat(plan.dateTemplate, t.string(), plan.locale)) {
            cell.kind = CsvCell::dateTime;
            cell.micros = *micros;
            return true;
        }
        return false;
    }
    }
    cell.kind = CsvCell::blank;
    return true;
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

// Converts rows [begin, end) into `part`, a table of its own (with its own string pool): a row's
// fields are converted first, and its cells join the columns once the row is known to be kept.
void convertCsvRange(const CsvConversion &job, qsizetype begin, qsizetype end, RunTable &part, CsvRangeOutcome &outcome)
{
    const CsvSource &source = job.source;
    const size_t columnCount = job.plans.size();
    std::vector<TableColumn> columns;
    columns.reserve(columnCount);
    for (const CsvColumnPlan &plan : job.plans) {
        columns.emplace_back(storageOf(plan.type));
        columns.back().reserve(size_t(end - begin));
    }
    StringPool &pool = part.pool();
    std::vector<CsvTextCache> texts(columnCount);
    std::vector<CsvTextCache> extraTexts;
    std::vector<CsvCell> cells(columnCount);
    std::vector<std::vector<ExtraCell>> extras;
    size_t kept = 0;
    for (qsizetype r = begin; r < end; ++r) {
        if (r > job.stopRow.load(std::memory_order_relaxed))
            break; // an earlier row stops the conversion: what follows is never used
        bool keep = true;
        for (size_t k = 0; k < columnCount && keep; ++k) {
            const CsvColumnPlan &plan = job.plans[k];
            CsvCell &cell = cells[k];
            const int fileIndex = plan.resolved->fileIndex;
            // A row shorter than the header reads its missing fields as empty.
            const std::optional<QUtf8StringView> field = fileIndex >= 0 ? source.value(r, fileIndex) : std::nullopt;
            if (!field) {
                cell.kind = CsvCell::blank;
                continue;
            }
            if (convertCsvField(*field, plan, texts[k], cell))
                continue;
            const std::optional<InvalidOp> op = plan.resolved->invalidOp;
            if (op == InvalidOp::skip || op == InvalidOp::skipD) {
                keep = false;
            } else if (op == InvalidOp::setEmpty || op == InvalidOp::setEmptyD) {
                cell.kind = CsvCell::blank;
            } else if (op == InvalidOp::setZero) {
                cell.kind = CsvCell::real;
                cell.number = 0;
            } else {
                // No action, stop or stopD: the conversion ends here, with the value's own message.
                const CsvFieldText t(*field);
                outcome.failedRow = r;
                outcome.message = csvValueToColumnValue(t.view(), *plan.resolved->column).failure().message;
                qsizetype seen = job.stopRow.load(std::memory_order_relaxed);
                while (r < seen && !job.stopRow.compare_exchange_weak(seen, r, std::memory_order_relaxed)) { }
                keep = false;
                end = r; // nothing after this row counts
            }
        }
        if (!keep)
            continue;
        for (size_t k = 0; k < columnCount; ++k) {
            CsvCell &cell = cells[k];
            TableColumn &column = columns[k];
            switch (cell.kind) {
            case CsvCell::real: column.pushReal(cell.number); break;
            case CsvCell::dateTime: column.pushDateTime(cell.micros, false); break;
            case CsvCell::text:
                column.pushText(pool.intern(cell.string));
                cell.string = QString();
                break;
            case CsvCell::blank: column.pushBlank(); break;
            }
        }
        ++kept;
        if (outcome.firstKept < 0)
            outcome.firstKept = r;
        if (job.keepUnmapped) {
            const qsizetype width = std::max(source.rowLength(r), job.headerCount);
            if (extraTexts.size() < size_t(width))
                extraTexts.resize(size_t(width));
            std::vector<ExtraCell> rowExtras;
            for (qsizetype p = 0; p < width; ++p) {
                if (isUsed(job.used, p))
                    continue;
                ExtraCell extra;
                extra.cellKind = 2;
                if (const auto v = source.value(r, p))
                    extra.plainValue = extraTexts[size_t(p)].text(*v);
                rowExtras.push_back(std::move(extra));
            }
            extras.push_back(std::move(rowExtras));
        }
    }
    part.resizeRows(kept);
    for (TableColumn &column : columns)
        part.appendColumn(std::move(column));
    for (size_t i = 0; i < extras.size(); ++i)
        part.setExtraCells(i, std::move(extras[i]));
}

// Rows per range of the parallel conversion: large enough that a range's start-up (its text
// caches) is noise, small enough that the threads share the work evenly.
constexpr qsizetype kCsvRangeRows = 32768;

} // namespace

RunTable mapCsvRows(const CsvSource &source, const PipelineInput &input, RuntimeRecord &record)
{
    record.unmappedHeaders.clear();
    const std::vector<ResolvedColumn> columns = resolveColumns(input, record);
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
    std::atomic<qsizetype> stopRow{std::numeric_limits<qsizetype>::max()};
    const CsvConversion job{source, plans, used, input.keepUnmapped, headers.size(), stopRow};

    // Rows are independent of each other: ranges of them convert in parallel, each into a table of
    // its own, and the outcome is read in row order afterwards, as one pass would have met it.
    const qsizetype rangeCount = std::max<qsizetype>(1, (limit + kCsvRangeRows - 1) / kCsvRangeRows);
    std::vector<CsvRangeOutcome> outcomes(static_cast<size_t>(rangeCount));
    std::vector<RunTable> parts(static_cast<size_t>(rangeCount));
    std::vector<qsizetype> rangeIndexes(static_cast<size_t>(rangeCount));
    std::iota(rangeIndexes.begin(), rangeIndexes.end(), 0);
    auto convertOne = [&](qsizetype i) {
        convertCsvRange(job, i * kCsvRangeRows, std::min(limit, (i + 1) * kCsvRangeRows), parts[size_t(i)],
                        outcomes[size_t(i)]);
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

    // The ranges' tables one after the other; their texts join the first one's pool.
    RunTable rows = RunTable::concatenate(std::move(parts));
    while (rows.columnCount() < plans.size())
        rows.appendColumn();
    return rows;
}

} // namespace qv
