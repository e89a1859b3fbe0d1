/*
 * Collects the cells of one sheet as they are read, either as one Cell each by row or packed into
 * blocks of parallel arrays. In both forms place() appends cells in the order they come and only
 * notes when one goes backwards, absorb() appends the stretch that follows, and finish() sorts if
 * that was noted, cuts at the last row and column given and drops indexes that tell nothing. Texts
 * written in packed cells change ids twice: finish() turns ids of the sink's own pools into ids of
 * the workbook's pool, and finishTexts(), which must come last, turns those into the id of the
 * first equal text.
 */
#include "tables/xlsx/xlsx_sheet_sinks.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <iterator>

namespace qv::xlsx_reader_internal {

// ---- ModelSink

void ModelSink::place(int row, int col, const ParsedCell &p)
{
    Cell c;
    c.kind = p.kind;
    c.integral = p.integral;
    c.style = p.style;
    c.number = p.number;
    // Written text alone goes through unescapeText(); an error's text is trimmed instead. A shared
    // index is used as it stands, so it must be below sharedCount().
    switch (p.text) {
    case ParsedCell::Text::none: break;
    case ParsedCell::Text::shared: c.text = (*m_strings)[p.shared]; break;
    case ParsedCell::Text::written:
        c.text = unescapeText(QString::fromUtf8(p.bytes.data(), qsizetype(p.bytes.size())));
        break;
    case ParsedCell::Text::error: c.text = QString::fromUtf8(p.bytes.data(), qsizetype(p.bytes.size())).trimmed(); break;
    }
    auto &rows = m_sheet->rows;
    auto &numbers = m_sheet->rowNumbers;
    auto &columns = m_sheet->cellColumns;
    // Only the last row is compared, so a row that comes back later gets a second entry. Rows 0,
    // 2, 0 make three entries and set the flag, and orderRows() joins the two parts of row 0.
    if (numbers.empty() || std::uint32_t(row) != numbers.back()) {
        if (!numbers.empty() && std::uint32_t(row) < numbers.back())
            m_rowsUnordered = true;
        // A row is most often as long as the one before it.
        const std::size_t expected = rows.empty() ? 0 : rows.back().size();
        // The expected length is read before this line, after which rows.back() is the new, empty
        // row.
        rows.emplace_back().reserve(expected);
        numbers.push_back(std::uint32_t(row));
        columns.emplace_back();
    }
    std::vector<Cell> &cells = rows.back();
    std::vector<std::uint32_t> &cols = columns.back();
    // The column index of a row starts at its first cell out of line.
    if (cols.empty() && std::size_t(col) != cells.size()) {
        // With cells in columns 0, 1 and 5, the first two need no index. At 5 the row holds 2
        // cells, so the index is filled with 0, 1 and then takes 5. From there each cell of the
        // row adds its column, which keeps both arrays equally long.
        cols.reserve(cells.capacity());
        for (std::uint32_t j = 0; j < cells.size(); ++j)
            cols.push_back(j);
    }
    // The second test serves a row whose first cell is not in column 0: the loop above had nothing
    // to fill in, so cols is still empty.
    if (!cols.empty() || std::size_t(col) != cells.size())
        cols.push_back(std::uint32_t(col));
    cells.push_back(std::move(c));
}

bool ModelSink::absorb(ModelSink &&next)
{
    auto &rows = m_sheet->rows;
    auto &numbers = m_sheet->rowNumbers;
    auto &columns = m_sheet->cellColumns;
    Sheet &more = *next.m_sheet;
    // Only the two rows at the seam are compared, since disorder inside either stretch is already
    // in that sink's own flag, joined at the end.
    if (!more.rows.empty()) {
        if (!numbers.empty()) {
            if (more.rowNumbers.front() == numbers.back())
                return false;
            m_rowsUnordered = m_rowsUnordered || more.rowNumbers.front() < numbers.back();
        }
        rows.insert(rows.end(), std::make_move_iterator(more.rows.begin()), std::make_move_iterator(more.rows.end()));
        numbers.insert(numbers.end(), more.rowNumbers.begin(), more.rowNumbers.end());
        columns.insert(columns.end(), std::make_move_iterator(more.cellColumns.begin()),
                       std::make_move_iterator(more.cellColumns.end()));
        // The move leaves hollow rows behind in the other sheet. Assigning an empty Sheet removes
        // them, and the name is carried over it.
        const QString name = more.name;
        more = Sheet();
        more.name = name;
    }
    m_rowsUnordered = m_rowsUnordered || next.m_rowsUnordered;
    return true;
}

void ModelSink::clear()
{
    // m_rowsUnordered is left as it was, which at worst costs a needless sort in finish().
    m_sheet->rows.clear();
    m_sheet->rowNumbers.clear();
    m_sheet->cellColumns.clear();
}

// Drops the indexes of what stands side by side from 0.
void ModelSink::finish(int lastValueRow, int lastValueCol)
{
    // Sorting comes first because the loop below stops at the first row past lastValueRow and
    // takes a row number to occur once.
    if (m_rowsUnordered)
        orderRows();
    auto &rows = m_sheet->rows;
    auto &numbers = m_sheet->rowNumbers;
    auto &columns = m_sheet->cellColumns;
    std::size_t kept = 0;
    bool rowsSideBySide = true;
    bool cellsSideBySide = true;
    for (std::size_t i = 0; i < rows.size() && numbers[i] <= std::uint32_t(lastValueRow); ++i) {
        std::vector<Cell> &cells = rows[i];
        std::vector<std::uint32_t> &cols = columns[i];
        if (!cols.empty()) {
            orderCells(cells, cols);
            // The distance to this position is the number of cells to keep: columns 0, 2, 7 with a
            // last column of 5 give 2.
            const auto past = std::upper_bound(cols.begin(), cols.end(), std::uint32_t(lastValueCol));
            cells.resize(std::size_t(past - cols.begin()));
            cols.resize(cells.size());
            // The columns ascend without repeats here, so a last one equal to size - 1 means they
            // are exactly 0 to size - 1. 0, 1, 2 passes, 0, 1, 3 does not.
            if (!cols.empty() && cols.back() == cols.size() - 1)
                cols = {};
        } else if (cells.size() > std::size_t(lastValueCol) + 1) {
            cells.resize(std::size_t(lastValueCol) + 1);
        }
        // The cut by column can empty a row. It is passed over without advancing kept, and the
        // rows after it move up.
        if (cells.empty())
            continue;
        cellsSideBySide = cellsSideBySide && cols.empty();
        // The numbers can go only if the row kept at position k is row k. If row 1 is dropped, row
        // 2 lands at position 1 and the numbers stay.
        rowsSideBySide = rowsSideBySide && numbers[i] == kept;
        // Until a row has been dropped, source and target are the same, and moving a vector onto
        // itself could lose its cells.
        if (kept != i) {
            rows[kept] = std::move(cells);
            numbers[kept] = numbers[i];
            columns[kept] = std::move(cols);
        }
        ++kept;
    }
    rows.resize(kept);
    numbers.resize(kept);
    columns.resize(kept);
    if (rowsSideBySide)
        numbers = {};
    // The outer list goes only when no row needs an index; otherwise a row without gaps keeps an
    // empty entry in it.
    if (cellsSideBySide)
        columns = {};
}

// Rows that came back to an earlier row number: sorted by number (stably, so cells keep the order
// they came in) and the parts of one row joined.
void ModelSink::orderRows()
{
    auto &rows = m_sheet->rows;
    auto &numbers = m_sheet->rowNumbers;
    auto &columns = m_sheet->cellColumns;
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&numbers](std::size_t a, std::size_t b) { return numbers[a] < numbers[b]; });
    std::vector<std::vector<Cell>> sortedRows;
    std::vector<std::uint32_t> sortedNumbers;
    std::vector<std::vector<std::uint32_t>> sortedColumns;
    for (const std::size_t i : order) {
        // Once parts of a row are joined, position no longer tells the column, so each row gets
        // its columns written out here. finish() drops them again where they turn out to be 0, 1,
        // 2 and so on.
        std::vector<std::uint32_t> cols = std::move(columns[i]);
        if (cols.empty())
            for (std::uint32_t j = 0; j < rows[i].size(); ++j)
                cols.push_back(j);
        // A row that came first with columns 0, 1 and again with column 1 becomes 0, 1, 1. The
        // repeat is left for orderCells(), which keeps the later cell.
        if (!sortedNumbers.empty() && sortedNumbers.back() == numbers[i]) {
            std::vector<Cell> &into = sortedRows.back();
            for (Cell &cell : rows[i])
                into.push_back(std::move(cell));
            sortedColumns.back().insert(sortedColumns.back().end(), cols.begin(), cols.end());
        } else {
            sortedRows.push_back(std::move(rows[i]));
            sortedNumbers.push_back(numbers[i]);
            sortedColumns.push_back(std::move(cols));
        }
        rows[i] = {};
    }
    rows = std::move(sortedRows);
    numbers = std::move(sortedNumbers);
    columns = std::move(sortedColumns);
}

