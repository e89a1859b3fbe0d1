#include "runtime/column_fill.h"

#include "core/formula/column_arithmetic.h"
#include "core/formula/formula_registry.h"
#include "core/formula/formula_row_state.h"
#include "core/formula/parsed_formula.h"
#include "runtime/chunk_list.h"
#include "runtime/filter_engine.h"
#include "runtime/parallel_work.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/run_state.h"
#include "runtime/sources/column_fill_sources.h"
#include "runtime/sources/webhook_executor.h"
#include "runtime/stage_progress.h"

#include <algorithm>
#include <array>
#include <exception>
#include <iostream>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

namespace qv {

namespace {

// Rows go through the fill in chunks of this many; an AI text request carries one chunk.
constexpr qsizetype kChunkSize = 5;
// Concurrent AI image requests of a chunk.
constexpr qsizetype kImageGroupSize = 3;
// Rows between two looks at the time slice: the clock read stays negligible against the row work.
constexpr std::size_t kRowsPerSliceCheck = 256;

enum class Source { formula, aiText, aiImage, http, dateExpression, fixedValue };

const FormulaValue &errorCell()
{
    static const FormulaValue cell = FormulaValue::text(QStringLiteral("#ERROR"));
    return cell;
}

// The cell of a computed value in a column of `type`; "#ERROR" when it does not convert. Values that
// already have the column's kind are kept as they are (each conversion would give them back unchanged).
FormulaValue convertCell(FormulaValue value, ColumnType type, const QString &format)
{
    switch (type) {
    case ColumnType::number: {
        if (value.isReal())
            return value;
        Conversion<double> number = value.toNumber();
        if (!number.ok)
            return errorCell();
        return number.value ? FormulaValue::real(*number.value) : FormulaValue();
    }
    case ColumnType::date: {
        if (value.isDateTime())
            return value;
        Conversion<FormulaDateTime> date = value.toDate(format);
        if (!date.ok)
            return errorCell();
        return date.value ? FormulaValue::dateTime(*date.value) : FormulaValue();
    }
    case ColumnType::text:
    default: {
        if (value.isText())
            return value;
        Conversion<QString> text = value.toText();
        if (!text.ok)
            return errorCell();
        return text.value ? FormulaValue::text(std::move(*text.value)) : FormulaValue();
    }
    }
}

// Everything one fill decides before its first row.
struct FillPlan {
    Source source = Source::fixedValue;
    ColumnType type = ColumnType::text;
    QString format;
    bool isNew = false;
    qsizetype position = 0;
    // The value node of formula and date sources, parsed once so that call sites keep their state
    // (sequences, random generators) from row to row.
    std::optional<ParsedFormula> formula;
    // The formula compiled to read number columns directly, for a number column whose formula is
    // plain arithmetic; rows it declines go through the formula as every other row does.
    std::optional<ColumnArithmetic> arithmetic;
    // The converted cell of the sources whose node is a text literal: the same for every row.
    FormulaValue constantCell;
    // Copies, so that nothing the fill awaits refers to the caller's column.
    std::optional<WebhookConfig> webhook;
    std::optional<TextGenerationConfig> autofill;
    std::optional<ImageGenerationConfig> imagen;
    // A copy for the length of the fill: installing other sources meanwhile leaves this fill alone.
    AiFillSources ai;
    QStringList columnIds;
    const FormulaVariables *variables = nullptr;
};

// Where the fill writes. A new column of a formula, date or fixed source is built beside the table and
// appended whole when it is full, so that its formula sees the table without it (as every row did
// before its cell was computed); a new column of the other sources joins the table first, as its
// requests write the cells of rows already filled once.
struct FillTarget {
    RunTable &table;
    std::optional<TableColumn> building;

