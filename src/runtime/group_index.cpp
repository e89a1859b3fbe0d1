#include "runtime/group_index.h"

#include "runtime/parallel_work.h"
#include "runtime/run_context.h"

#include <QHash>
#include <QMultiHash>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

namespace qv {

namespace {

std::uint32_t openGroup(GroupIndex &index, std::uint32_t row)
{
    const auto group = std::uint32_t(index.firstRow.size());
    index.firstRow.push_back(row);
    index.lastRow.push_back(row);
    index.sizes.push_back(0);
    return group;
}

void assignRow(GroupIndex &index, std::uint32_t row, std::uint32_t group)
{
    index.groupOf[row] = group;
    index.lastRow[group] = row;
    ++index.sizes[group];
}

bool sameKey(const FormulaValue &a, const FormulaValue &b)
{
    if (a.isNumeric() && b.isNumeric() && std::isnan(a.numericValue()) && std::isnan(b.numericValue()))
        return true;
    return valuesEqual(a, b);
}

// Agrees with sameKey: numbers hash by value (so 1 and 1.0, 0 and -0 meet), shared lists and maps
// by identity.
std::size_t keyHash(const FormulaValue &v)
{
    switch (v.kind()) {
    case FormulaValue::Kind::empty: return 0;
    case FormulaValue::Kind::real:
    case FormulaValue::Kind::integer: {
        const double d = v.numericValue();
        if (std::isnan(d))
            return 1;
        return qHash(d == 0 ? 0.0 : d);
    }
    case FormulaValue::Kind::text: return qHash(v.asText());
    case FormulaValue::Kind::boolean: return v.asBoolean() ? 2 : 3;
    case FormulaValue::Kind::dateTime: return qHash(v.asDateTime().micros) ^ std::size_t(v.asDateTime().utc);
    case FormulaValue::Kind::list: return qHash(static_cast<const void *>(v.listPointer().get()));
    case FormulaValue::Kind::map: return qHash(static_cast<const void *>(&v.asMap()));
    }
    return 0;
}

// The grouping tree: one node per distinct prefix of key values, the root standing for no key.
// Children are found through one hash over (parent node, value) for the whole tree. A text held in a
// text column's typed storage is matched by its pool id (the pool holds each text once), without
// hashing or comparing the text; any other cell by its value. The two never meet: a text column
// keeps every text typed.
class RowGrouper {
public:
    explicit RowGrouper(std::vector<int> positions) : m_positions(std::move(positions))
    {
        m_nodes.push_back(Node{FormulaValue(), -1, -1, kNoId});
    }

    // The row's group, opened in `index` when the row is its first.
    std::uint32_t add(const RunTable &table, std::uint32_t index, GroupIndex &groups)
    {
        int node = 0;
        for (const int position : m_positions) {
            const std::size_t column = std::size_t(position);
            const bool byId = column < table.columnCount()
                && table.column(column).storage() == TableColumn::Storage::text && table.column(column).hasTyped(index);
            const std::uint32_t id = byId ? table.column(column).textIdAt(index) : kNoId;
            const FormulaValue v = byId ? FormulaValue() : table.cell(index, column);
            const std::size_t h = (byId ? std::size_t(id) * 0xC2B2AE3D27D4EB4Full + 7 : keyHash(v))
                ^ (std::size_t(node) * 0x9E3779B97F4A7C15ull);
            int child = -1;
            for (auto it = m_children.constFind(h); it != m_children.cend() && it.key() == h; ++it) {
                const Node &candidate = m_nodes[std::size_t(it.value())];
                if (candidate.parent != node || candidate.textId != id)
                    continue;
                if (byId || sameKey(candidate.value, v)) {
                    child = it.value();
                    break;
                }
            }
            if (child < 0) {
                child = int(m_nodes.size());
                m_nodes.push_back(Node{v, node, -1, id});
                m_children.insert(h, child);
            }
            node = child;
        }
        Node &last = m_nodes[std::size_t(node)];
        if (last.groupIndex < 0)
            last.groupIndex = int(openGroup(groups, index));
        return std::uint32_t(last.groupIndex);
    }

private:
    static constexpr std::uint32_t kNoId = UINT32_MAX;