// A row's cells by ascending column, the last to come of one column kept.
void ModelSink::orderCells(std::vector<Cell> &cells, std::vector<std::uint32_t> &cols)
{
    // Looks for a neighbouring pair that falls or repeats: 0, 2, 5 has none, 0, 2, 2 has one.
    // Without such a pair there is nothing to sort or drop.
    if (std::adjacent_find(cols.begin(), cols.end(), std::greater_equal<>()) == cols.end())
        return;
    std::vector<std::size_t> order(cells.size());
    for (std::size_t j = 0; j < order.size(); ++j)
        order[j] = j;
    std::stable_sort(order.begin(), order.end(), [&cols](std::size_t a, std::size_t b) { return cols[a] < cols[b]; });
    std::vector<Cell> sortedCells;
    std::vector<std::uint32_t> sortedCols;
    for (std::size_t k = 0; k < order.size(); ++k) {
        // The stable sort leaves cells of one column in order of arrival, so the last of a run is
        // the latest. Columns 2, 0, 2 sort to entries 1, 0, 2, and entry 0 gives way to entry 2.
        if (k + 1 < order.size() && cols[order[k + 1]] == cols[order[k]])
            continue; // a later cell of the same column follows
        sortedCells.push_back(std::move(cells[order[k]]));
        sortedCols.push_back(cols[order[k]]);
    }
    cells = std::move(sortedCells);
    cols = std::move(sortedCols);
}

