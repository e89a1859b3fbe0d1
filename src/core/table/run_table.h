#pragma once

// The run table: the columnar store of a run's rows.
//
// A RunTable holds one TableColumn per table column, all of `rowCount()` cells. Each column picks its
// storage from the first value it is given and keeps that kind in typed arrays:
//   real, integer    8 bytes a cell (double / int64)
//   dateTime         8 bytes a cell (microseconds), the UTC flag once for the column
//   boolean          1 bit a cell
//   text             4 bytes a cell: an id into the table's StringPool, which holds each distinct
//                    text once (id 0 is the empty text)
// A validity bit per cell says whether the typed slot holds the cell. A cell without it is either
// the empty value (no value at all, which is not the empty text) or an odd cell: a value whose kind
// differs from its column's (a "#ERROR" text in a number column, a list, a local date in a UTC
// column). Odd cells sit in a small map beside the column; a column where they grow common turns
// into a generic column of FormulaValues, so no read pays more than a lookup.
//
// Row contexts (AI prompt/answer pairs) take no room until a row has some. The cells of unmapped file
// columns are extra columns beside the table's own, row for row, which formulas do not see: a CSV
// one is a text column (a valid id 0 for a field read as none, the empty text as a blank beside the
// typed slot, an empty cell past the end of a shorter row), a workbook one a column of the cells'
// values with, where the workbook showed a number as a date or a time of day, an integer column of
// ExtraShown beside it.
//
// Copies are cheap and share: columns are held by shared pointers and copied on the first write to
// a shared one (a saved table's snapshot shares every column the stage does not change), and the
// string pool only ever grows, so ids stay valid in every copy that shares it. A table is not
// thread-safe for writing; reading it from several threads at once is.
//
// The formula language reads rows through TableRow, a view of (table, row): its reads make a
// FormulaValue without allocating for numbers, dates and booleans and share the pool's string for
// texts.

#include "core/table/formula_value.h"
#include "core/table/table_column.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

// How a workbook showed the number of an unmapped cell, which its value alone does not tell.
enum class ExtraShown : std::uint8_t { value, date, timeOfDay };

// The cell of a source-file column that no input column maps, carried along when the pipeline keeps
// unmapped columns. cellKind 1: `cellValue` holds a workbook cell's value (empty for an absent cell):
// a date and a date-time as a date-time (`shown` tells them apart), a time of day as its serial, a
// real number (`shown` timeOfDay); cellKind 2: `plainValue` holds the CSV field as read, none for an
// empty unquoted field or one past the end of a short row.
struct ExtraCell {
    int cellKind = 2;
    FormulaValue cellValue;
    std::optional<QString> plainValue;
    ExtraShown shown = ExtraShown::value;
};

class TableRow;

// How a table spreads work over its columns, which are independent of one another, or over ranges
// of rows of one column.
using ColumnPieceRunner = PieceRunner;

class RunTable {
public:
    RunTable();
    // An empty table whose texts go into `pool` (a source's, whose ids its cells then carry).
    explicit RunTable(std::shared_ptr<StringPool> pool);
    RunTable(const RunTable &) = default;
    RunTable &operator=(const RunTable &) = default;
    // A table moved from is empty (no rows, no columns) and keeps sharing the pool, so it can be filled again.
    RunTable(RunTable &&other) noexcept
        : m_pool(other.m_pool), m_columns(std::move(other.m_columns)), m_rowCount(std::exchange(other.m_rowCount, 0)),
          m_contexts(std::move(other.m_contexts)), m_extraColumns(std::move(other.m_extraColumns))
    {
        other.m_columns.clear();
        other.m_contexts.clear();
        other.m_extraColumns.clear();
    }
    RunTable &operator=(RunTable &&other) noexcept
    {
        if (this != &other) {
            m_pool = other.m_pool;
            m_columns = std::move(other.m_columns);
            other.m_columns.clear();
            m_rowCount = std::exchange(other.m_rowCount, 0);
            m_contexts = std::move(other.m_contexts);
            other.m_contexts.clear();
            m_extraColumns = std::move(other.m_extraColumns);
            other.m_extraColumns.clear();
        }
        return *this;
    }
    // A table of `rows` (each padded with empty cells to the widest); for tests and small sources.
    static RunTable fromRows(const std::vector<std::vector<FormulaValue>> &rows);