    struct Node {
        FormulaValue value; // the empty value for a node matched by pool id
        int parent;
        int groupIndex;
        std::uint32_t textId; // kNoId unless the node was matched by pool id
    };
    std::vector<int> m_positions;
    std::vector<Node> m_nodes;
    QMultiHash<std::size_t, int> m_children;
};

// Open addressing from a 64-bit key to its group, at most half full.
class FlatGroupMap {
public:
    FlatGroupMap() { resize(64); }

    template <class OpenGroup>
    std::uint32_t findOrAdd(std::uint64_t key, OpenGroup open)
    {
        std::size_t slot = spread(key) & m_mask;
        for (;; slot = (slot + 1) & m_mask) {
            const std::uint32_t group = m_groups[slot];
            if (group == kFree)
                break;
            if (m_keys[slot] == key)
                return group;
        }
        const std::uint32_t group = open();
        m_keys[slot] = key;
        m_groups[slot] = group;
        if (++m_used * 2 > m_groups.size())
            grow();
        return group;
    }

private:
    static constexpr std::uint32_t kFree = UINT32_MAX;

    // The finaliser of MurmurHash3: dense pool ids and nearby numbers spread over every slot.
    static std::size_t spread(std::uint64_t key)
    {
        key ^= key >> 33;
        key *= 0xFF51AFD7ED558CCDull;
        key ^= key >> 33;
        return std::size_t(key);
    }
    void resize(std::size_t size)
    {
        m_keys.assign(size, 0);
        m_groups.assign(size, kFree);
        m_mask = size - 1;
    }
    void grow()
    {
        const std::vector<std::uint64_t> keys = std::move(m_keys);
        const std::vector<std::uint32_t> groups = std::move(m_groups);
        resize(groups.size() * 2);
        for (std::size_t i = 0; i < groups.size(); ++i) {
            if (groups[i] == kFree)
                continue;
            std::size_t slot = spread(keys[i]) & m_mask;
            while (m_groups[slot] != kFree)
                slot = (slot + 1) & m_mask;
            m_keys[slot] = keys[i];
            m_groups[slot] = groups[i];
        }
    }

    std::vector<std::uint64_t> m_keys;
    std::vector<std::uint32_t> m_groups;
    std::size_t m_mask = 0;
    std::size_t m_used = 0;
};

// A real key as the bits of its class of equal values: 0 for both zeros, one NaN for every NaN.
std::uint64_t realKey(double v)
{
    if (v == 0)
        return 0;
    if (std::isnan(v))
        return std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN());
    return std::bit_cast<std::uint64_t>(v);
}

} // namespace

std::span<const std::uint32_t> GroupIndex::rowsOf(std::size_t group)
{
    buildMembers();
    return std::span<const std::uint32_t>(m_members).subspan(m_offsets[group], sizes[group]);
}

const ZeroedVector<std::uint32_t> &GroupIndex::rowsByGroup()
{
    buildMembers();
    return m_members;
}

void GroupIndex::buildMembers()
{
    if (m_built)
        return;
    m_built = true;
    m_offsets.assign(groupCount() + 1, 0);
    for (std::size_t g = 0; g < groupCount(); ++g)
        m_offsets[g + 1] = m_offsets[g] + sizes[g];
    std::vector<std::uint32_t> next(m_offsets.begin(), m_offsets.end() - 1);
    m_members.resize(groupOf.size());
    for (std::size_t row = 0; row < groupOf.size(); ++row)
        m_members[next[groupOf[row]]++] = std::uint32_t(row);
}