// ---- CellsSink

namespace {

using Block = SheetCells::Block;

// The most cells a block takes before the next row starts another: a block's arrays grow by
// doubling, and a small one costs little to copy as it grows.
constexpr std::size_t kBlockCells = std::size_t(1) << 16;
// Sheet XML spends about this many bytes on a cell.
constexpr std::size_t kBytesPerCell = 24;

// Gives a block a column index, its cells so far standing side by side from 0 in each row.
void indexColumns(Block &b)
{
    // The count starts again with each row: rows of 2 and 3 cells give 0, 1, 0, 1, 2.
    b.columns.resize(b.values.size());
    std::size_t i = 0;
    for (std::size_t row = 0; row < b.rowEnds.size(); ++row)
        for (std::size_t j = b.rowBegin(row), c = 0; j < b.rowEnds[row]; ++j, ++c)
            b.columns[i++] = std::uint16_t(c);
    for (std::size_t c = 0; i < b.values.size(); ++i, ++c) // the open row's cells
        b.columns[i] = std::uint16_t(c);
}

// Drops the block's column index where every row's cells stand side by side from 0.
void dropColumnsWhereSideBySide(Block &b)
{
    // The index covers either all cells of a block or none, so a single cell out of line keeps it
    // for the whole block.
    if (b.columns.empty())
        return;
    for (std::size_t row = 0; row < b.rowEnds.size(); ++row)
        for (std::size_t j = b.rowBegin(row), c = 0; j < b.rowEnds[row]; ++j, ++c)
            if (b.columns[j] != c)
                return;
    b.columns = {};
}

} // namespace

CellsSink::CellsSink(SheetCells &sheet, const Strings &strings) : m_sheet(&sheet), m_strings(&strings)
{
    // place() and newBlock() take the last pool without a test, so one must exist before the first
    // text comes.
    m_pools.push_back(std::make_unique<StringPool>());
}

void CellsSink::endStretch()
{
    // The flag makes place() open a new pool for the next text, so that nothing is added to a
    // sealed one, be it in this sink or in the one that absorbs it.
    m_pools.back()->seal();
    m_lastSealed = true;
}

void CellsSink::reserveForBytes(std::size_t bytes)
{
    // The 16 extra cells leave some room even for tiny stretches, and the cap limits the room to
    // one block's worth. 2400 bytes give 2400 / 24 + 16 = 116 cells.
    m_reserve = std::min(kBlockCells, bytes / kBytesPerCell + 16);
}

