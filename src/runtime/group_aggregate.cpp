#include "runtime/group_aggregate.h"

#include "core/formula/real_arithmetic.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qv {

namespace {

using Storage = TableColumn::Storage;

// A typed slot as the number the function sees: a whole number as the double that toNumber() makes.
struct RealSlot {
    static double read(const TableColumn &column, std::size_t row) { return column.realAt(row); }
};
struct WholeSlot {
    static double read(const TableColumn &column, std::size_t row) { return double(column.wordAt(row)); }
};

// An aggregate over one pass of the rows, each row given to Derived::addRow (a direct call, so the
// loops stay as tight as one written in place); `m_state` per group: 0 no cell yet, 1 typed cells
// only, 2 some cell not typed (the list path computes the group).
template <class Derived>
class ColumnPass : public TypedAggregate {
public:
    void add(std::size_t begin, std::size_t end) override
    {
        for (std::size_t row = begin; row < end; ++row)
            static_cast<Derived *>(this)->addRow(row);
    }
    void addRows(std::span<const std::uint32_t> rows) override
    {
        for (const std::uint32_t row : rows)
            static_cast<Derived *>(this)->addRow(row);
    }

protected:
    ColumnPass(const TableColumn &column, const GroupIndex &index)
        : m_column(column), m_groupOf(index.groupOf), m_state(index.groupCount(), 0)
    { }
    bool broken(std::size_t group) const { return m_state[group] == 2; }