    std::size_t rowCount() const { return m_rowCount; }
    std::size_t columnCount() const { return m_columns.size(); }
    bool empty() const { return m_rowCount == 0; }

    // The empty value past the last column.
    FormulaValue cell(std::size_t row, std::size_t column) const
    {
        return column < m_columns.size() ? m_columns[column]->get(row, *m_pool) : FormulaValue();
    }
    void setCell(std::size_t row, std::size_t column, const FormulaValue &value);
    TableRow row(std::size_t row) const;
    // Appends a row; the table grows empty columns for cells past its last one.
    void appendRow(const std::vector<FormulaValue> &cells, const std::vector<ExtraCell> &extraCells = {});
    // Cuts the table to `rows` rows or grows it by empty ones.
    void resizeRows(std::size_t rows);

    // Appends an empty column (or `column`, which must have rowCount() cells) and gives its index.
    std::size_t appendColumn();
    std::size_t appendColumn(TableColumn column);
    const TableColumn &column(std::size_t column) const { return *m_columns[column]; }
    // The column for writing: a private copy first when another table shares it.
    TableColumn &mutableColumn(std::size_t column);
    const StringPool &pool() const { return *m_pool; }
    StringPool &pool() { return *m_pool; }
    // The shared pool, for building another table whose texts keep their ids.
    const std::shared_ptr<StringPool> &sharedPool() const { return m_pool; }
    // An empty table with this table's pool and no columns.
    RunTable emptyLike() const;
    // A copy that shares every column and the pool, without the rows' contexts: the cells as they
    // stand, kept for a reader after the table changes, at the cost of a pointer a column.
    RunTable sharingCopy() const;

    // The rows at `rows`, in that order, with their contexts and extra cells; the rest is dropped.
    // Rows in rising order (a filter's) are kept in place in every column that no other table shares,
    // and in the contexts and extra cells, without allocating; a shared column is copied.
    // With `runner`, the columns are gathered at once on the threads it gives, each by one of them.
    void selectRows(const std::vector<std::uint32_t> &rows, const ColumnPieceRunner &runner = {});
    // selectRows all or nothing: the columns are gathered one after another through `runner`, and
    // take their place only once all are made; when `stopped` says so before, the table stays as it
    // was and false is returned. So a long gather may be given up midway, and the runner may skip
    // pieces once it is.
    bool selectRowsUnlessStopped(const std::vector<std::uint32_t> &rows, const ColumnPieceRunner &runner,
                                 const std::function<bool()> &stopped);
    // The marked rows, in order, as selectRows keeps rising ones.
    void keepRows(const RowMarks &rows, const ColumnPieceRunner &runner = {});
    // Every row but those at `rows` (rising), in order.
    void dropRows(const std::vector<std::uint32_t> &rows);