SheetCells::Block &CellsSink::newBlock()
{
    Block &b = m_sheet->blocks.emplace_back();
    // The block counts its pools from the one now last. The entry is made together with the block
    // because m_blockPools[k] belongs to blocks[k].
    m_blockPools.push_back(std::uint32_t(m_pools.size() - 1));
    // A reserve of 0 means that no size was announced; the block then starts with room for 65536 /
    // 4 = 16384 cells.
    const std::size_t cells = m_reserve ? m_reserve : kBlockCells / 4;
    b.values.reserve(cells);
    b.styles.reserve(cells);
    b.kinds.reserve(cells);
    return b;
}

void CellsSink::place(int row, int col, const ParsedCell &p)
{
    std::uint64_t value = 0;
    std::uint8_t kind = std::uint8_t(p.kind) | (p.integral ? SheetCells::kIntegral : 0);
    switch (p.kind) {
    case CellKind::Number:
    // The double's bits are stored unchanged, so reading the number back takes the reverse
    // bit_cast.
    case CellKind::DateSerial: value = std::bit_cast<std::uint64_t>(p.number); break;
    case CellKind::Boolean: value = p.number != 0 ? 1 : 0; break;
    case CellKind::Text:
    case CellKind::Error:
    case CellKind::Empty: break;
    }
    bool pending = false;
    if (p.text == ParsedCell::Text::shared) {
        // This is already an id in the workbook's pool, so it is not marked pending and the later
        // steps leave it alone.
        value = m_strings->ids[p.shared];
    } else if (p.text != ParsedCell::Text::none) {
        // The pool is settled before the block below, so a block started by this very cell counts
        // from the new pool.
        if (m_lastSealed) {
            m_pools.push_back(std::make_unique<StringPool>());
            m_lastSealed = false;
        }
        StringPool &pool = *m_pools.back();
        value = p.text == ParsedCell::Text::written
            ? internWrittenText(pool, p.bytes)
            : pool.intern(QString::fromUtf8(p.bytes.data(), qsizetype(p.bytes.size())).trimmed());
        // Id 0 is not marked, so finish() does not shift it and it stays 0 whichever pool gave it.
        pending = value != 0;
        if (pending)
            kind |= SheetCells::kPendingText;
    }

    auto &blocks = m_sheet->blocks;
    Block *b = blocks.empty() ? nullptr : &blocks.back();
    // The block's last row is open until the next row starts: a row's cells lie in one block.
    const bool sameRow = b && !b->rowNumbers.empty() && b->rowNumbers.back() == std::uint32_t(row);
    if (!sameRow) {
        if (b && !b->rowNumbers.empty() && std::uint32_t(row) < b->rowNumbers.back())
            m_unordered = true;
        // The size is tested only between rows, so a block may pass the limit: a row that starts
        // at 65535 cells still goes in whole.
        if (!b || b->values.size() >= kBlockCells)
            b = &newBlock();
        b->rowNumbers.push_back(std::uint32_t(row));
        // A row starts with its end at its beginning, and the increment at the bottom moves the
        // end with each cell.
        b->rowEnds.push_back(std::uint32_t(b->values.size()));
    }
    const std::size_t begin = b->rowBegin(b->rowNumbers.size() - 1);
    const std::size_t inRow = b->values.size() - begin;
    // Without an index the previous column is the cell count less one. The comparison also catches
    // a repeated column, which reorder() settles in favour of the later cell.
    if (inRow > 0) {
        const std::size_t previous = b->columns.empty() ? inRow - 1 : b->columns.back();
        m_unordered = m_unordered || std::size_t(col) <= previous;
    }
    // The block's column index starts at its first cell out of line (which may be its first cell).
    const bool indexed = !b->columns.empty() || std::size_t(col) != inRow;
    // If a row of 3 cells is followed by one starting at column 2, the three cells first get 0, 1,
    // 2, so that columns[j] still belongs to values[j].
    if (b->columns.empty() && indexed)
        indexColumns(*b);
    if (indexed)
        b->columns.push_back(std::uint16_t(col));
    // Only the distance from the block's first pool is stored: a block begun at pool 2 whose text
    // goes into pool 3 stores 1 above the low 32 bits. absorb() can then renumber pools without
    // touching cells.
    if (pending)
        value |= std::uint64_t(m_pools.size() - 1 - m_blockPools.back()) << 32;
    b->values.push_back(value);
    b->styles.push_back(std::uint16_t(p.style));
    b->kinds.push_back(kind);
    ++b->rowEnds.back();
    m_maxRow = std::max(m_maxRow, std::uint32_t(row));
    m_maxCol = std::max(m_maxCol, std::uint32_t(col));
}