    void set(const FillPlan &plan, std::size_t row, const FormulaValue &cell)
    {
        if (building)
            building->set(row, cell, table.pool());
        else
            table.setCell(row, std::size_t(plan.position), cell);
    }
};

// The first pass over a row, for every source but the HTTP request of a text column: evaluate, convert, set
// the cell. Gives whether the row counts as done (a failed evaluation does not).
bool fillPlainRow(const FillPlan &plan, FillTarget &target, std::size_t row)
{
    if (!plan.formula) {
        target.set(plan, row, plan.constantCell);
        return true;
    }
    // A real number is the number column's cell as it is (convertCell keeps it).
    double number;
    if (plan.arithmetic && plan.arithmetic->evaluate(target.table, row, number)) {
        target.set(plan, row, FormulaValue::real(number));
        return true;
    }
    const TableRow view(target.table, row);
    FormulaResult result = plan.formula->evaluate(FormulaContext{plan.columnIds, view, *plan.variables});
    if (!result.ok()) {
        target.set(plan, row, errorCell());
        return false;
    }
    target.set(plan, row, convertCell(std::move(result).value(), plan.type, plan.format));
    return true;
}

struct FillCounter {
    StageProgress &progress;
    double selected = 0;
    std::size_t done = 0;

    void advance(std::size_t rows)
    {
        done += rows;
        progress.reportProgress(double(done) / selected);
    }
};

// One row of an AI image group. Never throws: a failure is handed back in `failure` so that the group
// is awaited whole before it is judged.
QCoro::Task<void> fillImageCell(RunContext &context, RunState &state, const FillPlan &plan, std::size_t row,
                                FillCounter &counter, std::exception_ptr &failure)
{
    try {
        const TableRow view(state.rows, row);
        QString cell = co_await plan.ai.generateImageForRow(context, state, *plan.imagen, view);
        state.rows.setCell(row, std::size_t(plan.position), FormulaValue::text(std::move(cell)));
        counter.advance(1);
    } catch (...) {
        failure = std::current_exception();
    }
}

QString failureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RunError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

bool isCancellation(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RunCancelled &) {
        return true;
    } catch (...) {
        return false;
    }
}

QCoro::Task<void> fillImageChunk(RunContext &context, RunState &state, const FillPlan &plan,
                                 std::span<const std::uint32_t> rows, FillCounter &counter)
{
    for (std::span<const std::uint32_t> group : chunkList(kImageGroupSize, rows)) {
        context.throwIfCancelled();
        std::vector<std::exception_ptr> failures(group.size());
        std::vector<QCoro::Task<void>> running;
        running.reserve(group.size());
        for (std::size_t i = 0; i < group.size(); ++i)
            running.push_back(fillImageCell(context, state, plan, group[i], counter, failures[i]));
        for (QCoro::Task<void> &task : running)
            co_await std::move(task);
        // A cancelled request cancels the fill; any other failure costs the group its cells, not the fill.
        std::exception_ptr reported;
        for (const std::exception_ptr &failure : failures) {
            if (!failure)
                continue;
            if (isCancellation(failure))
                std::rethrow_exception(failure);
            if (!reported)
                reported = failure;
        }
        if (reported)
            std::cout << "AI image generation failed: " << failureText(reported).toStdString() << std::endl;
    }
}

// The rows a fill walks, in table order: those listed, or every row of the table (no list is made for
// them, which for a large table would be as much fresh memory as a column of texts).
struct RowSelection {
    std::span<const std::uint32_t> listed;
    std::optional<std::size_t> allRows; // the table's row count when every row is selected

