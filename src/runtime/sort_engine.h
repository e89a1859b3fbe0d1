#pragma once

#include "core/model/sort_config.h"

#include <QCoro/QCoroTask>

#include <vector>

namespace qv {

class RunContext;
struct RunState;
struct StageProgress;
class TableRow;

// Orders rows by a sort configuration over the columns of one run state. Per key: empty cells come
// first and cells that do not convert to the column's type come last, whatever the direction; NaN
// sorts after every other number. Throws RunError when a key column is not in the main table.
class RowComparator {
public:
    RowComparator(const SortConfig &config, const RunState &state);
    // Negative, 0 or positive.
    int compare(const TableRow &a, const TableRow &b) const;

private:
    struct Key {
        int position;
        int type; // ColumnType
        bool ascending;
    };
    std::vector<Key> m_keys;
};

int compareRowsForSort(const SortConfig &config, const RunState &state, const TableRow &a, const TableRow &b);

// Sorts the rows in place (rows that compare equal keep their order); reports 0.5 once the order is
// known, then 1. Every cell is converted once; a large table's keys are read, its order sorted and
// its columns moved on every core, off the window's thread. The rows are only moved once the order
// is complete, so a cancelled stage leaves the table as it was.
QCoro::Task<void> runSortStage(const SortConfig &config, RunContext &context, RunState &state, StageProgress &progress);

} // namespace qv