void GroupIndex::buildMembers(const GroupPartitions &partitions)
{
    if (m_built)
        return;
    m_built = true;
    m_offsets.assign(groupCount() + 1, 0);
    for (std::size_t g = 0; g < groupCount(); ++g)
        m_offsets[g + 1] = m_offsets[g] + sizes[g];
    m_members.resize(groupOf.size());
    // A partition's groups are its own: its rows, in rising order, fill their groups' places alone.
    std::vector<std::uint32_t> next(m_offsets.begin(), m_offsets.end() - 1);
    forEachPiece(
        partitions.count(),
        [&](std::size_t p) {
            for (const std::uint32_t row : partitions.of(p))
                m_members[next[groupOf[row]]++] = row;
        },
        nullptr);
}

class KeyGrouper::Impl {
public:
    using Mode = KeyGrouper::Mode;

    Impl(const RunTable &table, std::vector<int> positions) : m_table(table), m_tree(positions)
    {
        m_mode = KeyGrouper::modeOf(table, positions, m_column);
    }
    // With the mode found already (modeOf reads the whole key column).
    Impl(const RunTable &table, std::vector<int> positions, Mode mode, const TableColumn *column)
        : m_table(table), m_mode(mode), m_column(column), m_tree(std::move(positions))
    { }

    // The group of the row's key, opened in `index` (its first row `row`) when the key is new there.
    std::uint32_t groupOfRow(std::uint32_t row, GroupIndex &index)
    {
        switch (m_mode) {
        case Mode::whole: return index.groupCount() == 0 ? openGroup(index, row) : 0;
        case Mode::texts: return flatGroup(row, index, std::uint64_t(m_column->textIdAt(row)));
        case Mode::reals: return flatGroup(row, index, realKey(m_column->realAt(row)));
        case Mode::integers: return flatGroup(row, index, std::uint64_t(m_column->wordAt(row)));
        case Mode::tree: break;
        }
        return m_tree.add(m_table, row, index);
    }

    void add(std::size_t begin, std::size_t end, GroupIndex &index)
    {
        switch (m_mode) {
        case Mode::whole:
            for (std::size_t row = begin; row < end; ++row)
                assignRow(index, std::uint32_t(row),
                          index.groupCount() == 0 ? openGroup(index, std::uint32_t(row)) : 0);
            return;
        case Mode::texts:
            addFlat(begin, end, index, [this](std::size_t row) { return std::uint64_t(m_column->textIdAt(row)); });
            return;
        case Mode::reals:
            addFlat(begin, end, index, [this](std::size_t row) { return realKey(m_column->realAt(row)); });
            return;
        case Mode::integers:
            addFlat(begin, end, index, [this](std::size_t row) { return std::uint64_t(m_column->wordAt(row)); });
            return;
        case Mode::tree:
            for (std::size_t row = begin; row < end; ++row)
                assignRow(index, std::uint32_t(row), m_tree.add(m_table, std::uint32_t(row), index));
            return;
        }
    }

private:
    std::uint32_t flatGroup(std::uint32_t row, GroupIndex &index, std::uint64_t key)
    {
        if (!m_column->hasTyped(row))
            return m_tree.add(m_table, row, index);
        return m_map.findOrAdd(key, [&] { return openGroup(index, row); });
    }

    template <class Key>
    void addFlat(std::size_t begin, std::size_t end, GroupIndex &index, Key key)
    {
        for (std::size_t row = begin; row < end; ++row) {
            const auto r = std::uint32_t(row);
            const std::uint32_t group = m_column->hasTyped(row)
                ? m_map.findOrAdd(key(row), [&] { return openGroup(index, r); })
                : m_tree.add(m_table, r, index);
            assignRow(index, r, group);
        }
    }

    const RunTable &m_table;
    Mode m_mode = Mode::tree;
    const TableColumn *m_column = nullptr;
    FlatGroupMap m_map;
    RowGrouper m_tree;
};