    const TableColumn &m_column;
    const ZeroedVector<std::uint32_t> &m_groupOf;
    std::vector<std::uint8_t> m_state;
};

// SUM: a plain sum from 0.0, left to right. AVERAGE: the running mean, which does not overflow
// where a plain sum would. Which NaN an addition of two NaNs gives depends on the order the
// compiler put its operands in, so a result that comes out NaN is left to the function, to be the
// same to the bit.
template <class Slot, bool Mean>
class NumberAggregate final : public ColumnPass<NumberAggregate<Slot, Mean>> {
    using Base = ColumnPass<NumberAggregate>;
    using Base::broken;
    using Base::m_column;
    using Base::m_groupOf;
    using Base::m_state;

public:
    NumberAggregate(const TableColumn &column, const GroupIndex &index)
        : Base(column, index), m_results(index.groupCount(), 0.0), m_counts(Mean ? index.groupCount() : 0, 0.0)
    { }
    void addRow(std::size_t row)
    {
        const std::uint32_t g = m_groupOf[row];
        if (!m_column.hasTyped(row)) {
            m_state[g] = 2;
        } else if constexpr (Mean) {
            m_counts[g] += 1.0;
            m_results[g] += (Slot::read(m_column, row) - m_results[g]) / m_counts[g];
        } else {
            m_results[g] += Slot::read(m_column, row);
        }
    }
    std::optional<FormulaValue> value(std::size_t group) const override
    {
        if (broken(group) || std::isnan(m_results[group]))
            return std::nullopt;
        return FormulaValue::real(m_results[group]);
    }

private:
    std::vector<double> m_results;
    std::vector<double> m_counts; // AVERAGE: the cells so far
};

// Reals as MAX and MIN order them.
struct RealOrder {
    using Value = double;
    static double read(const TableColumn &column, std::size_t row) { return column.realAt(row); }
    static int compare(double x, double y) { return compareReals(x, y); }
    static FormulaValue cell(const TableColumn &, double v) { return FormulaValue::real(v); }
};

// Whole numbers, or date-times by instant (a column's typed date-times share their UTC flag):
// equal cells are the same value.
struct WordOrder {
    using Value = std::int64_t;
    static std::int64_t read(const TableColumn &column, std::size_t row) { return column.wordAt(row); }
    static int compare(std::int64_t x, std::int64_t y) { return x < y ? -1 : (x > y ? 1 : 0); }
    static FormulaValue cell(const TableColumn &column, std::int64_t v)
    {
        return column.storage() == Storage::dateTime ? FormulaValue::dateTime(v, column.utc())
                                                     : FormulaValue::integer(v);
    }
};

// MAX and MIN: the first cell, then each later one that beats it (MAX: ties too, so the last of
// equal cells wins, as the function's stable order has it).
template <class Order, bool WantMax>
class ExtremeAggregate final : public ColumnPass<ExtremeAggregate<Order, WantMax>> {
    using Base = ColumnPass<ExtremeAggregate>;
    using Base::broken;
    using Base::m_column;
    using Base::m_groupOf;
    using Base::m_state;

public:
    ExtremeAggregate(const TableColumn &column, const GroupIndex &index)
        : Base(column, index), m_best(index.groupCount())
    { }
    void addRow(std::size_t row)
    {
        const std::uint32_t g = m_groupOf[row];
        if (!m_column.hasTyped(row)) {
            m_state[g] = 2;
            return;
        }
        const typename Order::Value v = Order::read(m_column, row);
        if (m_state[g] == 0) {
            m_state[g] = 1;
            m_best[g] = v;
            return;
        }
        const int c = Order::compare(v, m_best[g]);
        if (WantMax ? c >= 0 : c < 0)
            m_best[g] = v;
    }
    std::optional<FormulaValue> value(std::size_t group) const override
    {
        if (broken(group))
            return std::nullopt;
        return Order::cell(m_column, m_best[group]);
    }

private:
    std::vector<typename Order::Value> m_best;
};

// FIRST and LAST: the group's first or last cell, unless it is a list (the function would take
// the list's items in its place).
class PickAggregate final : public TypedAggregate {
public:
    PickAggregate(const RunTable &table, std::size_t column, const GroupIndex &index, bool last)
        : m_table(table), m_column(column), m_rows(last ? index.lastRow : index.firstRow)
    { }
    void add(std::size_t, std::size_t) override { }
    void addRows(std::span<const std::uint32_t>) override { }
    bool readsRows() const override { return false; }
    std::optional<FormulaValue> value(std::size_t group) const override
    {
        FormulaValue cell = m_table.cell(m_rows[group], m_column);
        if (cell.isList())
            return std::nullopt;
        return cell;
    }

private:
    const RunTable &m_table;
    std::size_t m_column;
    const ZeroedVector<std::uint32_t> &m_rows;
};

// MEDIAN: the group's numbers, read from the column in row order, through the function's own
// median; no pass, each group is read when its value is asked for.
// The median medianOf() gives, found by selection instead of a sort where no number is NaN: the
// numbers at the middle places are then the same to the bit, as numbers equal in the order (-0 before
// 0) are. Among NaNs the sort decides which one lands there, so such numbers go to medianOf().
std::optional<double> medianBySelection(std::vector<double> &numbers)
{
    if (numbers.empty() || std::any_of(numbers.begin(), numbers.end(), [](double v) { return std::isnan(v); }))
        return medianOf(numbers);
    const auto before = [](double x, double y) { return x < y || (x == y && std::signbit(x) && !std::signbit(y)); };
    const std::size_t m = numbers.size() / 2;
    std::nth_element(numbers.begin(), numbers.begin() + std::ptrdiff_t(m), numbers.end(), before);
    if (numbers.size() % 2 == 1)
        return numbers[m];
    const double lower = *std::max_element(numbers.begin(), numbers.begin() + std::ptrdiff_t(m), before);
    return (lower + numbers[m]) / 2;
}

template <class Slot>
class MedianAggregate final : public TypedAggregate {
public:
    MedianAggregate(const TableColumn &column, GroupIndex &index) : m_column(column), m_index(index) { }
    void add(std::size_t, std::size_t) override { }
    void addRows(std::span<const std::uint32_t>) override { }
    bool readsRows() const override { return false; }
    std::optional<FormulaValue> value(std::size_t group) const override
    {
        std::vector<double> numbers;
        numbers.reserve(m_index.sizes[group]);
        for (const std::uint32_t row : m_index.rowsOf(group)) {
            if (!m_column.hasTyped(row))
                return std::nullopt;
            numbers.push_back(Slot::read(m_column, row));
        }
        const std::optional<double> median = medianBySelection(numbers);
        if (!median)
            return std::nullopt;
        return FormulaValue::real(*median);
    }

private:
    const TableColumn &m_column;
    GroupIndex &m_index;
};

// JOIN over a text column: the group's texts in row order, separated by ",", appended straight from
// the pool's stored units (the empty text for the null one, as the function's toText gives it):
// one byte a character until a text needs more.
class JoinAggregate final : public ColumnPass<JoinAggregate> {
public:
    JoinAggregate(const TableColumn &column, const StringPool &pool, const GroupIndex &index)
        : ColumnPass(column, index), m_pool(pool), m_texts(index.groupCount())
    { }
    void addRow(std::size_t row)
    {
        const std::uint32_t g = m_groupOf[row];
        if (m_state[g] == 2)
            return;
        Joined &out = m_texts[g];
        if (!m_column.hasTyped(row)) {
            m_state[g] = 2;
            out = Joined();
            return;
        }
        const StringPool::StoredBytes text = m_pool.storedBytes(m_column.textIdAt(row));
        if (text.wide && !out.isWide) {
            out.wide.assign(out.narrow.begin(), out.narrow.end()); // each byte a unit below 256
            out.narrow = std::string();
            out.isWide = true;
        }
        if (out.isWide) {
            if (m_state[g] == 1)
                out.wide.push_back(u',');
            const std::size_t at = out.wide.size();
            if (text.wide) {
                out.wide.resize(at + text.size / 2);
                std::memcpy(out.wide.data() + at, text.bytes, text.size);
            } else {
                out.wide.resize(at + text.size);
                for (std::size_t k = 0; k < text.size; ++k)
                    out.wide[at + k] = char16_t(static_cast<unsigned char>(text.bytes[k]));
            }
        } else {
            if (m_state[g] == 1)
                out.narrow.push_back(',');
            out.narrow.append(text.bytes, text.size);
        }
        m_state[g] = 1;
    }
    // The texts lie anywhere in the pool: each is asked for some rows ahead of its read.
    void addRows(std::span<const std::uint32_t> rows) override
    {
        constexpr std::size_t kAhead = 16;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i + 2 * kAhead < rows.size())
                m_pool.prefetchSlot(m_column.textIdAt(rows[i + 2 * kAhead]));
            if (i + kAhead < rows.size()) {
                const std::uint32_t id = m_column.textIdAt(rows[i + kAhead]);
                if (id < m_pool.size())
                    m_pool.prefetch(id);
            }
            addRow(rows[i]);
        }
    }
    std::optional<FormulaValue> value(std::size_t group) const override
    {
        if (broken(group))
            return std::nullopt;
        const Joined &text = m_texts[group];
        if (!text.isWide)
            return FormulaValue::text(QString::fromLatin1(text.narrow.data(), qsizetype(text.narrow.size())));
        return FormulaValue::text(
            QString(reinterpret_cast<const QChar *>(text.wide.data()), qsizetype(text.wide.size())));
    }

