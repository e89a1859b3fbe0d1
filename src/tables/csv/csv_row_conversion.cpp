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
#include "tables/memory/heap_reserve.h"
#include "tables/memory/page_prefault.h"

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
    slot = emptyTextValue();
    return true;
}

// Rows whose values the heap is readied for at a time.
constexpr qsizetype kReserveRows = 16384;

void convertCsvRange(const CsvConversion &job, qsizetype begin, qsizetype end, CsvRangeOutcome &outcome)
{
    const CsvSource &source = job.source;
    const FormulaValue &empty = emptyTextValue();
    const size_t columnCount = job.plans.size();
    // Each row's values are one allocation of this size (with the allocator's bookkeeping).
    const size_t valuesBytes = (columnCount * sizeof(FormulaValue) + sizeof(size_t) + 15) & ~size_t(15);
    std::optional<HeapReserve> reserve;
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
                slot = empty;
                continue;
            }
            if (convertCsvField(*field, plan, texts[k], slot))
                continue;
            const std::optional<InvalidOp> op = plan.resolved->invalidOp;
            if (op == InvalidOp::skip || op == InvalidOp::skipD) {
                keep = false;
            } else if (op == InvalidOp::setEmpty || op == InvalidOp::setEmptyD) {
                slot = empty;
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

} // namespace qv