bool CellsSink::absorb(CellsSink &&next)
{
    auto &blocks = m_sheet->blocks;
    auto &more = next.m_sheet->blocks;
    if (!more.empty()) {
        if (!blocks.empty()) {
            // place() follows newBlock() with a row at once, so a block held here has at least one
            // row number.
            const std::uint32_t last = blocks.back().rowNumbers.back();
            const std::uint32_t first = more.front().rowNumbers.front();
            if (first == last)
                return false;
            m_unordered = m_unordered || first < last;
        }
        // The stretch's pools follow these; its last block, now the last here, uses the last pool,
        // which the texts of cells still to come go into.
        const auto poolBase = std::uint32_t(m_pools.size());
        // With 5 pools here, pool 1 of the other sink becomes pool 5 + 1 = 6. Only the block's
        // first pool is shifted, as its cells hold distances.
        for (std::size_t k = 0; k < more.size(); ++k) {
            blocks.push_back(std::move(more[k]));
            m_blockPools.push_back(poolBase + next.m_blockPools[k]);
        }
        more.clear();
        for (auto &pool : next.m_pools)
            m_pools.push_back(std::move(pool));
        // The flag speaks of the last pool, which is now one of the other sink's.
        m_lastSealed = next.m_lastSealed;
    }
    m_unordered = m_unordered || next.m_unordered;
    m_maxRow = std::max(m_maxRow, next.m_maxRow);
    m_maxCol = std::max(m_maxCol, next.m_maxCol);
    return true;
}

void CellsSink::clear()
{
    // The block list and m_blockPools must be emptied together. The pools stay for texts still to
    // come, and the maximums stay too, which at worst costs a needless trim().
    m_sheet->blocks.clear();
    m_sheet->setExtent(0, 0);
    m_blockPools.clear();
}

void CellsSink::finish(int lastValueRow, int lastValueCol)
{
    // The pools join the workbook's, and the pending ids become ids there, still pending until
    // the workbook's pool has found the texts met before (finishTexts).
    std::vector<std::uint32_t> bases(m_pools.size(), 0);
    // Ids within a pool count from 1, hence the 1 taken off: if a pool's first text gets id 101,
    // its base is 100 and its id 3 becomes 103.
    for (std::size_t k = 0; k < m_pools.size(); ++k)
        bases[k] = m_strings->texts->appendSealed(std::move(*m_pools[k])) - 1;
    m_pools.clear();
    auto &blocks = m_sheet->blocks;
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        Block &b = blocks[k];
        // With the pointer at the block's first pool, the distance in a pending value's high half
        // picks the right base. Afterwards the value is a plain id with nothing above the low 32
        // bits.
        const std::uint32_t *base = bases.data() + m_blockPools[k];
        for (std::size_t i = 0; i < b.kinds.size(); ++i)
            if (b.kinds[i] & SheetCells::kPendingText)
                b.values[i] = base[b.values[i] >> 32] + (b.values[i] & 0xFFFFFFFFu);
    }
    m_blockPools.clear();
    // reorder() merges the blocks and so loses which pool each counted from; the ids must be made
    // absolute before it. trim() in turn needs the ascending rows it leaves.
    if (m_unordered)
        reorder();
    if (m_maxRow > std::uint32_t(lastValueRow) || m_maxCol > std::uint32_t(lastValueCol))
        trim(lastValueRow, lastValueCol);
    m_sheet->setExtent(qsizetype(lastValueRow) + 1, qsizetype(lastValueCol) + 1);
}

