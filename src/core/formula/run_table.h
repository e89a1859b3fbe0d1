#pragma once

// The run table: the columnar store of a run's rows.
//
// A RunTable holds one TableColumn per table column, all of `rowCount()` cells. Each column picks its
// storage from the first value it is given and keeps that kind in typed arrays:
//   real, integer    8 bytes a cell (double / int64)
//   dateTime         8 bytes a cell (microseconds), the UTC flag once for the column
//   boolean          1 bit a cell
//   text             4 bytes a cell: an id into the table's StringPool, which holds each distinct
//                    text once (id 0 is the null text)
// A validity bit per cell says whether the typed slot holds the cell. A cell without it is either
// the empty value (no value at all, which is not the empty text) or an odd cell: a value whose kind
// differs from its column's (a "#ERROR" text in a number column, a list, a local date in a UTC
// column). Odd cells sit in a small map beside the column; a column where they grow common turns
// into a generic column of FormulaValues, so no read pays more than a lookup.
//
// Row contexts (AI prompt/answer pairs) take no room until a row has some. The cells of unmapped file
// columns are extra columns beside the table's own, row for row, which formulas do not see: a CSV
// one is a text column (a valid null text id for a field read as none, an empty cell past the end
// of a shorter row), a workbook one a column of the cells' values with, where the workbook showed a
// number as a date or a time of day, an integer column of ExtraShown beside it.
//
// Copies are cheap and share: columns are held by shared pointers and copied on the first write to
// a shared one (a saved table's snapshot shares every column the stage does not change), and the
// string pool only ever grows, so ids stay valid in every copy that shares it. A table is not
// thread-safe for writing; reading it from several threads at once is.
//
// The formula language reads rows through TableRow, a view of (table, row): its reads make a
// FormulaValue without allocating for numbers, dates and booleans and share the pool's string for
// texts.

#include "core/formula/formula_value.h"
#include "core/formula/large_pages.h"

#include <QStringList>
#include <QUtf8StringView>

#include <bit>
#include <cstdlib>
#include <new>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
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

// The allocator of a column's arrays: memory comes zeroed and untouched, and growing an array
// writes nothing into its new elements (they are zero, or values a shrink left behind where only
// the validity bits say what holds). So a column sized for a whole table ahead of its filling takes
// memory only as its rows are written. A large array is a mapping of its own: freed, it goes back
// to the system at once instead of leaving a hole in the heap that other arrays may not fit.
template <class T>
struct ZeroedAllocator {
    using value_type = T;
    static constexpr std::size_t kMappedBytes = std::size_t(1) << 20;
    ZeroedAllocator() = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U> &) noexcept { }
    T *allocate(std::size_t n)
    {
        std::size_t bytes = n * sizeof(T);
        void *p = bytes >= kMappedBytes ? static_cast<void *>(mapPages(bytes)) : std::calloc(n, sizeof(T));
        if (!p)
            throw std::bad_alloc();
        adviseLargePages(p, bytes);
        return static_cast<T *>(p);
    }
    void deallocate(T *p, std::size_t n) noexcept
    {
        if (n * sizeof(T) >= kMappedBytes)
            unmapPages(reinterpret_cast<char *>(p), n * sizeof(T));
        else
            std::free(p);
    }
    template <class U>
    void construct(U *) noexcept { }
    template <class U, class... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const ZeroedAllocator<U> &) const noexcept { return true; }
};

