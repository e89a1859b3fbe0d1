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


#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <mutex>
#include <tuple>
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
struct CsvRangeOutcome : RangeEnd {
    std::vector<std::uint32_t> dropped; // rows a failed value skips
    // Cells that are not of their column's kind (the empty text in a number column, say), set once
    // the ranges are done.
    std::vector<std::tuple<std::uint32_t, std::uint32_t, FormulaValue>> oddCells;
    // Fields of unmapped columns past the header (a row longer than it): row, extra column, text
    // (none for an empty unquoted field). The fields under the header go straight into their columns.
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::optional<QByteArray>>> longExtras;
};

// What the ranges share: read-only, but for the first stopping row found so far, past which no range
// goes on, and the final columns, of which each range writes its own rows.
struct CsvConversion {
    const CsvSource &source;
    const std::vector<CsvColumnPlan> &plans;
    const std::vector<bool> &used;
    bool keepUnmapped = false;
    qsizetype headerCount = 0;
    std::atomic<qsizetype> &stopRow;
    const std::vector<TableColumn *> &columns;
    // The text columns of the unused positions under the header, in position order, when kept.
    const std::vector<TableColumn *> &extraColumns;
    // A row is written at its index less this (a range's table of its own starts at its first row).
    qsizetype rowOffset = 0;
    // By plan, the columns converted; none: every column.
    const std::vector<bool> *only = nullptr;
    // The rows made whole. The others are read for the values that do not convert, so that they
    // skip or stop as they would, but get no texts (which always convert) and are dropped after.
    // None: every row is made whole.
    const RowMarks *whole = nullptr;
};

// Converts one field into row `row` of its column (texts into `pool`); false when it does not convert.
bool convertCsvField(QUtf8StringView field, const CsvColumnPlan &plan, StringPool &pool, TableColumn &column,
                     std::size_t row)
{
    switch (plan.type) {
    case ColumnType::text: column.fillText(row, pool.internUtf8(field)); return true;
    case ColumnType::number: {
        if (const auto d = readPlainDecimal(field)) {
            column.fillReal(row, *d);
            return true;
        }
        const CsvFieldText t(field);
        if (const auto d = readDecimalNumber(t.view())) {
            column.fillReal(row, *d);
            return true;
        }
        return false;
    }
    case ColumnType::date: {
        if (const auto micros = plan.dateShape.read(field)) {
            column.fillDateTime(row, *micros);
            return true;
        }
        const CsvFieldText t(field);
        if (const auto micros = parseDateWithFormat(plan.dateTemplate, t.string(), plan.locale)) {
            column.fillDateTime(row, *micros);
            return true;
        }
        return false;
    }
    }
    return false;
}

// The empty text of a field that has none (or whose value is set empty), in its column.
void fillBlank(const CsvColumnPlan &plan, std::uint32_t column, std::size_t row, CsvRangeOutcome &outcome,
               TableColumn &cells)
{
    if (plan.type == ColumnType::text)
        cells.fillText(row, 0); // the null text: the empty text of a text column
    else
        outcome.oddCells.emplace_back(std::uint32_t(row), column, FormulaValue::text(QString()));
}

