/*
 * Looks up cells in the compact arrays of a sheet and converts a Workbook model into that form. A
 * lookup narrows from block to held row to cell index, and cellAt() then decodes the entry at that
 * index. The arrays for values, styles and kinds run in parallel, and rowEnds cuts them into rows.
 * Text is held as an id, so a sheet can only be read with the string pool it was filled from.
 */
#include "tables/xlsx/sheet_cells.h"

#include <algorithm>
#include <bit>

namespace qv {

// Expects `i` to be a held row of this block. With rowEnds 3 and 5, row 1 covers cells 3 and 4; if
// `columns` is empty, column 1 gives cell 4 and column 2 gives SIZE_MAX.
std::size_t SheetCells::Block::find(std::size_t i, std::size_t column) const
{
    const std::size_t begin = rowBegin(i);
    const std::size_t end = rowEnds[i];
    if (columns.empty())
        return column < end - begin ? begin + column : SIZE_MAX;
    // Most rows hold every column from 0 on: the cell is then at its own place.
    if (column < end - begin && columns[begin + column] == column)
        return begin + column;
    // The row has gaps, so its stretch of `columns` is searched by halves, which needs the columns
    // to rise within a row. For columns 0, 2 and 5, asking for 2 misses the shortcut above, as the
    // third entry is 5, and finds the second cell here.
    const auto first = columns.begin() + std::ptrdiff_t(begin);
    const auto last = columns.begin() + std::ptrdiff_t(end);
    const auto it = std::lower_bound(first, last, column);
    return it != last && *it == column ? std::size_t(it - columns.begin()) : SIZE_MAX;
}

SheetCells::RowAt SheetCells::firstRowFrom(qsizetype row) const
{
    const auto target = std::uint32_t(std::clamp<qsizetype>(row, 0, qsizetype(UINT32_MAX)));
    // Blocks that end before the target come first, so the search stops at the first one that
    // reaches it. With blocks ending at rows 9 and 20, target 12 picks the second. A block without
    // rows also stops the search, which is why cell() checks the row index before using it.
    const auto block = std::partition_point(blocks.begin(), blocks.end(), [target](const Block &b) {
        return !b.rowNumbers.empty() && b.rowNumbers.back() < target;
    });
    RowAt at{std::size_t(block - blocks.begin()), 0};
    if (block != blocks.end())
        at.row = std::size_t(std::lower_bound(block->rowNumbers.begin(), block->rowNumbers.end(), target)
                             - block->rowNumbers.begin());
    return at;
}

// Does no range check: `cell` must be a valid index into the block, such as one from find() that
// is not SIZE_MAX.
Cell SheetCells::cellAt(const Block &block, std::size_t cell, const StringPool &texts)
{
    Cell c;
    const std::uint8_t kind = block.kinds[cell];
    c.kind = CellKind(kind & kKindMask);
    c.integral = kind & kIntegral;
    c.style = block.styles[cell];
    const std::uint64_t value = block.values[cell];
    switch (c.kind) {
    case CellKind::Number:
    // The word holds the double's bit pattern, so it is reinterpreted, not converted; a Boolean's
    // word is a plain 1 or 0 and is converted.
    case CellKind::DateSerial: c.number = std::bit_cast<double>(value); break;
    case CellKind::Boolean: c.number = double(value); break;
    case CellKind::Text:
    case CellKind::Error: c.text = texts.text(std::uint32_t(value)); break;
    case CellKind::Empty: break;
    }
    return c;
}

std::optional<Cell> SheetCells::cell(qsizetype row, qsizetype column, const StringPool &texts) const
{
    // Rejecting negative positions here also keeps the casts to unsigned types below from turning
    // them into huge indexes.
    if (row < 0 || column < 0 || row >= m_rowCount || column >= m_width)
        return std::nullopt;
    const RowAt at = firstRowFrom(row);
    if (at.block == blocks.size())
        return std::nullopt;
    const Block &block = blocks[at.block];
    // firstRowFrom() may land on a later row: with rows 4 and 7 held, asking for 5 finds 7, and
    // the cell counts as absent.
    if (at.row >= block.rowNumbers.size() || block.rowNumbers[at.row] != std::uint32_t(row))
        return std::nullopt;
    const std::size_t i = block.find(at.row, std::size_t(column));
    if (i == SIZE_MAX)
        return std::nullopt;
    return cellAt(block, i, texts);
}

const SheetCells *WorkbookCells::sheet(const QString &name) const
{
    for (const SheetCells &s : sheets)
        if (s.name == name)
            return &s;
    return nullptr;
}

QStringList WorkbookCells::sheetNames() const
{
    QStringList names;
    names.reserve(qsizetype(sheets.size()));
    for (const SheetCells &s : sheets)
        names << s.name;
    return names;
}

WorkbookCells WorkbookCells::fromWorkbook(const Workbook &workbook)
{
    WorkbookCells out;
    out.book.styles = workbook.styles;
    out.book.date1904 = workbook.date1904;
    StringPool &texts = *out.texts;
    for (const Sheet &sheet : workbook.sheets) {
        // This reference is good only until the next sheet is added, since growing the vector may
        // move its elements.
        SheetCells &cells = out.sheets.emplace_back();
        cells.name = sheet.name;
        cells.setExtent(sheet.rowCount(), sheet.width());
        SheetCells::Block &block = cells.blocks.emplace_back();
        bool sideBySide = true;
        for (std::size_t i = 0; i < sheet.rows.size(); ++i) {
            const std::size_t before = block.values.size();
            for (std::size_t j = 0; j < sheet.rows[i].size(); ++j) {
                const Cell &c = sheet.rows[i][j];
                // An empty cell in the default style is no cell at all to an import.
                if (c.kind == CellKind::Empty && c.style == 0)
                    continue;
                const std::size_t column = std::size_t(sheet.columnOf(i, j));
                // The cell's index within its row must equal its column. Columns 0, 1, 2 pass; 0,
                // 2 fail, because the second cell has index 1. One failing row is enough to keep
                // the column array for the whole sheet.
                sideBySide = sideBySide && column == block.values.size() - before;
                std::uint64_t value = 0;
                switch (c.kind) {
                case CellKind::Number:
                case CellKind::DateSerial: value = std::bit_cast<std::uint64_t>(c.number); break;
                case CellKind::Boolean: value = c.number != 0 ? 1 : 0; break;
                case CellKind::Text:
                case CellKind::Error: value = texts.intern(c.text); break;
                case CellKind::Empty: break;
                }
                block.values.push_back(value);
                // A style that does not fit 16 bits becomes the default style 0; a bare cast would
                // turn 65537 into 1, the style of other cells.
                block.styles.push_back(std::uint16_t(c.style < kMaxCellStyles ? c.style : 0));
                block.kinds.push_back(std::uint8_t(c.kind) | (c.integral ? SheetCells::kIntegral : 0));
                block.columns.push_back(std::uint16_t(std::min<std::size_t>(column, UINT16_MAX)));
            }
            // A row that added no cells gets no entry, so rowNumbers and rowEnds stay the same
            // length and each held row has at least one cell.
            if (block.values.size() == before)
                continue;
            block.rowNumbers.push_back(std::uint32_t(sheet.rowNumberOf(i)));
            block.rowEnds.push_back(std::uint32_t(block.values.size()));
        }
        // An empty array is the sign for find() and columnOf() to work out columns from positions,
        // so it may be emptied only when every row passed the test.
        if (sideBySide)
            block.columns = {};
    }
    return out;
}

} // namespace qv
