#pragma once

#include "core/table/formula_value.h"
#include "core/table/row_marks.h"
#include "core/table/string_pool.h"
#include "core/table/zeroed_allocator.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

namespace qv {

// Runs piece(i) for every i in [0, count), on as many threads as it likes, and returns when all are
// done.
using PieceRunner = std::function<void(std::size_t count, const std::function<void(std::size_t)> &piece)>;

// One column of a RunTable (see run_table.h).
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
    // The empty text held apart from the typed slot (as a blank), in a column of any kind: for a
    // text column whose typed id 0 stands for something else (a CSV field read as none, among a
    // row's unmapped fields). Any other text column holds the empty text as id 0.
    void setBlank(std::size_t row);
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
    void fillInteger(std::size_t row, std::int64_t v)
    {
        m_words[row] = std::uint64_t(v);
        m_valid[row >> 6] |= std::uint64_t(1) << (row & 63);
    }
    void fillBoolean(std::size_t row, bool v)
    {
        m_words[row >> 6] |= std::uint64_t(v) << (row & 63);
        m_valid[row >> 6] |= std::uint64_t(1) << (row & 63);
    }
    // The empty text in a column of another kind (or apart from the typed slot, see setBlank), once
    // readyBlanks() has made room for it.
    void readyBlanks()
    {
        if (m_blank.empty())
            m_blank.assign(m_valid.size(), 0);
    }
    void fillBlank(std::size_t row) { m_blank[row >> 6] |= std::uint64_t(1) << (row & 63); }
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
    // Asks for the typed slot and the validity bit of `row` ahead of their reads, for readers that
    // walk more columns at once than the hardware follows. Always inlined: GCC takes a function that
    // only prefetches for one without effect and drops the calls.
    [[gnu::always_inline]] void prefetchTyped(std::size_t row) const
    {
        if (row >= m_size || m_storage == Storage::generic || m_storage == Storage::none)
            return;
        if (m_storage == Storage::text)
            __builtin_prefetch(m_ids.data() + row);
        else if (m_storage != Storage::boolean)
            __builtin_prefetch(m_words.data() + row);
        __builtin_prefetch(m_valid.data() + (row >> 6));
    }
    bool isEmptyAt(std::size_t row) const
    {
        if (m_storage == Storage::generic)
            return m_generic[row].isEmpty();
        return !bit(m_valid, row) && (m_blank.empty() || !bit(m_blank, row)) && (m_odd.empty() || !m_odd.contains(row));
    }

    // The cells at `rows`, in that order; with a runner, ranges of them side by side.
    TableColumn gathered(std::span<const std::uint32_t> rows, const PieceRunner &runner = {}) const;
    TableColumn gathered(const std::vector<std::uint32_t> &rows, const PieceRunner &runner = {}) const
    {
        return gathered(std::span<const std::uint32_t>(rows), runner);
    }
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
    TableColumn gatheredBy(const Rows &rows, const PieceRunner &runner) const;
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

} // namespace qv