// Converts rows [begin, end) into their rows of the final columns, texts into `pool`; a row that a
// failed value skips is left for dropping afterwards.
void convertCsvRange(const CsvConversion &job, qsizetype begin, qsizetype end, StringPool &pool,
                     CsvRangeOutcome &outcome)
{
    const CsvSource &source = job.source;
    const size_t columnCount = job.plans.size();
    std::vector<CsvTable::Field> fields;
    const qsizetype skipped = source.skippedColumns();
    for (qsizetype r = begin; r < end; ++r) {
        if (r > job.stopRow.load(std::memory_order_relaxed))
            break; // an earlier row stops the conversion: what follows is never used
        source.rowFields(r, fields);
        const auto fieldCount = qsizetype(fields.size());
        const auto row = std::size_t(r - job.rowOffset);
        const bool whole = !job.whole || job.whole->marked(std::size_t(r));
        bool keep = true;
        for (size_t k = 0; k < columnCount && keep; ++k) {
            const CsvColumnPlan &plan = job.plans[k];
            if ((job.only && !(*job.only)[k]) || (!whole && plan.type == ColumnType::text))
                continue;
            TableColumn &column = *job.columns[k];
            const int fileIndex = plan.resolved->fileIndex;
            // A row shorter than the header reads its missing fields as empty.
            const qsizetype at = fileIndex + skipped;
            const CsvTable::Field field = fileIndex >= 0 && at < fieldCount ? fields[size_t(at)] : std::nullopt;
            if (!field) {
                fillBlank(plan, std::uint32_t(k), row, outcome, column);
                continue;
            }
            if (convertCsvField(*field, plan, pool, column, row))
                continue;
            const std::optional<InvalidOp> op = plan.resolved->invalidOp;
            if (op == InvalidOp::skip || op == InvalidOp::skipD) {
                keep = false;
                outcome.dropped.push_back(std::uint32_t(row));
            } else if (op == InvalidOp::setEmpty || op == InvalidOp::setEmptyD) {
                fillBlank(plan, std::uint32_t(k), row, outcome, column);
            } else if (op == InvalidOp::setZero) {
                if (plan.type == ColumnType::number)
                    column.fillReal(row, 0);
                else
                    outcome.oddCells.emplace_back(std::uint32_t(row), std::uint32_t(k), FormulaValue::real(0));
            } else {
                // No action, stop or stopD: the conversion ends here, with the value's own message.
                const CsvFieldText t(*field);
                outcome.failedRow = r;
                outcome.message = csvValueToColumnValue(t.view(), *plan.resolved->column).failure().message;
                lowerStopRow(job.stopRow, r);
                keep = false;
                end = r; // nothing after this row counts
            }
        }
        if (!keep)
            continue;
        if (outcome.firstKept < 0) {
            outcome.firstKept = r;
            outcome.firstKeptLength = std::max<qsizetype>(0, fieldCount - skipped);
        }
        if (job.keepUnmapped && whole) {
            // Every row carries the unused positions under the header (none past its own end) and
            // those of its own fields past it.
            const qsizetype width = std::max(std::max<qsizetype>(0, fieldCount - skipped), job.headerCount);
            std::uint32_t extra = 0;
            for (qsizetype p = 0; p < width; ++p) {
                if (isUsed(job.used, p))
                    continue;
                const CsvTable::Field v = p + skipped < fieldCount ? fields[size_t(p + skipped)] : std::nullopt;
                if (p < job.headerCount) {
                    // Id 0 is a field read as none: a quoted empty field's empty text is a blank.
                    if (v && v->isEmpty())
                        job.extraColumns[extra]->fillBlank(row);
                    else
                        job.extraColumns[extra]->fillText(row, v ? pool.internUtf8(*v) : 0);
                } else {
                    outcome.longExtras.emplace_back(
                        std::uint32_t(row), extra,
                        v ? std::optional<QByteArray>(QByteArray(v->data(), v->size())) : std::nullopt);
                }
                ++extra;
            }
        }
    }
}

// Rows per range of the parallel conversion: large enough that a range's start-up is noise, small
// enough that the threads share the work evenly. A multiple of 64 (see TableColumn::fillReal).
constexpr qsizetype kCsvRangeRows = 32768;
static_assert(kCsvRangeRows % 64 == 0);

// Appends the ranges' texts to the table's pool in range order while later ranges still convert:
// whichever thread finishes a range appends every finished range that is next in order. Appending
// neither copies nor hashes a text, so it keeps up with the threads; the pool indexes the texts
// side by side once all are in (see StringPool::appendSealed).
class OrderedTextJoin {
public:
    explicit OrderedTextJoin(StringPool &pool, std::vector<std::unique_ptr<StringPool>> &rangePools)
        : m_pool(pool), m_rangePools(rangePools), m_firstIds(rangePools.size(), 0),
          m_done(rangePools.size())
    {
    }

    // Holds a range back while the join is far behind, so that the ranges' own pools do not pile
    // up while they wait.
    void waitToStart(std::size_t range)
    {
        while (range > m_next.load(std::memory_order_acquire) + kAheadRanges) {
            tryJoin();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    void finished(std::size_t range)
    {
        m_rangePools[range]->seal();
        m_done[range].store(true, std::memory_order_release);
        tryJoin();
    }

    // The id in the table's pool of a range's text id, once every range is joined and `firstOf`
    // is what the pool's indexing gave.
    std::uint32_t firstId(std::size_t range) const { return m_firstIds[range]; }
    // How many texts the range added there: up to the next range's first.
    std::uint32_t count(std::size_t range) const
    {
        return (range + 1 < m_firstIds.size() ? m_firstIds[range + 1] : m_pool.size()) - m_firstIds[range];
    }

private:
    static constexpr std::size_t kAheadRanges = 8;

    void tryJoin()
    {
        while (true) {
            std::unique_lock guard(m_lock, std::try_to_lock);
            if (!guard.owns_lock())
                return; // the holder sees this range done before it lets go (see below)
            std::size_t next = m_next.load(std::memory_order_relaxed);
            while (next < m_done.size() && m_done[next].load(std::memory_order_acquire)) {
                m_firstIds[next] = m_pool.appendSealed(std::move(*m_rangePools[next]));
                m_rangePools[next].reset();
                ++next;
            }
            m_next.store(next, std::memory_order_release);
            guard.unlock();
            // A range finished after the last look but before the unlock found the lock held.
            if (next >= m_done.size() || !m_done[next].load(std::memory_order_acquire))
                return;
        }
    }

    StringPool &m_pool;
    std::vector<std::unique_ptr<StringPool>> &m_rangePools;
    std::vector<std::uint32_t> m_firstIds;
    std::vector<std::atomic<bool>> m_done;
    std::atomic<std::size_t> m_next{0};
    std::mutex m_lock;
};

} // namespace

RunTable mapCsvRows(CsvSource &source, const PipelineInput &input, RuntimeRecord &record, bool release,
                    const RowTest *test)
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

