/*
 * Keeps a table as columns that several tables may share, with texts held in a string pool. Code
 * that changes cells first makes a shared column private through own(), so the other holders keep
 * their data. Beside the main columns run extra columns, each with its values and, once needed, a
 * second column of kind words, and the optional contexts of the rows. Every operation on rows has
 * to bring all of these and the row count to the same length. TableRow at the end reads one row of
 * such a table.
 */
#include "core/table/run_table.h"

#include <QtGlobal>

#include <algorithm>

namespace qv {

namespace {

// One static object serves every row without a context, so the reference handed out stays valid.
const std::vector<QStringList> &noContext()
{
    static const std::vector<QStringList> none;
    return none;
}

// The column for writing: a private copy first when another table shares it.
TableColumn &own(std::shared_ptr<TableColumn> &held)
{
    // A count of one means that this table is the only holder and may write in place.
    if (held.use_count() > 1)
        held = std::make_shared<TableColumn>(*held);
    return *held;
}

} // namespace

RunTable::RunTable() : m_pool(std::make_shared<StringPool>()) { }

RunTable::RunTable(std::shared_ptr<StringPool> pool) : m_pool(std::move(pool)) { }

// Rows may differ in length: appendRow widens the table for a longer one and fills up a shorter
// one with empty cells.
RunTable RunTable::fromRows(const std::vector<std::vector<FormulaValue>> &rows)
{
    RunTable table;
    for (const std::vector<FormulaValue> &cells : rows)
        table.appendRow(cells);
    return table;
}

// The new table has no rows or columns but the same pool, so text ids mean the same in both.
RunTable RunTable::emptyLike() const
{
    RunTable table;
    table.m_pool = m_pool;
    return table;
}

// Copies pointers, not cells; a column is duplicated when one of the tables first writes to it.
// The rows' contexts do not go along.
RunTable RunTable::sharingCopy() const
{
    RunTable table = emptyLike();
    table.m_columns = m_columns;
    table.m_rowCount = m_rowCount;
    table.m_extraColumns = m_extraColumns;
    return table;
}

void RunTable::setCell(std::size_t row, std::size_t column, const FormulaValue &value)
{
    Q_ASSERT(row < m_rowCount && column < m_columns.size());
    mutableColumn(column).set(row, value, *m_pool);
}

template <class F>
void RunTable::forEachHeld(F &&f)
{
    for (std::shared_ptr<TableColumn> &column : m_columns)
        f(column);
    for (ExtraColumn &extra : m_extraColumns) {
        f(extra.values);
        if (extra.shown)
            f(extra.shown);
    }
}

// Calls `f` once for each held column, through the runner if there is one. The pointers are
// gathered first so that the runner can reach each by its index; `f` may replace the column it is
// given but must not add or remove any.
void RunTable::forEachHeldBy(const ColumnPieceRunner &runner,
                             const std::function<void(std::shared_ptr<TableColumn> &)> &f)
{
    if (!runner) {
        forEachHeld(f);
        return;
    }
    std::vector<std::shared_ptr<TableColumn> *> held;
    forEachHeld([&held](std::shared_ptr<TableColumn> &column) { held.push_back(&column); });
    runner(held.size(), [&held, &f](std::size_t i) { f(*held[i]); });
}

void RunTable::appendRow(const std::vector<FormulaValue> &cells, const std::vector<ExtraCell> &extraCells)
{
    // Added columns start with an empty cell for each earlier row. With 3 rows and 2 columns, a
    // row of 4 cells first adds two columns of 3 empty cells, then puts a fourth cell into all
    // four.
    while (m_columns.size() < cells.size())
        appendColumn();
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        TableColumn &column = mutableColumn(c);
        if (c < cells.size())
            column.push(cells[c], *m_pool);
        else
            column.pushEmpty();
    }
    // Extra columns grow by an empty cell even when the row brings no extra cells, or their
    // lengths would fall behind the row count.
    for (ExtraColumn &extra : m_extraColumns) {
        own(extra.values).pushEmpty();
        if (extra.shown)
            own(extra.shown).pushEmpty();
    }
    ++m_rowCount;
    // m_contexts either is empty or has one entry per row; the same test recurs wherever the
    // number of rows changes.
    if (!m_contexts.empty())
        m_contexts.resize(m_rowCount);
    // This has to follow the increment, as setExtraCells accepts only rows below m_rowCount.
    if (!extraCells.empty())
        setExtraCells(m_rowCount - 1, extraCells);
}