// Each distinct text once; ids are dense from 0 (the null text) and never change.
//
// The texts lie one after another in blocks that never move: a text whose every unit is below 256
// (most texts) as one byte a character, any other as its UTF-16 units, behind a short length. A
// text costs its characters, a pointer and a slot of the hash index, about 20 bytes beside its
// characters, where a QString of its own would cost 40 or more; text() makes the QString on
// demand. Readers on several threads at once are safe; interning is not.
//
// The index is open addressing over 64-bit slots, each holding 32 bits of its text's hash beside
// the id, so a probe past another text and a regrowth of the index read no text. A pool joined from
// parts filled side by side (see joinAppended) has no index until it next interns, and may hold
// repeats: ids whose text an earlier id holds, which no column keeps. Its size is not a
// power of two (a hash is reduced by a multiply and a shift), so a large index takes about what its
// load needs.
class StringPool {
public:
    StringPool();
    ~StringPool();
    StringPool(const StringPool &) = delete;
    StringPool &operator=(const StringPool &) = delete;

    std::uint32_t intern(const QString &text);
    // A text given as UTF-8 bytes (a CSV field's); the same id as intern() of its decoded text
    // (non-null, also when empty).
    std::uint32_t internUtf8(QUtf8StringView text);
    QString text(std::uint32_t id) const;
    std::uint32_t size() const { return m_count; }
    // Interns every text of `other`; gives the id here of each id there.
    std::vector<std::uint32_t> absorb(const StringPool &other);
    // The same, leaving `other` empty: where most of its texts are new here, its blocks become this
    // pool's and its texts stay where they lie, uncopied.
    std::vector<std::uint32_t> absorb(StringPool &&other);
    // Makes room in the index for `texts` texts in all, so that interning that many regrows nothing.
    void reserve(std::size_t texts);
    // Makes room for about `bytes` of texts in one block of a mapping of its own, taken only as it
    // is written (for the pool of one range of a conversion, which knows how many bytes its rows
    // hold). A pool that has texts already is left as it is.
    void reserveBytes(std::size_t bytes);

    // Joining pools filled side by side (the ranges of a parallel conversion), in three steps:
    //   seal() each part once it is filled (on its own thread);
    //   appendSealed() the parts here in their order (cheap: their texts are neither copied nor
    //   hashed), each giving the id here of its id 1, its ids following on;
    //   joinAppended() once, which finds on several threads each text met before and gives the id
    //   of its first occurrence.
    // The ids come out as one pass over the parts' texts in order would have given them, but that a
    // text met again keeps an id of its own, a repeat, which reads as its first occurrence and which
    // nothing should hold on to: map every appended id through what joinAppended() gives. Between
    // appendSealed() and joinAppended() the pool must not intern or absorb.
    //
    // The join needs no index of the whole pool, which for millions of distinct texts is the
    // largest thing in it: it drops the index, and the next intern builds it again.
    //
    // Gives the unused end of the last block back and drops the index: the pool can only be read
    // (or appended) afterwards.
    void seal();
    std::uint32_t appendSealed(StringPool &&part);
    // Runs `body(k)` for every k below `count`, side by side where it can.
    using ParallelFor = std::function<void(std::size_t count, const std::function<void(std::size_t)> &body)>;
    // The first occurrence of every id of a pool: itself, or for a repeat the id it repeats.
    class FirstIds {
    public:
        std::uint32_t operator()(std::uint32_t id) const
        {
            if (!m_pool->isRepeat(id))
                return id;
            return firstOfRepeat(id);
        }

        // The first occurrences of ids [begin, end), in order, into `out`: for mapping many cells.
        void fill(std::uint32_t begin, std::uint32_t end, std::vector<std::uint32_t> &out) const;

