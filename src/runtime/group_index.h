#pragma once

// The partition of a table's rows by the values of its group columns, for the group stage.
//
// Rows are numbered into groups in one pass, in the order of each group's first row. Key cells are
// equal as values: 1 equals 1.0, 0 equals -0, NaN equals NaN, an empty cell equals an empty cell; a
// text that a text column holds typed is matched by its pool id. Common keys take a flat path: one
// text column (by pool id), or one column of real or whole numbers (by value), each through an
// open-addressing map; the other cells of such a column (empty, of another kind), and every other
// choice of group columns, go through a tree of key values. A number column that holds a number of
// the other kind untyped (a whole number among reals, which equals its real) goes whole through the
// tree.

#include "core/table/run_table.h"
#include "core/table/zeroed_allocator.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace qv {

class CancelToken;

// The partitions a grouping on several threads cut the rows into: partition p holds the rows
// rows[start[p]] .. rows[start[p + 1] - 1], rising, and every group lies within one partition.
struct GroupPartitions {
    ZeroedVector<std::uint32_t> rows;
    std::vector<std::size_t> start;

    std::size_t count() const { return start.empty() ? 0 : start.size() - 1; }
    std::span<const std::uint32_t> of(std::size_t p) const
    {
        return std::span<const std::uint32_t>(rows).subspan(start[p], start[p + 1] - start[p]);
    }
};

// Which group each row is in, and per group its first and last row and its size.
struct GroupIndex {
    ZeroedVector<std::uint32_t> groupOf;  // per row
    ZeroedVector<std::uint32_t> firstRow; // per group
    ZeroedVector<std::uint32_t> lastRow;  // per group
    ZeroedVector<std::uint32_t> sizes;    // per group

    std::size_t groupCount() const { return firstRow.size(); }

    // The rows of each group in input order, one group after another; made on the first call.
    std::span<const std::uint32_t> rowsOf(std::size_t group);
    // All rows in the order of their groups (every group's rows in input order).
    const ZeroedVector<std::uint32_t> &rowsByGroup();
    // Makes the rows of every group at once, a thread per partition of the grouping that made the
    // index (rowsOf then finds them made).
    void buildMembers(const GroupPartitions &partitions);

private:
    friend std::optional<GroupIndex> groupFewKeys(const RunTable &, const std::vector<int> &, bool,
                                                  const CancelToken *);
    void buildMembers();
    std::vector<std::uint32_t> m_offsets; // per group + 1, into m_members
    ZeroedVector<std::uint32_t> m_members;
    bool m_built = false;
};

// Puts rows in their groups, in ranges that follow one another from row 0, so that a caller can
// yield between ranges. The table must not change while the grouper lives.
class KeyGrouper {
public:
    KeyGrouper(const RunTable &table, std::vector<int> positions);
    ~KeyGrouper();
    KeyGrouper(const KeyGrouper &) = delete;
    KeyGrouper &operator=(const KeyGrouper &) = delete;

    void add(std::size_t begin, std::size_t end);
    GroupIndex &index() { return m_index; }

    // whole: no group columns, one group. texts, reals, integers: one group column of that storage
    // (`column`), its typed cells through the flat map and the rest through the tree. tree:
    // everything through the tree.
    enum class Mode { whole, texts, reals, integers, tree };
    static Mode modeOf(const RunTable &table, const std::vector<int> &positions, const TableColumn *&column);

private:
    friend std::optional<GroupIndex> groupFewKeys(const RunTable &, const std::vector<int> &, bool,
                                                  const CancelToken *);
    class Impl;
    std::unique_ptr<Impl> m_impl;
    GroupIndex m_index;
};

// The index KeyGrouper makes over every row, made on several threads: the rows are cut into
// partitions by a hash of their key cells, each partition grouped on its own in row order, then the
// groups numbered in the order of their first rows. `partitions` receives the cut.
GroupIndex groupInParallel(const RunTable &table, const std::vector<int> &positions, GroupPartitions &partitions,
                           const CancelToken *cancel);

// The same index for keys of few values, made on several threads without cutting the rows apart:
// each range of rows is grouped on its own, then the ranges' groups are met in range order, each by
// its first row, so that groups come in the order of their first rows. `members`: each group's rows
// are made too, as they are put in place. None, having done little, when some range holds more than
// one key for every 16 of its rows (the meeting of the ranges would cost more than the cut saves).
std::optional<GroupIndex> groupFewKeys(const RunTable &table, const std::vector<int> &positions, bool members,
                                       const CancelToken *cancel);

} // namespace qv