// Shrinks or grows every held column, making shared ones private first.
void RunTable::resizeRows(std::size_t rows)
{
    forEachHeld([rows](std::shared_ptr<TableColumn> &column) { own(column).resize(rows); });
    m_rowCount = rows;
    if (!m_contexts.empty())
        m_contexts.resize(rows);
}

std::size_t RunTable::appendColumn()
{
    TableColumn column;
    column.resize(m_rowCount);
    return appendColumn(std::move(column));
}

std::size_t RunTable::appendColumn(TableColumn column)
{
    Q_ASSERT(column.size() == m_rowCount);
    m_columns.push_back(std::make_shared<TableColumn>(std::move(column)));
    return m_columns.size() - 1;
}

// The reference is for writing now: after a sharingCopy it would write into the column of both
// tables, so it has to be fetched again.
TableColumn &RunTable::mutableColumn(std::size_t column)
{
    return own(m_columns[column]);
}

// Cuts the table down to `rows`, which must be strictly rising.
template <class Rows>
void RunTable::keepRowsBy(const Rows &rows, const ColumnPieceRunner &runner)
{
    const std::size_t n = rowsIn(rows);
    // A column held only here is compacted in place. A shared one is gathered into a new column,
    // which leaves the other tables their rows.
    forEachHeldBy(runner, [&rows](std::shared_ptr<TableColumn> &column) {
        if (column.use_count() == 1)
            column->keepRows(rows);
        else
            column = std::make_shared<TableColumn>(column->gathered(rows));
    });
    if (!m_contexts.empty()) {
        // Moving down in place works because a rising list has r >= i, so no context still to be
        // read is overwritten. For rows {0, 2, 3}, context 2 goes to slot 1 and context 3 to slot
        // 2, then the rest is cut off.
        forEachRow(rows, [&](std::size_t i, std::size_t r) {
            if (r != i)
                m_contexts[i] = std::move(m_contexts[r]);
        });
        m_contexts.resize(n);
    }
    m_rowCount = n;
}

void RunTable::keepRows(const RowMarks &rows, const ColumnPieceRunner &runner)
{
    Q_ASSERT(rows.rows() == m_rowCount);
    keepRowsBy(rows, runner);
}

// Accepts rows in any order and with repeats; a repeated row appears that many times in the
// result.
void RunTable::selectRows(const std::vector<std::uint32_t> &rows, const ColumnPieceRunner &runner)
{
    // Strictly rising means that no row is repeated or moved up, which is what keepRowsBy needs.
    // {0, 2, 5} qualifies, {0, 2, 2} does not; lists of no or one row qualify too.
    bool rising = true;
    for (std::size_t i = 1; i < rows.size() && rising; ++i)
        rising = rows[i - 1] < rows[i];
    if (rising) {
        keepRowsBy(rows, runner);
        return;
    }
    // Column after column, each gathered in ranges side by side: the reads of a permutation wait
    // for memory, so more of them under way at once pays more than columns of their own.
    forEachHeld([&rows, &runner](std::shared_ptr<TableColumn> &column) {
        column = std::make_shared<TableColumn>(column->gathered(rows, runner));
    });
    moveContextsTo(rows);
}