namespace {

// Partitions of typed keys (a power of two), and the one of the cells a flat key's column does
// not hold typed, which go through a tree of their own (they never equal a typed key).
constexpr std::size_t kHashPartitions = 64;
constexpr std::size_t kUntypedPartition = kHashPartitions;

std::size_t partitionOf(std::uint64_t hash)
{
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 33;
    return std::size_t(hash >> 58);
}

// The hash of a row's key cells for the tree, agreeing with its matching: a typed text by its pool
// id, any other cell by keyHash.
std::uint64_t treeHash(const RunTable &table, const std::vector<int> &positions, std::size_t row)
{
    std::uint64_t h = 0;
    for (const int position : positions) {
        const std::size_t column = std::size_t(position);
        std::uint64_t part;
        if (column < table.columnCount() && table.column(column).storage() == TableColumn::Storage::text
            && table.column(column).hasTyped(row))
            part = std::uint64_t(table.column(column).textIdAt(row)) * 0xC2B2AE3D27D4EB4Full + 7;
        else
            part = std::uint64_t(keyHash(table.cell(row, column)));
        h = (h ^ part) * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    }
    return h;
}

} // namespace

GroupIndex groupInParallel(const RunTable &table, const std::vector<int> &positions, GroupPartitions &partitions,
                           const CancelToken *cancel)
{
    const std::size_t n = table.rowCount();
    using Mode = KeyGrouper::Mode;
    const TableColumn *flat = nullptr;
    const Mode mode = KeyGrouper::modeOf(table, positions, flat);
    const auto checkCancel = [cancel] {
        if (cancel && cancel->isCancelled())
            throw RunCancelled();
    };
    const auto flatKey = [mode, flat](std::size_t row) -> std::uint64_t {
        switch (mode) {
        case Mode::texts: return std::uint64_t(flat->textIdAt(row));
        case Mode::reals: return realKey(flat->realAt(row));
        default: return std::uint64_t(flat->wordAt(row));
        }
    };
    const bool byMap = mode == Mode::texts || mode == Mode::reals || mode == Mode::integers;

    // Each row's partition, and how many rows of each partition every range holds.
    const RowRanges ranges = rowRanges(n);
    const std::size_t partitionCount = kHashPartitions + 1;
    ZeroedVector<std::uint8_t> partOf(n); // each row's written by its range's thread
    std::vector<std::vector<std::size_t>> counts(ranges.count(), std::vector<std::size_t>(partitionCount, 0));
    forEachPiece(
        ranges.count(),
        [&](std::size_t r) {
            std::vector<std::size_t> &count = counts[r];
            for (std::size_t row = ranges.begin(r); row < ranges.end(r); ++row) {
                std::size_t p = 0;
                if (byMap)
                    p = flat->hasTyped(row) ? partitionOf(flatKey(row)) : kUntypedPartition;
                else if (mode == Mode::tree)
                    p = partitionOf(treeHash(table, positions, row));
                partOf[row] = std::uint8_t(p);
                ++count[p];
            }
        },
        cancel);
    checkCancel();

    // The rows of each partition in rising order: partitions one after another, each range's rows of
    // a partition after those of the ranges before it.
    partitions.start.assign(partitionCount + 1, 0);
    std::vector<std::vector<std::size_t>> at(ranges.count(), std::vector<std::size_t>(partitionCount, 0));
    {
        std::size_t offset = 0;
        for (std::size_t p = 0; p < partitionCount; ++p) {
            partitions.start[p] = offset;
            for (std::size_t r = 0; r < ranges.count(); ++r) {
                at[r][p] = offset;
                offset += counts[r][p];
            }
        }
        partitions.start[partitionCount] = offset;
    }
    partitions.rows.resize(n);
    forEachPiece(
        ranges.count(),
        [&](std::size_t r) {
            std::vector<std::size_t> &next = at[r];
            for (std::size_t row = ranges.begin(r); row < ranges.end(r); ++row)
                partitions.rows[next[partOf[row]]++] = std::uint32_t(row);
        },
        cancel);
    checkCancel();
    counts = {};
    at = {};

    // Every partition grouped on its own, in row order: its groups in the order of their first rows.
    ZeroedVector<std::uint32_t> localOf(n);
    std::vector<GroupIndex> local(partitionCount);
    forEachPiece(
        partitionCount,
        [&](std::size_t p) {
            GroupIndex &groups = local[p];
            FlatGroupMap map;
            RowGrouper tree(positions);
            for (const std::uint32_t row : partitions.of(p)) {
                std::uint32_t g;
                if (mode == Mode::whole)
                    g = groups.groupCount() == 0 ? openGroup(groups, row) : 0;
                else if (byMap && p != kUntypedPartition)
                    g = map.findOrAdd(flatKey(row), [&] { return openGroup(groups, row); });
                else
                    g = tree.add(table, row, groups);
                localOf[row] = g;
                groups.lastRow[g] = row;
                ++groups.sizes[g];
            }
        },
        cancel);
    checkCancel();

    // The groups numbered in the order of their first rows: each range numbers the first rows it holds
    // from the count of those in the ranges before it.
    std::vector<ZeroedVector<std::uint32_t>> globalOf(partitionCount);
    for (std::size_t p = 0; p < partitionCount; ++p)
        globalOf[p].resize(local[p].groupCount());
    const auto isFirst = [&](std::size_t row) { return local[partOf[row]].firstRow[localOf[row]] == row; };
    std::vector<std::size_t> firsts(ranges.count() + 1, 0);
    forEachPiece(
        ranges.count(),
        [&](std::size_t r) {
            std::size_t count = 0;
            for (std::size_t row = ranges.begin(r); row < ranges.end(r); ++row)
                count += isFirst(row) ? 1 : 0;
            firsts[r + 1] = count;
        },
        cancel);
    checkCancel();
    for (std::size_t r = 0; r < ranges.count(); ++r)
        firsts[r + 1] += firsts[r];
    GroupIndex index;
    const std::size_t groupCount = firsts.back();
    index.firstRow.resize(groupCount);
    index.lastRow.resize(groupCount);
    index.sizes.resize(groupCount);
    index.groupOf.resize(n);
    forEachPiece(
        ranges.count(),
        [&](std::size_t r) {
            auto next = std::uint32_t(firsts[r]);
            for (std::size_t row = ranges.begin(r); row < ranges.end(r); ++row) {
                if (!isFirst(row))
                    continue;
                globalOf[partOf[row]][localOf[row]] = next;
                index.firstRow[next++] = std::uint32_t(row);
            }
        },
        cancel);
    checkCancel();
    forEachPiece(
        partitionCount,
        [&](std::size_t p) {
            for (std::size_t g = 0; g < local[p].groupCount(); ++g) {
                index.lastRow[globalOf[p][g]] = local[p].lastRow[g];
                index.sizes[globalOf[p][g]] = local[p].sizes[g];
            }
        },
        cancel);
    forEachRange(
        n,
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t row = begin; row < end; ++row)
                index.groupOf[row] = globalOf[partOf[row]][localOf[row]];
        },
        cancel);
    checkCancel();
    return index;
}