    private:
        friend class StringPool;
        std::uint32_t firstOfRepeat(std::uint32_t id) const;
        const StringPool *m_pool = nullptr;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> m_repeats; // (repeat, first), rising
    };
    FirstIds joinAppended(const ParallelFor &parallel);
    // Whether an id repeats a text of a smaller id (see joinAppended).
    bool isRepeat(std::uint32_t id) const
    {
        return std::size_t(id >> 6) < m_repeats.size() && ((m_repeats[id >> 6] >> (id & 63)) & 1);
    }
    // Heap bytes the pool holds, about (its blocks, id table and hash index).
    std::size_t heapBytes() const;

private:
    // Where a text lies: its header (the length times 2, plus 1 for UTF-16 units, as a base-128
    // varint) and then its bytes. Null for the null text.
    const char *entry(std::uint32_t id) const { return m_ids[id >> kIdShift][id & kIdMask]; }
    // Interns a text in its stored form (`wide`: UTF-16 units), its hash given.
    std::uint32_t internStored(const char *bytes, std::size_t size, bool wide, std::uint64_t hash);
    // The id of a stored text, or kAbsent with `slot` the free slot where it would go.
    std::uint32_t find(const char *bytes, std::size_t size, bool wide, std::uint32_t hash32, std::size_t &slot) const;
    // Gives a new id to the text whose entry lies at `at`, in the free `slot` find() gave.
    std::uint32_t insertAt(const char *at, std::uint32_t hash32, std::size_t slot);
    static constexpr std::uint32_t kAbsent = UINT32_MAX;
    char *allocate(std::size_t bytes);
    void addId(const char *at);
    // Back to the state of a new pool.
    void clear();
    void rehash(std::size_t slotCount);
    std::size_t slotOf(std::uint32_t hash32) const
    {
        return std::size_t((std::uint64_t(hash32) * m_slots.size()) >> 32);
    }

    static constexpr unsigned kIdShift = 16;
    static constexpr std::uint32_t kIdMask = (1u << kIdShift) - 1;

    // A block from the heap, or a mapping of its own of `mappedBytes`.
    struct FreeBlock {
        std::size_t mappedBytes = 0;
        void operator()(char *p) const noexcept
        {
            if (mappedBytes)
                unmapPages(p, mappedBytes);
            else
                std::free(p);
        }
    };
    using Block = std::unique_ptr<char[], FreeBlock>;
    // The sealed parts appended and not yet indexed: their ids, and their blocks, kept apart until
    // the index tells how many of their texts are first occurrences.
    struct Appended {
        std::uint32_t firstId;
        std::uint32_t count;
        std::vector<Block> blocks;
        std::size_t blockTotal;
    };
    // Moves the texts of ids [firstId, firstId + count) that are no repeats into a block of this
    // pool's own.
    void copyIntoOwnBlocks(std::uint32_t firstId, std::uint32_t count);
    // Builds the index again where a join dropped it.
    void ensureIndexed()
    {
        if (!m_indexed)
            rebuildIndex();
    }
    void rebuildIndex();

    std::vector<Block> m_blocks;
    std::vector<Appended> m_appended;
    bool m_sealed = false;
    bool m_indexed = true;
    std::vector<std::uint64_t> m_repeats; // a bit per id (none past its end): a repeat
    std::size_t m_blockTotal = 0; // bytes of all blocks, taken ones included
    char *m_free = nullptr;      // the next byte of the last block
    std::size_t m_freeLeft = 0;  // bytes left there
    std::size_t m_blockBytes = 0;
    std::vector<std::vector<const char *>> m_ids; // segments of 2^kIdShift entries
    std::uint32_t m_count = 0;
    // Open addressing: the text's hash in the high 32 bits, its id + 1 in the low ones; 0 is free.
    std::vector<std::uint64_t, ZeroedAllocator<std::uint64_t>> m_slots;
};

// A set of a table's rows, one bit a row (row r is bit r % 64 of word r / 64): a filter's verdicts,
// an eighth of a byte a row whatever share of the rows it keeps.
class RowMarks {
public:
    explicit RowMarks(std::size_t rows) : m_rows(rows), m_words((rows + 63) / 64, 0) { }