void RunTable::moveContextsTo(const std::vector<std::uint32_t> &rows)
{
    // A row's context moves to its last place in `rows` and is copied to the others.
    if (!m_contexts.empty()) {
        // Counts the uses still to come of each row. For rows {2, 0, 2}, left[2] starts at 2:
        // position 0 brings it to 1 and copies, position 2 brings it to 0 and moves. Moving
        // earlier would leave the later position with an emptied context.
        std::vector<std::uint32_t> left(m_rowCount, 0);
        for (const std::uint32_t r : rows)
            ++left[r];
        std::vector<std::vector<QStringList>> contexts(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            contexts[i] = --left[rows[i]] ? m_contexts[rows[i]] : std::move(m_contexts[rows[i]]);
        m_contexts = std::move(contexts);
    }
    m_rowCount = rows.size();
}

// Like selectRows, but can be given up: on false the table is as it was. All new columns are made
// before one is put in place, so old and new ones are in memory together until then.
bool RunTable::selectRowsUnlessStopped(const std::vector<std::uint32_t> &rows, const ColumnPieceRunner &runner,
                                       const std::function<bool()> &stopped)
{
    std::vector<std::shared_ptr<TableColumn> *> held;
    forEachHeld([&held](std::shared_ptr<TableColumn> &column) { held.push_back(&column); });
    std::vector<std::shared_ptr<TableColumn>> made;
    made.reserve(held.size());
    for (std::shared_ptr<TableColumn> *column : held) {
        // Asked between columns, so a column that has been started is finished before the stop
        // takes effect.
        if (stopped())
            return false;
        made.push_back(std::make_shared<TableColumn>((*column)->gathered(rows, runner)));
    }
    if (stopped())
        return false;
    // From here on nothing asks for a stop, as a table with only some columns replaced would have
    // columns of different lengths.
    for (std::size_t i = 0; i < held.size(); ++i)
        *held[i] = std::move(made[i]);
    moveContextsTo(rows);
    return true;
}

// `rows` must be strictly rising and within the table, because a single cursor walks along it.
// With 5 rows and {1, 3} the kept rows are {0, 2, 4}. A repeated row would hold the cursor and
// keep the later ones from being dropped.
void RunTable::dropRows(const std::vector<std::uint32_t> &rows)
{
    if (rows.empty())
        return;
    std::vector<std::uint32_t> kept;
    kept.reserve(m_rowCount - rows.size());
    std::size_t d = 0;
    for (std::uint32_t r = 0; r < std::uint32_t(m_rowCount); ++r) {
        if (d < rows.size() && rows[d] == r)
            ++d;
        else
            kept.push_back(r);
    }
    keepRowsBy(kept, {});
}

const std::vector<QStringList> &RunTable::context(std::size_t row) const
{
    return row < m_contexts.size() ? m_contexts[row] : noContext();
}

void RunTable::addContext(std::size_t row, QStringList pair)
{
    Q_ASSERT(row < m_rowCount);
    // Contexts take no room until the first one is added; then every row gets an entry.
    if (m_contexts.empty())
        m_contexts.resize(m_rowCount);
    m_contexts[row].push_back(std::move(pair));
}

namespace {

// An extra column's kind column holds, per cell, its ExtraShown in the low bits and this bit for a
// cell of the other kind than its column's (a table that joins rows of both kinds of file).
constexpr std::int64_t kOtherKind = 0x100;

template <class Extra>
std::int64_t shownWord(const Extra &extra, std::size_t row)
{
    return extra.shown && extra.shown->hasTyped(row) ? extra.shown->wordAt(row) : 0;
}

// Writes a cell's word of an extra column's kind column, making that column on the first word that
// is not 0.
template <class Extra>
void setShownWord(Extra &extra, std::size_t rowCount, StringPool &pool, std::size_t row, std::int64_t word)
{
    // Without a kind column each cell already reads as 0, so writing a 0 needs no column.
    if (!extra.shown) {
        if (word == 0)
            return;
        TableColumn kinds(TableColumn::Storage::integer);
        kinds.resize(rowCount);
        extra.shown = std::make_shared<TableColumn>(std::move(kinds));
    }
    own(extra.shown).set(row, FormulaValue::integer(word), pool);
}

} // namespace

// Counts the extra cells from the left up to the first that is not carried, so a carried cell
// behind a gap is not counted. A cell is missing only in a column of kind 2, where it is empty and
// lacks the other-kind bit.
std::size_t RunTable::extraCellCount(std::size_t row) const
{
    std::size_t n = 0;
    for (; n < m_extraColumns.size(); ++n) {
        const ExtraColumn &extra = m_extraColumns[n];
        const bool carried =
            extra.cellKind != 2 || !extra.values->isEmptyAt(row) || (shownWord(extra, row) & kOtherKind);
        if (!carried)
            break;
    }
    return n;
}

ExtraCell RunTable::extraCell(std::size_t row, std::size_t column) const
{
    const ExtraColumn &extra = m_extraColumns[column];
    const std::int64_t word = shownWord(extra, row);
    ExtraCell cell;
    // Kinds are 1 and 2, so 3 minus one gives the other. In a column of kind 2 the word 0x102
    // means a cell of kind 1 whose shown value is 2.
    cell.cellKind = (word & kOtherKind) ? 3 - extra.cellKind : extra.cellKind;
    const TableColumn &values = *extra.values;
    if (cell.cellKind == 2) {
        // Typed id 0 is a field read as none; the empty text is a blank beside the typed slot.
        if (values.storage() == TableColumn::Storage::text && values.hasTyped(row)) {
            if (values.textIdAt(row) != 0)
                cell.plainValue = m_pool->text(values.textIdAt(row));
        } else if (const FormulaValue v = values.get(row, *m_pool); v.isText()) {
            cell.plainValue = v.asText();
        }
        return cell;
    }
    cell.cellValue = values.get(row, *m_pool);
    cell.shown = ExtraShown(word & (kOtherKind - 1));
    return cell;
}

std::vector<ExtraCell> RunTable::extraCells(std::size_t row) const
{
    std::vector<ExtraCell> cells(extraCellCount(row));
    for (std::size_t k = 0; k < cells.size(); ++k)
        cells[k] = extraCell(row, k);
    return cells;
}

ExtraShown RunTable::extraShown(std::size_t row, std::size_t column) const
{
    return ExtraShown(shownWord(m_extraColumns[column], row) & (kOtherKind - 1));
}

void RunTable::setExtraShown(std::size_t row, std::size_t column, ExtraShown shown)
{
    setShownWord(m_extraColumns[column], m_rowCount, *m_pool, row, std::int64_t(shown));
}

// Makes the kind column even if nothing is written to it afterwards, unlike setExtraShown, which
// makes none for a 0.
TableColumn &RunTable::mutableExtraShown(std::size_t column)
{
    ExtraColumn &extra = m_extraColumns[column];
    if (!extra.shown) {
        TableColumn kinds(TableColumn::Storage::integer);
        kinds.resize(m_rowCount);
        extra.shown = std::make_shared<TableColumn>(std::move(kinds));
    }
    return own(extra.shown);
}

void RunTable::appendExtraColumn(int cellKind, TableColumn values)
{
    Q_ASSERT(values.size() == m_rowCount);
    m_extraColumns.push_back({cellKind, std::make_shared<TableColumn>(std::move(values)), nullptr});
}

TableColumn &RunTable::mutableExtraColumn(std::size_t column)
{
    return own(m_extraColumns[column].values);
}

void RunTable::setExtraCell(std::size_t row, std::size_t column, const ExtraCell &cell)
{
    TableColumn &values = mutableExtraColumn(column);
    const int kind = m_extraColumns[column].cellKind;
    // Only kinds 1 and 2 can be marked as differing from the column; another number is stored
    // without the bit.
    const bool other = cell.cellKind != kind && (cell.cellKind == 1 || cell.cellKind == 2);
    if (cell.cellKind == 2) {
        if (cell.plainValue && cell.plainValue->isEmpty())
            values.setBlank(row); // id 0 would read as none (see extraCell)
        else if (!other && values.storage() == TableColumn::Storage::text)
            values.fillText(row, cell.plainValue ? m_pool->intern(*cell.plainValue) : 0);
        else
            values.set(row, cell.plainValue ? FormulaValue::text(*cell.plainValue) : FormulaValue(), *m_pool);
    } else {
        values.set(row, cell.cellValue, *m_pool);
    }
    // The word is written even when it is 0, to clear what an earlier cell left in this row. A
    // cell of kind 1 with shown value 3 in a column of kind 2 gives 0x103.
    setShownWord(m_extraColumns[column], m_rowCount, *m_pool, row,
                 (other ? kOtherKind : 0) | (cell.cellKind == 1 ? std::int64_t(cell.shown) : 0));
}

void RunTable::setExtraCells(std::size_t row, const std::vector<ExtraCell> &cells)
{
    Q_ASSERT(row < m_rowCount);
    while (m_extraColumns.size() < cells.size()) {
        // A new column takes its kind from the cell that first needs it; later cells of the other
        // kind are marked one by one.
        const int kind = cells[m_extraColumns.size()].cellKind;
        TableColumn values(kind == 2 ? TableColumn::Storage::text : TableColumn::Storage::none);
        values.resize(m_rowCount);
        appendExtraColumn(kind, std::move(values));
    }
    // Goes over all extra columns, not just those given, so that a row written with fewer cells
    // than before keeps none of its old ones.
    for (std::size_t k = 0; k < m_extraColumns.size(); ++k) {
        if (k < cells.size()) {
            setExtraCell(row, k, cells[k]);
        } else if (extraColumn(k).hasTyped(row) || !extraColumn(k).isEmptyAt(row) || shownWord(m_extraColumns[k], row)) {
            // Reached only where there is something to clear, which spares a shared column a
            // needless copy.
            mutableExtraColumn(k).set(row, FormulaValue(), *m_pool);
            setShownWord(m_extraColumns[k], m_rowCount, *m_pool, row, 0);
        }
    }
}

// Joins the parts in order, building on the first one and its pool. Columns are matched by index,
// and a narrower part gets empty cells in the columns it lacks: 3 rows of one column and 2 rows of
// two give 5 rows of two.
RunTable RunTable::concatenate(std::vector<RunTable> parts)
{
    if (parts.empty())
        return RunTable();
    RunTable out = std::move(parts[0]);
    std::size_t columns = out.columnCount();
    for (std::size_t p = 1; p < parts.size(); ++p)
        columns = std::max(columns, parts[p].columnCount());
    while (out.columnCount() < columns)
        out.appendColumn();
    for (std::size_t p = 1; p < parts.size(); ++p) {
        RunTable &part = parts[p];
        const bool samePool = part.m_pool == out.m_pool;
        // Text ids count within one pool only. The map turns the ids of the part into ids of the
        // joined pool; parts that share the pool need none.
        const std::vector<std::uint32_t> idMap =
            samePool ? std::vector<std::uint32_t>() : out.m_pool->absorb(*part.m_pool);
        const std::size_t base = out.m_rowCount;
        for (std::size_t c = 0; c < columns; ++c) {
            TableColumn &column = out.mutableColumn(c);
            if (c < part.columnCount()) {
                column.append(part.column(c), *part.m_pool, *out.m_pool, samePool ? nullptr : &idMap);
            } else {
                column.resize(base + part.m_rowCount);
            }
        }
        out.m_rowCount = base + part.m_rowCount;
        if (!out.m_contexts.empty() || !part.m_contexts.empty()) {
            // If the rows so far had no contexts, this gives them empty ones, so that the part's
            // contexts land at its own rows from `base` on.
            out.m_contexts.resize(base);
            for (std::size_t r = 0; r < part.m_rowCount; ++r)
                out.m_contexts.push_back(r < part.m_contexts.size() ? std::move(part.m_contexts[r])
                                                                    : std::vector<QStringList>());
        }
        // Extra columns line up by index too; a part without one gets empty cells there.
        while (out.m_extraColumns.size() < part.m_extraColumns.size()) {
            const ExtraColumn &model = part.m_extraColumns[out.m_extraColumns.size()];
            TableColumn values(model.values->storage() == TableColumn::Storage::text && model.cellKind == 2
                                   ? TableColumn::Storage::text
                                   : TableColumn::Storage::none);
            // The rows of the earlier parts get empty cells, so the part's values start at row
            // `base`.
            values.resize(base);
            out.m_extraColumns.push_back({model.cellKind, std::make_shared<TableColumn>(std::move(values)), nullptr});
        }
        for (std::size_t k = 0; k < out.m_extraColumns.size(); ++k) {
            ExtraColumn &to = out.m_extraColumns[k];
            const ExtraColumn *from = k < part.m_extraColumns.size() ? &part.m_extraColumns[k] : nullptr;
            const std::vector<std::uint32_t> *map = samePool ? nullptr : &idMap;
            if (from)
                own(to.values).append(*from->values, *part.m_pool, *out.m_pool, map);
            else
                own(to.values).resize(base + part.m_rowCount);
            // A kind column that first turns up in this part is made with `base` rows, to be in
            // step before the append. Once there, it is lengthened for later parts without one
            // too.
            if (from && from->shown && !to.shown) {
                TableColumn kinds(TableColumn::Storage::integer);
                kinds.resize(base);
                to.shown = std::make_shared<TableColumn>(std::move(kinds));
            }
            if (to.shown) {
                if (from && from->shown)
                    own(to.shown).append(*from->shown, *part.m_pool, *out.m_pool, map);
                else
                    own(to.shown).resize(base + part.m_rowCount);
            }
        }
    }
    return out;
}

// ---- TableRow

TableRow::TableRow(std::vector<FormulaValue> cells)
{
    // A row made from loose cells gets a one-row table of its own, so that reading works as for a
    // row of a larger table. m_owned keeps it alive; the plain pointer is taken before the move
    // empties `table`.
    auto table = std::make_shared<RunTable>();
    table->appendRow(cells);
    m_table = table.get();
    m_owned = std::move(table);
}

const std::vector<QStringList> &TableRow::context() const
{
    // A row without a table has an empty context and no extra cells.
    return m_table ? m_table->context(m_row) : noContext();
}

std::vector<ExtraCell> TableRow::extraCells() const
{
    return m_table ? m_table->extraCells(m_row) : std::vector<ExtraCell>();
}

std::vector<FormulaValue> TableRow::cells() const
{
    std::vector<FormulaValue> out(cellCount());
    for (std::size_t c = 0; c < out.size(); ++c)
        out[c] = cell(c);
    return out;
}

} // namespace qv