std::optional<GroupIndex> groupFewKeys(const RunTable &table, const std::vector<int> &positions, bool members,
                                       const CancelToken *cancel)
{
    using Impl = KeyGrouper::Impl;
    const std::size_t n = table.rowCount();
    const TableColumn *flat = nullptr;
    const KeyGrouper::Mode mode = KeyGrouper::modeOf(table, positions, flat);
    const RowRanges ranges = rowRanges(n);
    const std::size_t limit = std::max<std::size_t>(1, ranges.step / 16);
    const auto checkCancel = [cancel] {
        if (cancel && cancel->isCancelled())
            throw RunCancelled();
    };

    // Each range's groups, numbered within the range in the order of their first rows; `groupOf`
    // holds those numbers until the ranges are met.
    ZeroedVector<std::uint32_t> groupOf(n);
    std::vector<GroupIndex> local(ranges.count());
    std::atomic<bool> many{false};
    forEachPiece(
        ranges.count(),
        [&](std::size_t r) {
            Impl grouper(table, positions, mode, flat);
            GroupIndex &groups = local[r];
            for (std::size_t row = ranges.begin(r); row < ranges.end(r); ++row) {
                const std::uint32_t g = grouper.groupOfRow(std::uint32_t(row), groups);
                groupOf[row] = g;
                groups.lastRow[g] = std::uint32_t(row);
                ++groups.sizes[g];
                if (groups.groupCount() > limit) {
                    many.store(true, std::memory_order_relaxed);
                    return;
                }
                if ((row & 4095) == 0 && many.load(std::memory_order_relaxed))
                    return;
            }
        },
        cancel);
    checkCancel();
    if (many.load())
        return std::nullopt;

    // The ranges met in order: a range's group is the group of its first row's key.
    GroupIndex index;
    std::vector<std::vector<std::uint32_t>> globalOf(ranges.count());
    {
        Impl grouper(table, positions, mode, flat);
        for (std::size_t r = 0; r < ranges.count(); ++r) {
            const GroupIndex &groups = local[r];
            globalOf[r].resize(groups.groupCount());
            for (std::size_t l = 0; l < groups.groupCount(); ++l) {
                const std::uint32_t g = grouper.groupOfRow(groups.firstRow[l], index);
                globalOf[r][l] = g;
                index.lastRow[g] = groups.lastRow[l];
                index.sizes[g] += groups.sizes[l];
            }
        }
    }
    // Where each range's rows of a group go among the group's rows: after those of the ranges before.
    std::vector<std::vector<std::uint32_t>> at(members ? ranges.count() : 0);
    if (members) {
        index.m_offsets.assign(index.groupCount() + 1, 0);
        for (std::size_t g = 0; g < index.groupCount(); ++g)
            index.m_offsets[g + 1] = index.m_offsets[g] + index.sizes[g];
        std::vector<std::uint32_t> next(index.m_offsets.begin(), index.m_offsets.end() - 1);
        for (std::size_t r = 0; r < ranges.count(); ++r) {
            at[r].resize(local[r].groupCount());
            for (std::size_t l = 0; l < local[r].groupCount(); ++l) {
                at[r][l] = next[globalOf[r][l]];
                next[globalOf[r][l]] += local[r].sizes[l];
            }
        }
        index.m_members.resize(n);
        index.m_built = true;
    }
    local = {};
    forEachPiece(
        ranges.count(),
        [&](std::size_t r) {
            const std::vector<std::uint32_t> &global = globalOf[r];
            for (std::size_t row = ranges.begin(r); row < ranges.end(r); ++row) {
                const std::uint32_t l = groupOf[row];
                if (members)
                    index.m_members[at[r][l]++] = std::uint32_t(row);
                groupOf[row] = global[l];
            }
        },
        cancel);
    checkCancel();
    index.groupOf = std::move(groupOf);
    return index;
}