    // The final columns, sized for every row: each range writes its own rows, so nothing is joined
    // or copied afterwards; rows a failed value skips are dropped at the end.
    RunTable rows;
    rows.resizeRows(std::size_t(limit));
    std::vector<TableColumn *> columnsOut;
    std::vector<TableColumn *> textColumns;
    for (const CsvColumnPlan &plan : plans) {
        TableColumn column(storageOf(plan.type));
        column.resize(std::size_t(limit));
        columnsOut.push_back(&rows.mutableColumn(rows.appendColumn(std::move(column))));
        if (plan.type == ColumnType::text)
            textColumns.push_back(columnsOut.back());
    }
    // Unmapped columns are text columns of the same pool, filled and remapped as the mapped ones.
    std::vector<TableColumn *> extraColumns;
    if (input.keepUnmapped) {
        for (qsizetype p = 0; p < headers.size(); ++p) {
            if (isUsed(used, p))
                continue;
            TableColumn column(TableColumn::Storage::text);
            column.resize(std::size_t(limit));
            column.readyBlanks();
            rows.appendExtraColumn(2, std::move(column));
            extraColumns.push_back(&rows.mutableExtraColumn(rows.extraColumnCount() - 1));
            textColumns.push_back(extraColumns.back());
        }
    }
    CsvConversion job{source, plans, used, input.keepUnmapped, headers.size(), stopRow, columnsOut, extraColumns};

    // With a test, each range's rows are tested before the range converts, on a table of the
    // range's own holding the test's columns: only the rows it keeps get texts. Worth it where there
    // are texts that the test does not read.
    std::vector<bool> tested;
    bool testing = false;
    if (test && test->keep) {
        tested.assign(plans.size(), false);
        for (const std::size_t k : test->columns)
            if (k < plans.size())
                tested[k] = true;
        testing = input.keepUnmapped;
        for (std::size_t k = 0; k < plans.size(); ++k)
            testing = testing || (plans[k].type == ColumnType::text && !tested[k]);
    }
    RowMarks whole(testing ? std::size_t(limit) : 0);
    if (testing)
        job.whole = &whole;
    // Once the test was seen to keep most rows, it saves less than it costs: the later ranges are
    // made whole untested, and the caller's own test drops what it does not keep of them.
    std::atomic<qsizetype> testedRows{0};
    std::atomic<qsizetype> keptRows{0};
    const auto worthTesting = [&] {
        const qsizetype seen = testedRows.load(std::memory_order_relaxed);
        return seen < 2 * kCsvRangeRows || keptRows.load(std::memory_order_relaxed) * 2 <= seen;
    };
    // Marks the rows of [begin, end) that the test keeps; gives how many.
    const auto testRange = [&](qsizetype begin, qsizetype end) {
        RunTable own;
        own.resizeRows(std::size_t(end - begin));
        std::vector<TableColumn *> ownColumns;
        for (const CsvColumnPlan &plan : plans) {
            TableColumn column(storageOf(plan.type));
            column.resize(std::size_t(end - begin));
            ownColumns.push_back(&own.mutableColumn(own.appendColumn(std::move(column))));
        }
        // Its own stop: the conversion of the whole meets every failure again.
        std::atomic<qsizetype> ownStop{std::numeric_limits<qsizetype>::max()};
        const std::vector<TableColumn *> noExtras;
        CsvConversion ownJob{source, plans, used, false, headers.size(), ownStop, ownColumns, noExtras};
        ownJob.rowOffset = begin;
        ownJob.only = &tested;
        CsvRangeOutcome outcome;
        convertCsvRange(ownJob, begin, end, own.pool(), outcome);
        for (const auto &[row, column, value] : outcome.oddCells)
            own.setCell(row, column, value);
        const RowMarks kept = test->keep(own);
        qsizetype count = 0;
        kept.forEach([&](std::size_t, std::size_t row) {
            whole.mark(std::size_t(begin) + row);
            ++count;
        });
        testedRows.fetch_add(end - begin, std::memory_order_relaxed);
        keptRows.fetch_add(count, std::memory_order_relaxed);
        return count;
    };
    const auto makeWhole = [&](qsizetype begin, qsizetype end) {
        for (qsizetype r = begin; r < end; r += 64) {
            const qsizetype n = std::min<qsizetype>(64, end - r);
            whole.markWord(std::size_t(r / 64), n == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1);
        }
        return end - begin;
    };

