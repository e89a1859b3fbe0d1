#pragma once

#include "core/table/string_pool.h"
#include "core/table/zeroed_allocator.h"
#include "tables/xlsx/workbook.h"

#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qv {

// A worksheet's cells as an import holds them: in compact arrays, a cell taking a value word, a
// style and a kind byte, its text an id of the workbook's string pool, instead of a Cell object and
// a string of its own. Only the cells the sheet has are held (a styled blank among them), trimmed
// to the rows and columns that hold values, as Sheet holds a sheet read from a file.
//
// The held rows lie in blocks, each a stretch of rows in rising order; a block's rows follow the
// rows of the block before it.
// The most styles the cells of a workbook read may refer to: a cell holds its style in 16 bits.
inline constexpr std::size_t kMaxCellStyles = std::size_t(1) << 16;

class SheetCells {
public:
    // A kind byte: the CellKind in the low bits, with these flags above it.
    static constexpr std::uint8_t kKindMask = 0x07;
    static constexpr std::uint8_t kIntegral = 0x08;  // a Number the file wrote as a whole decimal
    static constexpr std::uint8_t kPendingText = 0x10; // while reading: a text id not yet final

    // A block's arrays of 64 KiB or more are mappings of their own, which go back to the system as
    // soon as the cells are dropped (once they are rows), where freed heap memory would stay with
    // the process; room reserved and never written takes no memory.
    template <class T>
    using Array = std::vector<T, ZeroedAllocator<T, std::size_t(64) << 10>>;

    struct Block {
        Array<std::uint32_t> rowNumbers; // the held rows, rising
        Array<std::uint32_t> rowEnds;    // the cells of held row i end at rowEnds[i]
        // Number and DateSerial: the bits of the double; Boolean: 1 or 0; Text and Error: the text's id.
        Array<std::uint64_t> values;
        Array<std::uint16_t> styles;
        Array<std::uint8_t> kinds;
        // The column of each cell; empty when the cells of every row stand side by side from 0.
        Array<std::uint16_t> columns;

        std::size_t rowBegin(std::size_t i) const { return i == 0 ? 0 : rowEnds[i - 1]; }
        std::size_t cellCount() const { return values.size(); }
        // The index of the row's cell at `column`; SIZE_MAX when the row holds none there.
        std::size_t find(std::size_t i, std::size_t column) const;
        std::size_t columnOf(std::size_t cell, std::size_t i) const
        {
            return columns.empty() ? cell - rowBegin(i) : columns[cell];
        }
    };

    // Where a held row lies.
    struct RowAt {
        std::size_t block = 0;
        std::size_t row = 0;
    };

    QString name;
    std::vector<Block> blocks;

    // One past the last row held, and one past the last column any row holds.
    qsizetype rowCount() const { return m_rowCount; }
    qsizetype width() const { return m_width; }
    void setExtent(qsizetype rows, qsizetype width)
    {
        m_rowCount = rows;
        m_width = width;
    }

    // The first held row at `row` or after it; block == blocks.size() when there is none.
    RowAt firstRowFrom(qsizetype row) const;
    // The cell at a position as a Cell (its text made from `texts`); none when absent.
    std::optional<Cell> cell(qsizetype row, qsizetype column, const StringPool &texts) const;
    static Cell cellAt(const Block &block, std::size_t cell, const StringPool &texts);

private:
    qsizetype m_rowCount = 0;
    qsizetype m_width = 0;
};

// A workbook as an import holds it: its sheets' cells, the texts they refer to and the style table.
struct WorkbookCells {
    // The styles and the date system; its sheets are empty.
    Workbook book;
    std::vector<SheetCells> sheets;
    std::shared_ptr<StringPool> texts = std::make_shared<StringPool>();

    // The first sheet of exactly this name, or null.
    const SheetCells *sheet(const QString &name) const;
    QStringList sheetNames() const;

    // The same cells as a workbook model holds them (a workbook made in memory, a test's).
    static WorkbookCells fromWorkbook(const Workbook &workbook);
};

} // namespace qv
