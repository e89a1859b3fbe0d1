#pragma once

// Aggregates read straight from a column's typed storage, for the group stage.
//
// The aggregate functions take a list of cells; building that list for every group costs far more
// than the arithmetic. Where a group's every cell is held typed in a column of real or whole numbers
// (or date-times for MAX and MIN), the aggregate is computed here in one pass over the rows, per
// group in the group's row order and with the function's own arithmetic, so the result is the same
// value to the bit: SUM adds from 0.0 left to right, AVERAGE keeps the running mean, MAX and MIN
// order as the functions do (-0 below 0, NaN above everything, MAX keeping the last of equals, MIN
// the first). FIRST and LAST read one cell; MEDIAN gives the group's numbers to the function's own
// median. JOIN of a text column joins the texts in row order; COUNTUNIQUE counts the distinct typed
// cells of a text or number column. A group with any other cell (empty, a text, a number of the other kind, a list), or whose
// sum or mean is NaN, gets no value here, and the caller computes it from the list.

#include "core/table/run_table.h"
#include "core/model/group_operator.h"
#include "runtime/group_index.h"

#include <memory>
#include <optional>
#include <span>

namespace qv {

class TypedAggregate {
public:
    virtual ~TypedAggregate() = default;
    // None when `op` over this column has no typed path. `column` may lie past the table's last
    // column (its cells are empty then).
    static std::unique_ptr<TypedAggregate> make(GroupOperator op, const RunTable &table, std::size_t column,
                                                GroupIndex &index);

    // Reads rows [begin, end); ranges follow one another from row 0, after the grouping is done.
    virtual void add(std::size_t begin, std::size_t end) = 0;
    // Reads the rows listed (rising) instead, for a partition of a grouping on several threads:
    // calls for partitions without a group in common may run at once.
    virtual void addRows(std::span<const std::uint32_t> rows) = 0;
    // Whether add() reads anything: FIRST, LAST and MEDIAN need no pass (MEDIAN reads each group's
    // rows when its value is asked for).
    virtual bool readsRows() const { return true; }
    // The group's aggregate, or none when the list path must compute it.
    virtual std::optional<FormulaValue> value(std::size_t group) const = 0;
};

} // namespace qv