    // Rows are independent of each other: ranges of them convert in parallel, and the outcome is
    // read in row order afterwards, as one pass would have met it.
    const qsizetype rangeCount = std::max<qsizetype>(1, (limit + kCsvRangeRows - 1) / kCsvRangeRows);
    std::vector<CsvRangeOutcome> outcomes(static_cast<size_t>(rangeCount));
    std::vector<std::unique_ptr<StringPool>> rangePools(static_cast<size_t>(rangeCount));
    for (auto &pool : rangePools)
        pool = std::make_unique<StringPool>();
    OrderedTextJoin texts(rows.pool(), rangePools);
    auto convertOne = [&](qsizetype i) {
        const qsizetype begin = i * kCsvRangeRows;
        const qsizetype end = std::min(limit, (i + 1) * kCsvRangeRows);
        texts.waitToStart(size_t(i));
        StringPool &pool = *rangePools[size_t(i)];
        try {
            // The ranges start at multiples of 64 rows: each marks words of its own.
            const qsizetype made = !testing ? end - begin
                : worthTesting()            ? testRange(begin, end)
                                            : makeWhole(begin, end);
            if (!textColumns.empty() && made > 0) {
                // Room for a column of distinct texts: the index need not regrow, and the texts, which
                // the rows' bytes bound, lie in one block whose unwritten end is given back whole.
                pool.reserve(std::size_t(made));
                if (made * 4 >= end - begin)
                    pool.reserveBytes(source.rowBytes(begin, end));
            }
            convertCsvRange(job, begin, end, pool, outcomes[size_t(i)]);
        } catch (...) {
            // The later ranges wait for this one's texts to join: it ends as finished either way.
            texts.finished(size_t(i));
            throw;
        }
        if (release)
            source.releaseRows(begin, end);
        texts.finished(size_t(i));
    };
    if (rangeCount == 1)
        convertOne(0);
    else
        forEachSideBySide(std::size_t(rangeCount), [&convertOne](std::size_t i) { convertOne(qsizetype(i)); });
    if (!textColumns.empty()) {
        const StringPool::FirstIds firstOf = rows.pool().joinAppended(forEachSideBySide);
        const auto remap = [&](std::size_t i) {
            const auto begin = std::size_t(qsizetype(i) * kCsvRangeRows);
            const auto end = std::size_t(std::min(limit, qsizetype(i + 1) * kCsvRangeRows));
            // The range's text ids from 1 on are the pool's from firstId(i) on.
            std::vector<std::uint32_t> map;
            firstOf.fill(texts.firstId(i), texts.firstId(i) + texts.count(i), map);
            for (TableColumn *column : textColumns)
                column->remapTextIds(begin, end, [&](std::uint32_t id) { return id ? map[id - 1] : 0; });
        };
        if (rangeCount == 1)
            remap(0);
        else
            forEachSideBySide(std::size_t(rangeCount), remap);
    }

    endConversion(firstRangeEnd(outcomes), headers, used, input.keepUnmapped, record);

    // The cells of another kind, the unmapped fields past the header, and then the rows that were
    // skipped.
    std::vector<std::uint32_t> dropped;
    for (CsvRangeOutcome &o : outcomes) {
        for (const auto &[row, column, value] : o.oddCells)
            rows.setCell(row, column, value);
        for (const auto &[row, extra, text] : o.longExtras) {
            while (rows.extraColumnCount() <= extra) {
                TableColumn column(TableColumn::Storage::text);
                column.resize(std::size_t(limit));
                rows.appendExtraColumn(2, std::move(column));
            }
            TableColumn &column = rows.mutableExtraColumn(extra);
            if (text && text->isEmpty())
                column.setBlank(row);
            else
                column.fillText(row, text ? rows.pool().internUtf8(QUtf8StringView(*text)) : 0);
        }
        dropped.insert(dropped.end(), o.dropped.begin(), o.dropped.end());
        o = CsvRangeOutcome();
    }
    if (!testing) {
        rows.dropRows(dropped);
        return rows;
    }
    for (const std::uint32_t row : dropped)
        whole.unmark(row);
    rows.keepRows(whole, forEachSideBySide); // each column on a core of its own
    return rows;
}

} // namespace qv