    // The row's AI (prompt, answer) pairs.
    const std::vector<QStringList> &context(std::size_t row) const;
    void addContext(std::size_t row, QStringList pair);
    void clearContexts() { m_contexts = {}; }
    // The cells of unmapped file columns. A CSV row carries the cells of the extra columns up to the
    // first one it has no cell in (a shorter row fewer), a workbook row all of them.
    std::size_t extraColumnCount() const { return m_extraColumns.size(); }
    bool hasExtraCells() const { return !m_extraColumns.empty(); }
    std::size_t extraCellCount(std::size_t row) const;
    ExtraCell extraCell(std::size_t row, std::size_t column) const;
    std::vector<ExtraCell> extraCells(std::size_t row) const;
    // Sets the row's extra cells, growing extra columns (of the first cell's kind) as needed; the
    // row's cells past them are cleared.
    void setExtraCells(std::size_t row, const std::vector<ExtraCell> &cells);
    // Appends an extra column of `cellKind` (1 workbook, 2 CSV), of rowCount() cells: for a CSV one
    // a text column of this table's pool, for a workbook one a column of values.
    void appendExtraColumn(int cellKind, TableColumn values);
    int extraColumnKind(std::size_t column) const { return m_extraColumns[column].cellKind; }
    // Whether a cell of the extra column may be of the other kind or shown as a date or a time:
    // false when every cell is a plain value of the column's kind.
    bool extraColumnShowsMore(std::size_t column) const { return m_extraColumns[column].shown != nullptr; }
    const TableColumn &extraColumn(std::size_t column) const { return *m_extraColumns[column].values; }
    TableColumn &mutableExtraColumn(std::size_t column);
    // How a workbook showed the cell's number (value when nothing was said).
    ExtraShown extraShown(std::size_t row, std::size_t column) const;
    void setExtraShown(std::size_t row, std::size_t column, ExtraShown shown);
    // The column of how a workbook showed each cell of the extra column (an integer column of
    // ExtraShown), made when there is none, for filling it (TableColumn::fillInteger).
    TableColumn &mutableExtraShown(std::size_t column);

    // The tables' rows one after the other (their columns line up by index); texts join this table's pool.
    static RunTable concatenate(std::vector<RunTable> parts);

private:
    // Keeps rows in rising order (a list of row indexes or RowMarks).
    template <class Rows>
    void keepRowsBy(const Rows &rows, const ColumnPieceRunner &runner);
    // The rows' contexts and the row count after a selectRows of `rows`, the columns moved.
    void moveContextsTo(const std::vector<std::uint32_t> &rows);
    // f(held) for every column the table holds: its own, then the extra ones and their shown kinds.
    template <class F>
    void forEachHeld(F &&f);
    // f(held) for every held column, through `runner` when there is one.
    void forEachHeldBy(const ColumnPieceRunner &runner, const std::function<void(std::shared_ptr<TableColumn> &)> &f);
    void setExtraCell(std::size_t row, std::size_t column, const ExtraCell &cell);

    struct ExtraColumn {
        int cellKind = 2;
        std::shared_ptr<TableColumn> values;
        std::shared_ptr<TableColumn> shown; // null while every cell shows its plain value
    };

    std::shared_ptr<StringPool> m_pool;
    std::vector<std::shared_ptr<TableColumn>> m_columns;
    std::size_t m_rowCount = 0;
    std::vector<std::vector<QStringList>> m_contexts;              // empty, or one per row
    std::vector<ExtraColumn> m_extraColumns;
};

// One row of a run table as the formula language reads it: a view of (table, row), or a standalone
// row that owns its cells. A view is valid while its table lives; it sees the table's later writes.
class TableRow {
public:
    // A row without cells.
    TableRow() = default;
    // A standalone row of these cells.
    explicit TableRow(std::vector<FormulaValue> cells);
    TableRow(const RunTable &table, std::size_t row) : m_table(&table), m_row(row) { }

    std::size_t cellCount() const { return m_table ? m_table->columnCount() : 0; }
    // The empty value past the last cell.
    FormulaValue cell(std::size_t column) const { return m_table ? m_table->cell(m_row, column) : FormulaValue(); }
    const std::vector<QStringList> &context() const;
    std::vector<ExtraCell> extraCells() const;
    // The cells in column order.
    std::vector<FormulaValue> cells() const;

    const RunTable *table() const { return m_table; }
    std::size_t index() const { return m_row; }

private:
    const RunTable *m_table = nullptr;
    std::size_t m_row = 0;
    std::shared_ptr<const RunTable> m_owned; // a standalone row's one-row table
};

inline TableRow RunTable::row(std::size_t row) const
{
    return TableRow(*this, row);
}

} // namespace qv