private:
    struct Joined {
        std::string narrow; // Latin-1, while every text so far is
        std::u16string wide;
        bool isWide = false;
    };
    const StringPool &m_pool;
    std::vector<Joined> m_texts;
};

// A set of 64-bit keys: open addressing, at most half full; the key of all ones, which marks a free
// slot, is held apart.
class KeySet {
public:
    void insert(std::uint64_t key)
    {
        if (key == kFree) {
            m_count += m_hasFree ? 0 : 1;
            m_hasFree = true;
            return;
        }
        if ((m_slotsUsed + 1) * 2 > m_slots.size())
            grow();
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = spread(key) & mask;; at = (at + 1) & mask) {
            if (m_slots[at] == key)
                return;
            if (m_slots[at] == kFree) {
                m_slots[at] = key;
                ++m_slotsUsed;
                ++m_count;
                return;
            }
        }
    }
    std::size_t size() const { return m_count; }

private:
    static constexpr std::uint64_t kFree = ~std::uint64_t(0);
    static std::size_t spread(std::uint64_t key)
    {
        key ^= key >> 33;
        key *= 0xFF51AFD7ED558CCDull;
        key ^= key >> 33;
        return std::size_t(key);
    }
    void grow()
    {
        std::vector<std::uint64_t> old(std::max<std::size_t>(16, m_slots.size() * 2), kFree);
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const std::uint64_t key : old) {
            if (key == kFree)
                continue;
            std::size_t at = spread(key) & mask;
            while (m_slots[at] != kFree)
                at = (at + 1) & mask;
            m_slots[at] = key;
        }
    }

    std::vector<std::uint64_t> m_slots;
    std::size_t m_slotsUsed = 0;
    std::size_t m_count = 0;
    bool m_hasFree = false;
};

