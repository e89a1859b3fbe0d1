#include "runtime/group_aggregate.h"

#include "core/formula/real_arithmetic.h"

#include <cmath>
#include <cstdint>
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
        const std::optional<double> median = medianOf(numbers);
        if (!median)
            return std::nullopt;
        return FormulaValue::real(*median);
    }

private:
    const TableColumn &m_column;
    GroupIndex &m_index;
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
    default: return nullptr;
    }
}

} // namespace qv