    // Each row at most once.
    void mark(std::size_t row)
    {
        m_words[row >> 6] |= std::uint64_t(1) << (row & 63);
        ++m_count;
    }
    // Rows 64 * word + k for each bit k of `bits`, none of them marked before.
    void markWord(std::size_t word, std::uint64_t bits)
    {
        m_words[word] |= bits;
        m_count += std::size_t(std::popcount(bits));
    }
    std::size_t rows() const { return m_rows; }
    std::size_t count() const { return m_count; }
    // f(i, row) for the marked rows in rising order, i counting them from 0.
    template <class F>
    void forEach(F &&f) const
    {
        std::size_t i = 0;
        for (std::size_t w = 0; w < m_words.size(); ++w)
            for (std::uint64_t bits = m_words[w]; bits; bits &= bits - 1)
                f(i++, w * 64 + std::size_t(std::countr_zero(bits)));
    }

private:
    std::size_t m_rows;
    std::vector<std::uint64_t> m_words;
    std::size_t m_count = 0;
};

// One column of a RunTable (see the head of this file).
class TableColumn {
public:
    enum class Storage : std::uint8_t { none, real, integer, dateTime, boolean, text, generic };

    TableColumn() = default;
    // An empty column of a kind known beforehand (conversions that know their column's type).
    explicit TableColumn(Storage storage, bool utc = false);

    std::size_t size() const { return m_size; }
    Storage storage() const { return m_storage; }
    bool utc() const { return m_utc; }

    FormulaValue get(std::size_t row, const StringPool &pool) const
    {
        if (m_storage == Storage::generic)
            return m_generic[row];
        if (!bit(m_valid, row)) {
            if (!m_blank.empty() && bit(m_blank, row))
                return FormulaValue::text(QString());
            return m_odd.empty() ? FormulaValue() : oddAt(row);
        }
        switch (m_storage) {
        case Storage::real: return FormulaValue::real(std::bit_cast<double>(m_words[row]));
        case Storage::integer: return FormulaValue::integer(std::int64_t(m_words[row]));
        case Storage::dateTime: return FormulaValue::dateTime(std::int64_t(m_words[row]), m_utc);
        case Storage::boolean: return FormulaValue::boolean(bit(m_words, row));
        case Storage::text: return FormulaValue::text(pool.text(m_ids[row]));
        case Storage::none:
        case Storage::generic: break;
        }
        return FormulaValue();
    }
    void set(std::size_t row, const FormulaValue &value, StringPool &pool);
    void push(const FormulaValue &value, StringPool &pool)
    {
        resize(m_size + 1);
        set(m_size - 1, value, pool);
    }
    // Typed appends, for conversions that know the column's kind; each falls back to push() when the
    // column holds another kind.
    void pushReal(double v);
    void pushDateTime(std::int64_t micros, bool utc);
    void pushText(std::uint32_t id);
    // The empty text, in a column of any kind.
    void pushBlank();
    void pushEmpty() { resize(m_size + 1); }
    void reserve(std::size_t rows);
    // New rows are empty.
    void resize(std::size_t rows);

    // Filling a column sized beforehand from several threads at once: each row is written once,
    // with the column's own kind, and the ranges of rows of different threads start at multiples
    // of 64 rows, so that no two threads share a word of the validity bits.
    void fillReal(std::size_t row, double v)
    {
        m_words[row] = std::bit_cast<std::uint64_t>(v);
        m_valid[row >> 6] |= std::uint64_t(1) << (row & 63);
    }
    void fillDateTime(std::size_t row, std::int64_t micros)
    {
        m_words[row] = std::uint64_t(micros);
        m_valid[row >> 6] |= std::uint64_t(1) << (row & 63);
    }
    void fillText(std::size_t row, std::uint32_t id)
    {
        m_ids[row] = id;
        m_valid[row >> 6] |= std::uint64_t(1) << (row & 63);
    }
    // The text ids of rows [begin, end) through `map(id)` (ids of another pool to ids of this
    // column's). Ranges of rows of different threads may be remapped at once.
    template <class Map>
    void remapTextIds(std::size_t begin, std::size_t end, Map &&map)
    {
        for (std::size_t r = begin; r < end; ++r)
            m_ids[r] = map(m_ids[r]);
    }

