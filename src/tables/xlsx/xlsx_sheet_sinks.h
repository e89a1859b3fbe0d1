#pragma once

// Private to the XLSX reader: where the sheet handler (xlsx_sheet_handler.h) puts the cells it
// reads. Each sink holds the cells of one read, or of one stretch of a sheet's rows, which the read
// of the stretch before it then absorbs.

#include "tables/xlsx/sheet_cells.h"
#include "tables/xlsx/xlsx_sheet_handler.h"

#include <memory>
#include <vector>

namespace qv::xlsx_reader_internal {

// The cells as the workbook model holds them: a Cell each, by row.
class ModelSink {
public:
    using Target = Sheet;
    using Strings = std::vector<QString>; // the shared strings
    static constexpr bool kCellsOnHeap = true; // many small allocations

    ModelSink(Sheet &sheet, const Strings &strings) : m_sheet(&sheet), m_strings(&strings) { }

    std::size_t sharedCount() const { return m_strings->size(); }
    bool empty() const { return m_sheet->rows.empty(); }
    void reserveForBytes(std::size_t) { }
    void endStretch() { }
    void place(int row, int col, const ParsedCell &c);
    // False, changing nothing, when `next` goes on with the last row held here.
    bool absorb(ModelSink &&next);
    void finish(int lastValueRow, int lastValueCol);
    void clear();

private:
    void orderRows();
    static void orderCells(std::vector<Cell> &cells, std::vector<std::uint32_t> &cols);

    Sheet *m_sheet;
    const Strings *m_strings;
    bool m_rowsUnordered = false;
};

// The cells in an import's compact arrays (SheetCells). The texts that cells write (inline strings,
// formula strings, errors) go into a pool of the sink's own, so that stretches read side by side
// need no lock; once the sheet is read whole, finish() appends those pools to the workbook's, and
// the cells' ids of them stay pending (SheetCells::kPendingText) until the workbook's pool has
// joined every sheet's (finishTexts).
class CellsSink {
public:
    using Target = SheetCells;
    static constexpr bool kCellsOnHeap = false;
    struct Strings {
        std::vector<std::uint32_t> ids; // the workbook pool's id of each shared string
        StringPool *texts = nullptr;    // the workbook's pool
    };

    CellsSink(SheetCells &sheet, const Strings &strings);

    std::size_t sharedCount() const { return m_strings->ids.size(); }
    bool empty() const { return m_sheet->blocks.empty(); }
    // Readies room for the cells that about this many bytes of sheet XML hold.
    void reserveForBytes(std::size_t bytes);
    // Seals the pool of the texts written so far (on the stretch's own thread), dropping its index.
    void endStretch();
    void place(int row, int col, const ParsedCell &c);
    bool absorb(CellsSink &&next);
    void finish(int lastValueRow, int lastValueCol);
    void clear();

private:
    SheetCells::Block &newBlock();
    void reorder();
    void trim(int lastValueRow, int lastValueCol);

    SheetCells *m_sheet;
    const Strings *m_strings;
    // The pools of the texts written in the sheet, and the first one each block's pending ids are
    // of: a pending value holds its id in the low 32 bits, and above them how many pools after that
    // first one its pool comes.
    std::vector<std::unique_ptr<StringPool>> m_pools;
    std::vector<std::uint32_t> m_blockPools;
    bool m_lastSealed = false; // texts to come go into a new pool
    std::size_t m_reserve = 0;
    bool m_unordered = false;   // rows or a row's cells came back to an earlier place
    std::uint32_t m_maxRow = 0; // of the cells held
    std::uint32_t m_maxCol = 0;
};

// Gives every pending text id of the sheets the id of its text's first occurrence once the pool has
// joined what the sheets appended (StringPool::joinAppended).
void finishTexts(std::vector<SheetCells> &sheets, const StringPool::FirstIds &firstOf);

} // namespace qv::xlsx_reader_internal