KeyGrouper::KeyGrouper(const RunTable &table, std::vector<int> positions)
    : m_impl(std::make_unique<Impl>(table, std::move(positions)))
{
    m_index.groupOf.resize(table.rowCount());
}

KeyGrouper::~KeyGrouper() = default;

KeyGrouper::Mode KeyGrouper::modeOf(const RunTable &table, const std::vector<int> &positions,
                                    const TableColumn *&column)
{
    column = nullptr;
    if (positions.empty())
        return Mode::whole;
    if (positions.size() != 1 || std::size_t(positions.front()) >= table.columnCount())
        return Mode::tree;
    column = &table.column(std::size_t(positions.front()));
    Mode mode;
    switch (column->storage()) {
    case TableColumn::Storage::text: return Mode::texts;
    case TableColumn::Storage::real: mode = Mode::reals; break;
    case TableColumn::Storage::integer: mode = Mode::integers; break;
    default: return Mode::tree;
    }
    // A number the column holds untyped (a whole number in a column of reals) may equal a typed one,
    // which the flat map would never see: such a column goes through the tree.
    for (std::size_t row = 0; row < table.rowCount(); ++row)
        if (!column->hasTyped(row) && column->get(row, table.pool()).isNumeric())
            return Mode::tree;
    return mode;
}

void KeyGrouper::add(std::size_t begin, std::size_t end)
{
    m_impl->add(begin, end, m_index);
}

} // namespace qv
