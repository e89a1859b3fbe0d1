// The run table of a workbook source, made straight from the sheet's compact cells: ranges of rows
// convert side by side into the final columns, each range writing its own rows, and what they met
// is read in row order afterwards, as one pass would have met it. The usual cells (numbers, texts a
// text column shows as they are, dates) go into the columns' typed arrays directly, their texts as
// the workbook pool's ids, which the table shares; every other cell goes through
// excelCellToColumnValue, as a workbook model's cell would.

#include "tables/import/row_conversion.h"

#include "core/datetime/civil_time.h"
#include "tables/import/import_error.h"
#include "tables/xlsx/xlsx_cell_value.h"
#include "tables/xlsx/xlsx_number_format.h"
#include "tables/xlsx/xlsx_source.h"

#include <QtConcurrent/QtConcurrentMap>

#include <atomic>
#include <bit>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <tuple>

namespace qv {

namespace {

using Block = SheetCells::Block;

// Rows per range: large enough that a range's start-up is noise, small enough that the threads
// share the work evenly. A multiple of 64 (see TableColumn::fillReal).
constexpr qsizetype kRangeRows = 32768;
static_assert(kRangeRows % 64 == 0);

// A text id of a range's own pool (a text the conversion made), until the ranges' pools join the
// table's.
constexpr std::uint32_t kRangeText = 0x80000000u;

// What the conversion needs of a cell style, worked out once.
struct StyleFacts {
    bool textAsIs = false;  // a text column shows a text in this style as it is
    bool timeOnly = false;  // a serial in this style is a time of day
    bool showsTime = false; // the style's code shows a time of day
};

struct ColumnPlan {
    const ResolvedColumn *resolved = nullptr;
    qsizetype position = -1;    // among the source's headers; -1 when the column takes no cell
    qsizetype sheetColumn = -1; // the sheet column of that header
    TableColumn *out = nullptr;
};

struct ExtraPlan {
    qsizetype position = 0;
    qsizetype sheetColumn = 0;
    TableColumn *values = nullptr;
};

struct RangeOutcome : RangeEnd {
    std::vector<std::uint32_t> dropped; // rows a failed value skips
    // Cells that are not of their column's kind (0 in a text column, say), set once the ranges are
    // done: row, column, value; for the extra columns the same, and how a cell was shown.
    std::vector<std::tuple<std::uint32_t, std::uint32_t, FormulaValue>> oddCells;
    std::vector<std::tuple<std::uint32_t, std::uint32_t, FormulaValue>> oddExtras;
    std::vector<std::tuple<std::uint32_t, std::uint32_t, ExtraShown>> shown;
    std::unique_ptr<StringPool> texts; // the texts the range made
    std::exception_ptr error;
};

// What the ranges share, read-only but for the first stopping row found so far, past which no
// range goes on, and the final columns, of which each range writes its own rows.
struct SheetConversion {
    SheetConversion(const XlsxSource &s, const SheetCells &cells, const StringPool &texts, const Workbook &styles)
        : source(s), sheet(cells), pool(texts), book(styles)
    { }
    const XlsxSource &source;
    const SheetCells &sheet;
    const StringPool &pool;
    const Workbook &book;
    std::vector<ColumnPlan> plans;
    std::vector<ExtraPlan> extras;
    std::vector<StyleFacts> styles;
    DetectedDateFormats detected;
    std::atomic<qsizetype> stopRow{std::numeric_limits<qsizetype>::max()};
};

StyleFacts styleFactsOf(const XlsxSource &source, std::uint32_t style)
{
    StyleFacts facts;
    const QString &code = source.workbook()->styles[style].numberFormat;
    facts.timeOnly = numberFormatKind(code) == NumberFormatKind::Time;
    facts.showsTime = numberFormatShowsTime(code);
    // A text section shows its text through copies of it and fixed literals, whatever the text:
    // when a text unlike any literal comes out as it went in, every text does.
    const ColumnDefinition text(QString(), ColumnType::text, QString());
    const auto shows = [&](const QString &t) {
        const Cell probe = Cell::makeText(t, style);
        const FormulaResult r = excelCellToColumnValue(source, 0, &probe, text);
        return r.ok() && r->isText() && r->asText() == t;
    };
    facts.textAsIs = shows(QStringLiteral("\u0001\u16A0probe\u0002")) && shows(QStringLiteral("")) && shows(QString());
    return facts;
}

qint64 serialMicros(double serial, bool date1904, bool midnight)
{
    CivilDateTime c = serialToCivil(serial, date1904);
    if (midnight)
        c.hour = c.minute = c.second = c.microsecond = 0;
    return civilToMicros(c, false).value_or(0);
}

bool wholeDay(double serial)
{
    return std::llround(serial * 86400000.0) % 86400000 == 0;
}

// The slot of a column that takes the empty text.
void fillBlank(TableColumn &out, std::size_t row)
{
    if (out.storage() == TableColumn::Storage::text)
        out.fillText(row, 0); // the null text: the empty text of a text column
    else
        out.fillBlank(row);
}

// Puts a converted value into its slot, or beside the column when it is of another kind.
void putValue(const FormulaValue &v, TableColumn &out, std::size_t row, std::uint32_t column, RangeOutcome &outcome)
{
    switch (out.storage()) {
    case TableColumn::Storage::text:
        if (v.isText()) {
            if (v.asText().isNull()) {
                out.fillText(row, 0);
                return;
            }
            if (!outcome.texts)
                outcome.texts = std::make_unique<StringPool>();
            out.fillText(row, kRangeText | outcome.texts->intern(v.asText()));
            return;
        }
        break;
    case TableColumn::Storage::real:
        if (v.isReal()) {
            out.fillReal(row, v.asReal());
            return;
        }
        break;
    case TableColumn::Storage::dateTime:
        if (v.isDateTime() && !v.asDateTime().utc) {
            out.fillDateTime(row, v.asDateTime().micros);
            return;
        }
        break;
    default: break;
    }
    if (v.isText() && v.asText().isNull()) {
        out.fillBlank(row);
        return;
    }
    outcome.oddCells.emplace_back(std::uint32_t(row), column, v);
}

// Converts the cell at `cell` of held row `i` of `b` into row `row` of column `k`; the failure when
// it does not convert.
std::optional<FormulaFailure> convertCell(SheetConversion &job, std::size_t k, const Block &b, std::size_t cell,
                                          std::size_t row, DetectedDateFormats &detected, RangeOutcome &outcome)
{
    const ColumnPlan &plan = job.plans[k];
    TableColumn &out = *plan.out;
    const std::uint8_t kindByte = b.kinds[cell];
    const auto kind = CellKind(kindByte & SheetCells::kKindMask);
    const std::uint32_t style = b.styles[cell];
    switch (plan.resolved->column->type) {
    case ColumnType::number:
        if (kind == CellKind::Number) {
            const double v = std::bit_cast<double>(b.values[cell]);
            out.fillReal(row, (kindByte & SheetCells::kIntegral) ? double(std::int64_t(v)) : v);
            return std::nullopt;
        }
        break;
    case ColumnType::text:
        if (kind == CellKind::Text && job.styles[style].textAsIs) {
            out.fillText(row, std::uint32_t(b.values[cell]));
            return std::nullopt;
        }
        break;
    case ColumnType::date:
        if (kind == CellKind::DateSerial && !job.styles[style].timeOnly) {
            const double serial = std::bit_cast<double>(b.values[cell]);
            const bool midnight = wholeDay(serial) && !job.styles[style].showsTime;
            out.fillDateTime(row, serialMicros(serial, job.book.date1904, midnight));
            return std::nullopt;
        }
        break;
    }
    const Cell c = SheetCells::cellAt(b, cell, job.pool);
    FormulaResult v = excelCellToColumnValue(job.source, plan.position, &c, *plan.resolved->column, &detected);
    if (!v.ok())
        return v.failure();
    putValue(*v, out, row, std::uint32_t(k), outcome);
    return std::nullopt;
}

// The value an unmapped column carries for a cell with a value (workbookExtraValue), into row `row`
// of extra column `k`.
void convertExtra(SheetConversion &job, std::size_t k, const Block &b, std::size_t cell, std::size_t row,
                  RangeOutcome &outcome)
{
    TableColumn &out = *job.extras[k].values;
    const std::uint8_t kindByte = b.kinds[cell];
    const auto kind = CellKind(kindByte & SheetCells::kKindMask);
    const std::uint64_t word = b.values[cell];
    const auto storage = out.storage();
    ExtraShown shown = ExtraShown::value;
    switch (kind) {
    case CellKind::Number:
        if ((kindByte & SheetCells::kIntegral) && storage == TableColumn::Storage::integer) {
            out.fillInteger(row, std::int64_t(std::bit_cast<double>(word)));
            return;
        }
        if (!(kindByte & SheetCells::kIntegral) && storage == TableColumn::Storage::real) {
            out.fillReal(row, std::bit_cast<double>(word));
            return;
        }
        break;
    case CellKind::Text:
    case CellKind::Error:
        if (storage == TableColumn::Storage::text) {
            out.fillText(row, std::uint32_t(word));
            return;
        }
        break;
    case CellKind::Boolean:
        if (storage == TableColumn::Storage::boolean) {
            out.fillBoolean(row, word != 0);
            return;
        }
        break;
    case CellKind::DateSerial: {
        const StyleFacts &facts = job.styles[b.styles[cell]];
        const double serial = std::bit_cast<double>(word);
        if (facts.timeOnly) {
            shown = ExtraShown::timeOfDay;
            if (storage == TableColumn::Storage::real)
                out.fillReal(row, serial);
            else
                outcome.oddExtras.emplace_back(std::uint32_t(row), std::uint32_t(k), FormulaValue::real(serial));
        } else {
            const bool date = wholeDay(serial) && !facts.showsTime;
            shown = date ? ExtraShown::date : ExtraShown::value;
            const qint64 micros = serialMicros(serial, job.book.date1904, date);
            if (storage == TableColumn::Storage::dateTime && !out.utc())
                out.fillDateTime(row, micros);
            else
                outcome.oddExtras.emplace_back(std::uint32_t(row), std::uint32_t(k), FormulaValue::dateTime(micros));
        }
        if (shown != ExtraShown::value)
            outcome.shown.emplace_back(std::uint32_t(row), std::uint32_t(k), shown);
        return;
    }
    case CellKind::Empty: return;
    }
    const Cell c = SheetCells::cellAt(b, cell, job.pool);
    outcome.oddExtras.emplace_back(std::uint32_t(row), std::uint32_t(k), workbookExtraValue(c, job.book).first);
}

// The storage of an extra column: that of the value of its first cell with one among the rows.
TableColumn::Storage extraStorage(const SheetConversion &job, qsizetype sheetColumn, qsizetype firstRow, qsizetype endRow)
{
    const SheetCells &sheet = job.sheet;
    for (SheetCells::RowAt at = sheet.firstRowFrom(firstRow); at.block < sheet.blocks.size(); ++at.block, at.row = 0) {
        const Block &b = sheet.blocks[at.block];
        for (; at.row < b.rowNumbers.size() && qsizetype(b.rowNumbers[at.row]) < endRow; ++at.row) {
            const std::size_t cell = b.find(at.row, std::size_t(sheetColumn));
            if (cell == SIZE_MAX)
                continue;
            const std::uint8_t kindByte = b.kinds[cell];
            switch (CellKind(kindByte & SheetCells::kKindMask)) {
            case CellKind::Empty: continue;
            case CellKind::Number:
                return (kindByte & SheetCells::kIntegral) ? TableColumn::Storage::integer : TableColumn::Storage::real;
            case CellKind::Text:
            case CellKind::Error: return TableColumn::Storage::text;
            case CellKind::Boolean: return TableColumn::Storage::boolean;
            case CellKind::DateSerial:
                return job.styles[b.styles[cell]].timeOnly ? TableColumn::Storage::real
                                                           : TableColumn::Storage::dateTime;
            }
        }
        if (at.row < b.rowNumbers.size())
            break;
    }
    return TableColumn::Storage::none;
}

// Converts data rows [begin, end) into their rows of the final columns.
void convertRange(SheetConversion &job, qsizetype begin, qsizetype end, RangeOutcome &outcome)
{
    const SheetCells &sheet = job.sheet;
    const qsizetype start = job.source.dataStart();
    DetectedDateFormats detected = job.detected;
    SheetCells::RowAt at = sheet.firstRowFrom(start + begin);
    for (qsizetype r = begin; r < end; ++r) {
        if (r > job.stopRow.load(std::memory_order_relaxed))
            break; // an earlier row stops the conversion: what follows is never used
        // The held row of this data row, if any.
        const Block *b = nullptr;
        std::size_t i = 0;
        while (at.block < sheet.blocks.size() && at.row >= sheet.blocks[at.block].rowNumbers.size()) {
            ++at.block;
            at.row = 0;
        }
        if (at.block < sheet.blocks.size() && qsizetype(sheet.blocks[at.block].rowNumbers[at.row]) == start + r) {
            b = &sheet.blocks[at.block];
            i = at.row++;
        }
        const auto row = std::size_t(r);
        bool keep = true;
        for (std::size_t k = 0; k < job.plans.size() && keep; ++k) {
            const ColumnPlan &plan = job.plans[k];
            const std::size_t cell = b && plan.sheetColumn >= 0 ? b->find(i, std::size_t(plan.sheetColumn)) : SIZE_MAX;
            if (cell == SIZE_MAX || CellKind(b->kinds[cell] & SheetCells::kKindMask) == CellKind::Empty) {
                fillBlank(*plan.out, row);
                continue;
            }
            const std::optional<FormulaFailure> failure = convertCell(job, k, *b, cell, row, detected, outcome);
            if (!failure)
                continue;
            const std::optional<InvalidOp> op = plan.resolved->invalidOp;
            if (op == InvalidOp::skip || op == InvalidOp::skipD) {
                keep = false;
                outcome.dropped.push_back(std::uint32_t(row));
            } else if (op == InvalidOp::setEmpty || op == InvalidOp::setEmptyD) {
                fillBlank(*plan.out, row);
            } else if (op == InvalidOp::setZero) {
                putValue(FormulaValue::real(0), *plan.out, row, std::uint32_t(k), outcome);
            } else {
                // No action, stop or stopD: the conversion ends here, with the value's own message.
                outcome.failedRow = r;
                outcome.message = failure->message;
                lowerStopRow(job.stopRow, r);
                keep = false;
                end = r; // nothing after this row counts
            }
        }
        if (!keep)
            continue;
        if (outcome.firstKept < 0)
            outcome.firstKept = r;
        if (!b)
            continue;
        for (std::size_t k = 0; k < job.extras.size(); ++k) {
            const std::size_t cell = b->find(i, std::size_t(job.extras[k].sheetColumn));
            if (cell != SIZE_MAX)
                convertExtra(job, k, *b, cell, row, outcome);
        }
    }
}

} // namespace

RunTable mapXlsxRows(const XlsxSource &source, const PipelineInput &input, RuntimeRecord &record)
{
    record.unmappedHeaders.clear();
    const std::vector<ResolvedColumn> columns = resolveColumns(input, record);
    const std::vector<bool> used = usedPositions(columns);
    const QStringList &headers = source.headers();
    const qsizetype limit = rowLimit(record, source.rowCount());
    const WorkbookCells &cells = *source.cells();
    SheetConversion job(source, *source.sheet(), *cells.texts, cells.book);
    // Only the styles the sheet's cells use are looked at: a workbook may have thousands.
    {
        std::vector<bool> usedStyles(cells.book.styles.size(), false);
        for (const Block &b : job.sheet.blocks)
            for (const std::uint32_t style : b.styles)
                usedStyles[style] = true;
        job.styles.resize(usedStyles.size());
        for (std::uint32_t style = 0; style < usedStyles.size(); ++style)
            if (usedStyles[style])
                job.styles[style] = styleFactsOf(source, style);
    }

    // The final columns, sized for every row: each range writes its own rows; rows a failed value
    // skips are dropped at the end.
    RunTable rows(cells.texts);
    rows.resizeRows(std::size_t(limit));
    std::vector<TableColumn *> textColumns;
    for (const ResolvedColumn &rc : columns) {
        TableColumn column(storageOf(rc.column->type));
        column.resize(std::size_t(limit));
        if (rc.column->type != ColumnType::text)
            column.readyBlanks();
        ColumnPlan plan;
        plan.resolved = &rc;
        plan.out = &rows.mutableColumn(rows.appendColumn(std::move(column)));
        // An index past the sheet's width (a stale mapping) reads like an absent cell.
        if (rc.fileIndex >= 0 && rc.fileIndex < headers.size()) {
            plan.position = rc.fileIndex;
            plan.sheetColumn = source.sheetColumns()[std::size_t(rc.fileIndex)];
        }
        if (rc.column->type == ColumnType::text)
            textColumns.push_back(plan.out);
        else if (rc.column->type == ColumnType::date && rc.column->format.isEmpty() && plan.position >= 0) {
            if (std::size_t(plan.position) >= job.detected.size())
                job.detected.resize(std::size_t(plan.position) + 1);
            auto &slot = job.detected[std::size_t(plan.position)];
            if (!slot)
                slot = detectSheetColumnDateFormat(source, plan.position);
        }
        job.plans.push_back(plan);
    }
    std::vector<qsizetype> unusedPositions;
    if (input.keepUnmapped)
        for (qsizetype p = 0; p < headers.size(); ++p)
            if (!isUsed(used, p))
                unusedPositions.push_back(p);
    for (const qsizetype p : unusedPositions) {
        const qsizetype sheetColumn = source.sheetColumns()[std::size_t(p)];
        TableColumn column(extraStorage(job, sheetColumn, source.dataStart(), source.dataStart() + limit));
        column.resize(std::size_t(limit));
        if (column.storage() == TableColumn::Storage::text)
            textColumns.push_back(nullptr); // placed below, once the column has its home
        rows.appendExtraColumn(1, std::move(column));
        job.extras.push_back({p, sheetColumn, nullptr});
    }
    for (std::size_t k = 0; k < job.extras.size(); ++k) {
        job.extras[k].values = &rows.mutableExtraColumn(k);
        if (job.extras[k].values->storage() == TableColumn::Storage::text)
            textColumns.push_back(job.extras[k].values);
    }
    std::erase(textColumns, nullptr);

    const qsizetype rangeCount = std::max<qsizetype>(1, (limit + kRangeRows - 1) / kRangeRows);
    std::vector<RangeOutcome> outcomes(static_cast<std::size_t>(rangeCount));
    const auto convertOne = [&](std::size_t i) {
        try {
            convertRange(job, qsizetype(i) * kRangeRows, std::min(limit, qsizetype(i + 1) * kRangeRows), outcomes[i]);
        } catch (...) {
            outcomes[i].error = std::current_exception();
        }
    };
    if (rangeCount == 1)
        convertOne(0);
    else
        forEachSideBySide(std::size_t(rangeCount), convertOne);
    for (RangeOutcome &o : outcomes)
        if (o.error)
            std::rethrow_exception(o.error);

    // The texts the ranges made join the table's pool in range order, and their ids become ids there.
    std::vector<std::uint32_t> firstIds(outcomes.size(), 0);
    bool made = false;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (outcomes[i].texts) {
            firstIds[i] = rows.pool().appendSealed(std::move(*outcomes[i].texts));
            outcomes[i].texts.reset();
            made = true;
        }
    }
    if (made) {
        const StringPool::FirstIds firstOf = rows.pool().joinAppended(forEachSideBySide);
        forEachSideBySide(outcomes.size(), [&](std::size_t i) {
            if (!firstIds[i])
                return;
            const auto begin = std::size_t(qsizetype(i) * kRangeRows);
            const auto end = std::size_t(std::min(limit, qsizetype(i + 1) * kRangeRows));
            const std::uint32_t base = firstIds[i] - 1;
            for (TableColumn *column : textColumns)
                column->remapTextIds(begin, end, [&](std::uint32_t id) {
                    return (id & kRangeText) ? firstOf(base + (id & ~kRangeText)) : id;
                });
        });
    }

    endConversion(firstRangeEnd(outcomes), headers, used, input.keepUnmapped, record);

    std::vector<std::uint32_t> dropped;
    for (RangeOutcome &o : outcomes) {
        for (const auto &[row, column, value] : o.oddCells)
            rows.setCell(row, column, value);
        for (const auto &[row, extra, value] : o.oddExtras)
            rows.mutableExtraColumn(extra).set(row, value, rows.pool());
        for (const auto &[row, extra, shown] : o.shown)
            rows.mutableExtraShown(extra).fillInteger(row, std::int64_t(shown));
        dropped.insert(dropped.end(), o.dropped.begin(), o.dropped.end());
        o = RangeOutcome();
    }
    rows.dropRows(dropped);
    return rows;
}

} // namespace qv