    std::size_t size() const { return allRows ? *allRows : listed.size(); }
    // The chunk of at most `n` rows from position `from`, in `buffer` when the rows are not listed.
    template <std::size_t N>
    std::span<const std::uint32_t> chunk(std::size_t from, std::array<std::uint32_t, N> &buffer) const
    {
        const std::size_t n = std::min(N, size() - from);
        if (!allRows)
            return listed.subspan(from, n);
        std::iota(buffer.begin(), buffer.begin() + std::ptrdiff_t(n), std::uint32_t(from));
        return std::span<const std::uint32_t>(buffer.data(), n);
    }
};

// The walk over the selected rows in chunks, then the client closed.
QCoro::Task<void> fillSelected(RowSelection selected, FillPlan &plan, FillTarget &target, RunContext &context,
                               RunState &state, StageProgress &progress)
{
    FillCounter counter{progress, double(selected.size())};
    std::optional<WebhookExecutor> executor;
    if (plan.source == Source::http)
        executor.emplace();
    // The client is closed however the fill ends: completed, failed or cancelled.
    struct ClientCloser {
        std::optional<WebhookExecutor> &executor;
        ~ClientCloser()
        {
            if (!executor)
                return;
            try {
                closeRequestClient(*executor);
            } catch (...) {
                // Runs while a failure may be unwinding; the client goes with the executor anyway.
            }
        }
    } closer{executor};

    // Only a text column sends requests; number and date columns keep the "#ERROR" of the empty text.
    const bool requests = plan.source == Source::http && plan.type == ColumnType::text;
    const bool aiText = plan.source == Source::aiText;
    const bool aiImage = plan.source == Source::aiImage;
    AiHistory history;
    bool aiTextStopped = false;
    std::vector<std::size_t> chunkRows;
    chunkRows.reserve(std::size_t(kChunkSize));

    std::size_t sinceSliceCheck = kRowsPerSliceCheck; // look at the slice before the first row
    std::array<std::uint32_t, std::size_t(kChunkSize)> chunkBuffer;
    for (std::size_t from = 0; from < selected.size(); from += std::size_t(kChunkSize)) {
        const std::span<const std::uint32_t> chunk = selected.chunk(from, chunkBuffer);
        if (sinceSliceCheck >= kRowsPerSliceCheck) {
            sinceSliceCheck = 0;
            if (context.sliceOver())
                co_await context.yieldNow();
        }
        sinceSliceCheck += chunk.size();

        if (requests) {
            for (const std::uint32_t row : chunk) {
                context.throwIfCancelled();
                const TableRow view(state.rows, row);
                QString text = co_await fetchWebhookValue(*executor, state, *plan.webhook, view, &context);
                target.set(plan, row, FormulaValue::text(std::move(text)));
                counter.advance(1);
            }
            continue;
        }

        for (const std::uint32_t row : chunk) {
            const bool counted = fillPlainRow(plan, target, row);
            if (counted && !aiText && !aiImage)
                counter.advance(1);
        }

        if (aiImage || (aiText && !aiTextStopped)) {
            chunkRows.clear();
            for (const std::uint32_t row : chunk)
                chunkRows.push_back(row);
            if (aiImage) {
                co_await fillImageChunk(context, state, plan, chunk, counter);
            } else {
                context.throwIfCancelled();
                const bool sent = co_await plan.ai.autofillRows(context, state, chunkRows, int(plan.position),
                                                                *plan.autofill, history);
                // A chunk counts as a full one, also the shorter last chunk; progress above 1 shows as full.
                counter.advance(std::size_t(kChunkSize));
                if (!sent)
                    aiTextStopped = true;
            }
        }
    }
}

// The cells of a new column that a formula without row-to-row state gives, computed in ranges of
// rows on several threads, each with a tree of its own (call sites keep caches). A number column's
// real numbers go straight into the column; every other cell waits in its range's list, to be set
// on the run's thread, as setting it may write the table's pool, which others may be reading there.
struct ParallelFill {
    TableColumn column;
    std::vector<std::vector<std::pair<std::uint32_t, FormulaValue>>> later; // per range, in row order
};

bool fillsInParallel(const FillPlan &plan, std::size_t rows)
{
    return plan.isNew && plan.formula && (plan.source == Source::formula || plan.source == Source::dateExpression)
        && worthSplitting(rows) && !keepsStateBetweenRows(*plan.formula);
}

void evaluateInParallel(const FillPlan &plan, const QString &expression, const RunTable &table, ParallelFill &fill,
                        const CancelToken *cancel)
{
    const std::size_t n = table.rowCount();
    const bool numbers = plan.type == ColumnType::number;
    if (numbers)
        fill.column = TableColumn(TableColumn::Storage::real);
    fill.column.resize(n);
    const RowRanges ranges = rowRanges(n);
    fill.later.resize(ranges.count());
    forEachPiece(
        ranges.count(),
        [&](std::size_t r) {
            const ParsedFormula formula = parseFormula(expression);
            std::vector<std::pair<std::uint32_t, FormulaValue>> &later = fill.later[r];
            std::array<double, ColumnArithmetic::kBlockRows> block;
            for (std::size_t from = ranges.begin(r); from < ranges.end(r); from += block.size()) {
                const std::size_t to = std::min(ranges.end(r), from + block.size());
                // Most blocks of plain arithmetic over number columns are numbers in every row.
                if (plan.arithmetic && plan.arithmetic->evaluateBlock(table, from, to - from, block.data())) {
                    for (std::size_t row = from; row < to; ++row)
                        fill.column.fillReal(row, block[row - from]);
                    continue;
                }
                for (std::size_t row = from; row < to; ++row) {
                    double number;
                    if (plan.arithmetic && plan.arithmetic->evaluate(table, row, number)) {
                        fill.column.fillReal(row, number);
                        continue;
                    }
                    FormulaResult result =
                        formula.evaluate(FormulaContext{plan.columnIds, TableRow(table, row), *plan.variables});
                    FormulaValue cell =
                        result.ok() ? convertCell(std::move(result).value(), plan.type, plan.format) : errorCell();
                    if (numbers && cell.isReal())
                        fill.column.fillReal(row, cell.asReal());
                    else
                        later.emplace_back(std::uint32_t(row), std::move(cell));
                }
            }
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
}

// Fills the whole new column of `plan` that way and appends it to the table.
QCoro::Task<void> fillAllInParallel(const FillPlan &plan, const QString &expression, RunContext &context,
                                    RunState &state, StageProgress &progress)
{
    auto fill = std::make_shared<ParallelFill>();
    const RunTable &table = state.rows;
    const CancelToken *cancel = &context.cancelToken();
    QCoro::Task<void> evaluating = offThread(context, table.rowCount(), [&plan, &expression, &table, fill, cancel] {
        evaluateInParallel(plan, expression, table, *fill, cancel);
    });
    co_await std::move(evaluating);
    progress.reportProgress(0.5);
    std::size_t sinceSliceCheck = 0;
    for (std::vector<std::pair<std::uint32_t, FormulaValue>> &cells : fill->later) {
        for (auto &[row, cell] : cells) {
            fill->column.set(row, cell, state.rows.pool());
            if (++sinceSliceCheck >= kRowsPerSliceCheck) {
                sinceSliceCheck = 0;
                if (context.sliceOver())
                    co_await context.yieldNow();
            }
        }
        cells = {};
    }
    state.rows.appendColumn(std::move(fill->column));
    progress.reportProgress(1);
}

Source chooseSource(const ColumnDefinition &column)
{
    if (column.formula)
        return Source::formula;
    if (column.autofill)
        return Source::aiText;
    if (column.imagen)
        return Source::aiImage;
    if (column.webhook)
        return Source::http;
    if (column.type == ColumnType::date)
        return Source::dateExpression;
    return Source::fixedValue;
}

} // namespace

QCoro::Task<void> fillColumn(const ColumnDefinition &column, RunContext &context, bool isNew, RunState &state,
                             StageProgress &progress, const std::optional<FilterCondition> &condition)
{
    FillPlan plan;
    plan.source = chooseSource(column);
    plan.type = column.type;
    plan.format = column.format;
    plan.isNew = isNew;
    if (plan.source == Source::aiText || plan.source == Source::aiImage)
        plan.ai = aiFillSources();
    // Checked before the table changes, so a run that cannot fill loses nothing.
    if (plan.source == Source::aiText && !plan.ai.autofillRows)
        throw RunError(QStringLiteral("AI text generation is not available."));
    if (plan.source == Source::aiImage && !plan.ai.generateImageForRow)
        throw RunError(QStringLiteral("AI image generation is not available."));
    if (isNew) {
        // A second column under an id already in the map would leave the ids and the cells of every
        // row out of step, so that later references read the wrong cells.
        if (state.column(column.id))
            throw RunError(QStringLiteral("The column \"%1\" is already in the table.")
                               .arg(column.name.isEmpty() ? column.id : column.name));
        plan.position = state.appendColumn(column);
    } else {
        const RunColumn *existing = state.column(column.id);
        if (!existing)
            throw RunError::missingColumn(QStringLiteral("column"), column.id);
        plan.position = existing->position;
    }

    switch (plan.source) {
    case Source::formula: plan.formula.emplace(parseFormula(column.value.mid(1))); break;
    case Source::dateExpression: plan.formula.emplace(parseFormula(column.value)); break;
    case Source::aiText:
    case Source::aiImage:
    case Source::http: plan.constantCell = convertCell(FormulaValue::text(QString()), plan.type, plan.format); break;
    case Source::fixedValue:
        plan.constantCell = convertCell(FormulaValue::text(column.value), plan.type, plan.format);
        break;
    }
    plan.webhook = column.webhook;
    plan.autofill = column.autofill;
    plan.imagen = column.imagen;
    // Taken after a new column joined the map, as the evaluator must see the table.
    plan.columnIds = orderedColumnIds(state);
    plan.variables = &state.variables;
    if (plan.source == Source::formula && plan.type == ColumnType::number)
        plan.arithmetic = ColumnArithmetic::compile(*plan.formula, plan.columnIds, state.rows.columnCount());

    if (state.rows.rowCount() > std::size_t(UINT32_MAX))
        throw RunError(QStringLiteral("The table has too many rows to fill."));
    if (!condition && fillsInParallel(plan, state.rows.rowCount())) {
        const QString expression = plan.source == Source::formula ? column.value.mid(1) : column.value;
        co_await fillAllInParallel(plan, expression, context, state, progress);
        co_return;
    }
    FillTarget target{state.rows, std::nullopt};
    const bool requests =
        plan.source == Source::aiText || plan.source == Source::aiImage || plan.source == Source::http;
    if (isNew && !requests) {
        target.building.emplace();
        target.building->resize(state.rows.rowCount());
    } else if (isNew) {
        state.rows.appendColumn();
    }

    if (!condition) {
        co_await fillSelected(RowSelection{{}, state.rows.rowCount()}, plan, target, context, state, progress);
        if (target.building)
            state.rows.appendColumn(std::move(*target.building));
        co_return;
    }

    const FilterFormula selection = conditionToFormula(*condition, state);
    const ParsedFormula parsed = parseFormula(selection.text);
    // Texts the formula cannot spell as literals travel as hidden variables beside the run's own.
    FormulaVariables withLiterals;
    const FormulaVariables *selectionVariables = &state.variables;
    if (!selection.literals.isEmpty()) {
        withLiterals = state.variables;
        for (auto it = selection.literals.begin(); it != selection.literals.end(); ++it)
            withLiterals.insert(it.key(), it.value());
        selectionVariables = &withLiterals;
    }
    std::vector<std::uint32_t> selected;
    std::size_t sinceSliceCheck = 0;
    for (std::size_t i = 0; i < state.rows.rowCount(); ++i) {
        if (++sinceSliceCheck >= kRowsPerSliceCheck) {
            sinceSliceCheck = 0;
            if (context.sliceOver())
                co_await context.yieldNow();
        }
        const TableRow row(state.rows, i);
        const FormulaResult result = parsed.evaluate(FormulaContext{plan.columnIds, row, *selectionVariables});
        if (!result.ok())
            continue;
        const Conversion<bool> keep = result.value().toBool();
        if (keep.ok && keep.value.value_or(false))
            selected.push_back(std::uint32_t(i));
    }
    co_await fillSelected(RowSelection{selected, std::nullopt}, plan, target, context, state, progress);
    if (target.building)
        state.rows.appendColumn(std::move(*target.building));
}

QCoro::Task<void> runAddColumnStage(const AddColumnConfig &config, RunContext &context, RunState &state,
                                    StageProgress &progress)
{
    co_await fillColumn(config.column, context, true, state, progress);
}

QCoro::Task<void> runUpdateColumnStage(const UpdateColumnConfig &config, RunContext &context, RunState &state,
                                       StageProgress &progress)
{
    co_await fillColumn(config.updater.column, context, false, state, progress, config.updater.filter);
}

} // namespace qv