    // Typed reads for the engines' fast paths: whether the typed slot holds the cell, and the slot.
    bool hasTyped(std::size_t row) const { return m_storage != Storage::generic && bit(m_valid, row); }
    double realAt(std::size_t row) const { return std::bit_cast<double>(m_words[row]); }
    std::int64_t wordAt(std::size_t row) const { return std::int64_t(m_words[row]); }
    std::uint32_t textIdAt(std::size_t row) const { return m_ids[row]; }
    bool isEmptyAt(std::size_t row) const
    {
        if (m_storage == Storage::generic)
            return m_generic[row].isEmpty();
        return !bit(m_valid, row) && (m_blank.empty() || !bit(m_blank, row)) && (m_odd.empty() || !m_odd.contains(row));
    }

    // The cells at `rows`, in that order.
    TableColumn gathered(const std::vector<std::uint32_t> &rows) const;
    TableColumn gathered(const RowMarks &rows) const;
    // Keeps only the cells at `rows`, which rise strictly, in place: the kept cells move down within
    // the arrays the column holds, which keep their room, so nothing is allocated.
    void keepRows(const std::vector<std::uint32_t> &rows);
    void keepRows(const RowMarks &rows);
    // Appends the cells of `other`, whose text ids are mapped through `idMap` (none: the same pool).
    void append(const TableColumn &other, const StringPool &otherPool, StringPool &pool,
                const std::vector<std::uint32_t> *idMap);

private:
    using Words = std::vector<std::uint64_t, ZeroedAllocator<std::uint64_t>>;
    using Ids = std::vector<std::uint32_t, ZeroedAllocator<std::uint32_t>>;

    static bool bit(const Words &bits, std::size_t i) { return (bits[i >> 6] >> (i & 63)) & 1; }
    static void setBit(Words &bits, std::size_t i, bool on)
    {
        const std::uint64_t mask = std::uint64_t(1) << (i & 63);
        if (on)
            bits[i >> 6] |= mask;
        else
            bits[i >> 6] &= ~mask;
    }
    FormulaValue oddAt(std::size_t row) const
    {
        const auto it = m_odd.find(row);
        return it == m_odd.end() ? FormulaValue() : it->second;
    }
    // The storage a first value of this kind chooses; none for the empty value.
    static Storage storageFor(const FormulaValue &value);
    bool fitsTyped(const FormulaValue &value) const;
    void choose(Storage storage, bool utc);
    void makeGeneric(const StringPool &pool);
    // Rows: a list of row indexes or RowMarks.
    template <class Rows>
    TableColumn gatheredBy(const Rows &rows) const;
    template <class Rows>
    void keepBy(const Rows &rows);

    Storage m_storage = Storage::none;
    bool m_utc = false;
    std::size_t m_size = 0;
    Words m_valid; // a bit per row: the typed slot holds the cell
    Words m_blank; // none, or a bit per row: the empty text (in a non-text column)
    Words m_words; // real, integer, dateTime: one a row; boolean: a bit a row
    Ids m_ids;     // text
    std::unordered_map<std::size_t, FormulaValue> m_odd; // cells of another kind, by row
    std::vector<FormulaValue> m_generic;                 // every cell, once the column is generic
};

class TableRow;

class RunTable {
public:
    RunTable();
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
    void selectRows(const std::vector<std::uint32_t> &rows);
    // The marked rows, in order, as selectRows keeps rising ones.
    void keepRows(const RowMarks &rows);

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

    // The tables' rows one after the other (their columns line up by index); texts join this table's pool.
    static RunTable concatenate(std::vector<RunTable> parts);

private:
    // Keeps rows in rising order (a list of row indexes or RowMarks).
    template <class Rows>
    void keepRowsBy(const Rows &rows);
    // f(held) for every column the table holds: its own, then the extra ones and their shown kinds.
    template <class F>
    void forEachHeld(F &&f);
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