// Puts the rows in order and each row's cells by column, the last to come at a position kept, as
// the model's rows are put (ModelSink::orderRows and orderCells).
void CellsSink::reorder()
{
    struct At {
        std::uint32_t row;
        std::uint32_t column;
        std::uint32_t block;
        std::uint32_t cell;
    };
    // The list is filled in order of arrival and holds only places, so the sort moves small
    // records and the arrays are copied once, afterwards.
    std::vector<At> cells;
    auto &blocks = m_sheet->blocks;
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const Block &b = blocks[k];
        for (std::size_t i = 0; i < b.rowNumbers.size(); ++i)
            for (std::size_t j = b.rowBegin(i); j < b.rowEnds[i]; ++j)
                cells.push_back({b.rowNumbers[i], std::uint32_t(b.columnOf(j, i)), std::uint32_t(k), std::uint32_t(j)});
    }
    std::stable_sort(cells.begin(), cells.end(),
                     [](const At &a, const At &b) { return a.row != b.row ? a.row < b.row : a.column < b.column; });
    // All cells go into this one block, even past kBlockCells, with a column for each; the index
    // is dropped at the end if it tells nothing.
    Block out;
    for (std::size_t n = 0; n < cells.size(); ++n) {
        const At &a = cells[n];
        if (n + 1 < cells.size() && cells[n + 1].row == a.row && cells[n + 1].column == a.column)
            continue; // a later cell of the same position follows
        if (out.rowNumbers.empty() || out.rowNumbers.back() != a.row) {
            out.rowNumbers.push_back(a.row);
            out.rowEnds.push_back(std::uint32_t(out.values.size()));
        }
        const Block &from = blocks[a.block];
        out.values.push_back(from.values[a.cell]);
        out.styles.push_back(from.styles[a.cell]);
        out.kinds.push_back(from.kinds[a.cell]);
        out.columns.push_back(std::uint16_t(a.column));
        ++out.rowEnds.back();
    }
    dropColumnsWhereSideBySide(out);
    blocks.clear();
    if (!out.rowNumbers.empty())
        blocks.push_back(std::move(out));
}

// Drops the cells past the last row and the last column that hold a value, and the rows left
// without cells.
void CellsSink::trim(int lastValueRow, int lastValueCol)
{
    auto &blocks = m_sheet->blocks;
    std::size_t keptBlocks = 0;
    for (Block &b : blocks) {
        // Rows ascend across blocks by now, so all later blocks lie past the last row too, and the
        // final resize drops them.
        if (!b.rowNumbers.empty() && b.rowNumbers.front() > std::uint32_t(lastValueRow))
            break;
        std::size_t rows = 0;
        std::size_t cells = 0;
        // The block is packed in place, which works because the write positions never run ahead of
        // the read positions. The old start of a row is kept here since the end stored before it
        // may be overwritten: with ends 3 and 6 and a last column of 1, the new ends are 2 and 4,
        // yet the second row is still read from 3.
        std::size_t begin = 0;
        for (std::size_t i = 0; i < b.rowNumbers.size() && b.rowNumbers[i] <= std::uint32_t(lastValueRow); ++i) {
            const std::size_t end = b.rowEnds[i];
            const std::size_t rowStart = cells;
            for (std::size_t j = begin, c = 0; j < end; ++j, ++c) {
                const std::size_t column = b.columns.empty() ? c : b.columns[j];
                if (column > std::size_t(lastValueCol))
                    continue;
                b.values[cells] = b.values[j];
                b.styles[cells] = b.styles[j];
                b.kinds[cells] = b.kinds[j];
                if (!b.columns.empty())
                    b.columns[cells] = b.columns[j];
                ++cells;
            }
            begin = end;
            if (cells == rowStart)
                continue;
            b.rowNumbers[rows] = b.rowNumbers[i];
            b.rowEnds[rows] = std::uint32_t(cells);
            ++rows;
        }
        b.rowNumbers.resize(rows);
        b.rowEnds.resize(rows);
        b.values.resize(cells);
        b.styles.resize(cells);
        b.kinds.resize(cells);
        if (!b.columns.empty())
            b.columns.resize(cells);
        // Cutting columns can make an index needless: 0, 1, 9 cut at column 1 leaves 0, 1.
        dropColumnsWhereSideBySide(b);
        if (rows == 0)
            continue;
        if (&blocks[keptBlocks] != &b)
            blocks[keptBlocks] = std::move(b);
        ++keptBlocks;
    }
    blocks.resize(keptBlocks);
}

void finishTexts(std::vector<SheetCells> &sheets, const StringPool::FirstIds &firstOf)
{
    for (SheetCells &sheet : sheets) {
        for (Block &b : sheet.blocks) {
            for (std::size_t i = 0; i < b.kinds.size(); ++i) {
                if (b.kinds[i] & SheetCells::kPendingText) {
                    // The value must already have passed through finish(), as it is read as a
                    // plain id of the workbook's pool. Clearing the flag with it keeps a second
                    // pass from mapping the id again.
                    b.values[i] = firstOf(std::uint32_t(b.values[i]));
                    b.kinds[i] &= std::uint8_t(~SheetCells::kPendingText);
                }
            }
        }
    }
}

} // namespace qv::xlsx_reader_internal