// COUNTUNIQUE over typed cells of one kind: texts by pool id (a column holds one id per text),
// whole numbers by value, reals by value with -0 and 0 one value. The null text, whose cell may be
// the empty value, and a NaN, which equals nothing, leave the group to the function.
class CountUniqueAggregate final : public ColumnPass<CountUniqueAggregate> {
public:
    CountUniqueAggregate(const TableColumn &column, const GroupIndex &index)
        : ColumnPass(column, index), m_seen(index.groupCount())
    { }
    void addRow(std::size_t row)
    {
        const std::uint32_t g = m_groupOf[row];
        if (m_state[g] == 2)
            return;
        std::uint64_t key = 0;
        bool typed = m_column.hasTyped(row);
        if (typed) {
            switch (m_column.storage()) {
            case Storage::text:
                key = m_column.textIdAt(row);
                typed = key != 0;
                break;
            case Storage::integer: key = std::uint64_t(m_column.wordAt(row)); break;
            case Storage::real: {
                const double v = m_column.realAt(row);
                typed = !std::isnan(v);
                key = std::bit_cast<std::uint64_t>(v == 0 ? 0.0 : v);
                break;
            }
            default: typed = false;
            }
        }
        if (!typed) {
            m_state[g] = 2;
            m_seen[g] = {};
            return;
        }
        m_state[g] = 1;
        m_seen[g].insert(key);
    }
    std::optional<FormulaValue> value(std::size_t group) const override
    {
        if (broken(group))
            return std::nullopt;
        return FormulaValue::real(double(m_seen[group].size()));
    }

private:
    std::vector<KeySet> m_seen;
};

template <class Slot>
using SumAggregate = NumberAggregate<Slot, false>;
template <class Slot>
using MeanAggregate = NumberAggregate<Slot, true>;

template <template <class> class Aggregate>
std::unique_ptr<TypedAggregate> overNumbers(const TableColumn &column, GroupIndex &index)
{
    if (column.storage() == Storage::real)
        return std::make_unique<Aggregate<RealSlot>>(column, index);
    if (column.storage() == Storage::integer)
        return std::make_unique<Aggregate<WholeSlot>>(column, index);
    return nullptr;
}

template <bool WantMax>
std::unique_ptr<TypedAggregate> extremeOver(const TableColumn &column, const GroupIndex &index)
{
    switch (column.storage()) {
    case Storage::real: return std::make_unique<ExtremeAggregate<RealOrder, WantMax>>(column, index);
    case Storage::integer:
    case Storage::dateTime: return std::make_unique<ExtremeAggregate<WordOrder, WantMax>>(column, index);
    default: return nullptr;
    }
}

} // namespace

std::unique_ptr<TypedAggregate> TypedAggregate::make(GroupOperator op, const RunTable &table, std::size_t column,
                                                     GroupIndex &index)
{
    if (op == GroupOperator::first || op == GroupOperator::last)
        return std::make_unique<PickAggregate>(table, column, index, op == GroupOperator::last);
    if (column >= table.columnCount())
        return nullptr;
    const TableColumn &source = table.column(column);
    switch (op) {
    case GroupOperator::sum: return overNumbers<SumAggregate>(source, index);
    case GroupOperator::avg: return overNumbers<MeanAggregate>(source, index);
    case GroupOperator::median: return overNumbers<MedianAggregate>(source, index);
    // MAX and MIN order whatever they are given; the date forms are the same functions.
    case GroupOperator::max:
    case GroupOperator::dtmax: return extremeOver<true>(source, index);
    case GroupOperator::min:
    case GroupOperator::dtmin: return extremeOver<false>(source, index);
    case GroupOperator::join:
        return source.storage() == Storage::text ? std::make_unique<JoinAggregate>(source, table.pool(), index)
                                                 : nullptr;
    case GroupOperator::countu:
        return source.storage() == Storage::text || source.storage() == Storage::integer
                || source.storage() == Storage::real
            ? std::make_unique<CountUniqueAggregate>(source, index)
            : nullptr;
    default: return nullptr;
    }
}

} // namespace qv
