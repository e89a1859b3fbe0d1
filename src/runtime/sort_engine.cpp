#include "runtime/sort_engine.h"

#include "core/table/table_row.h"
#include "core/table/zeroed_allocator.h"
#include "runtime/parallel_sort.h"
#include "runtime/parallel_work.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/run_state.h"
#include "runtime/stage_progress.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

namespace qv {

namespace {

// Where a cell falls within one key, before its value counts: values are ordered by the direction,
// the other classes keep their place in either direction.
enum Rank { noCell = 0, value = 1, emptyValue = 2, notConverted = 3 };

struct Converted {
    Rank rank = noCell;
    double number = 0;
    std::int64_t micros = 0;
    QString text;
};

template <typename T>
Converted fromConversion(const Conversion<T> &c, auto &&assign)
{
    Converted out;
    if (!c.ok)
        out.rank = notConverted;
    else if (!c.value)
        out.rank = emptyValue;
    else {
        out.rank = value;
        assign(out, *c.value);
    }
    return out;
}

Converted convert(const FormulaValue &cell, ColumnType type)
{
    if (cell.isEmpty())
        return Converted{};
    switch (type) {
    case ColumnType::date:
        return fromConversion(cell.toDate(QString()),
                              [](Converted &o, const FormulaDateTime &d) { o.micros = d.micros; });
    case ColumnType::number: return fromConversion(cell.toNumber(), [](Converted &o, double d) { o.number = d; });
    case ColumnType::text: break;
    }
    return fromConversion(cell.toText(), [](Converted &o, const QString &t) { o.text = t; });
}

// NaN equals NaN and follows every other number, so the order stays total.
int compareNumbers(double x, double y)
{
    const bool xn = std::isnan(x);
    const bool yn = std::isnan(y);
    if (xn || yn)
        return int(xn) - int(yn);
    return x < y ? -1 : (x > y ? 1 : 0);
}

int compareValues(const Converted &x, const Converted &y, ColumnType type)
{
    switch (type) {
    case ColumnType::date: return x.micros < y.micros ? -1 : (x.micros > y.micros ? 1 : 0);
    case ColumnType::number: return compareNumbers(x.number, y.number);
    case ColumnType::text: break;
    }
    const int c = QString::compare(x.text, y.text, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

FormulaValue cellAt(const TableRow &row, int position)
{
    return row.cell(std::size_t(position));
}

} // namespace

RowComparator::RowComparator(const SortConfig &config, const RunState &state)
{
    for (const SortCondition &condition : config.conditions) {
        const RunColumn *column = state.column(condition.columnId);
        if (!column)
            throw RunError::missingColumn(QStringLiteral("sort column"), condition.columnId);
        m_keys.push_back(Key{column->position, int(column->column.type), condition.ascending});
    }
}

int RowComparator::compare(const TableRow &a, const TableRow &b) const
{
    for (const Key &key : m_keys) {
        const FormulaValue xCell = cellAt(a, key.position);
        const FormulaValue yCell = cellAt(b, key.position);
        if (xCell.isEmpty() && yCell.isEmpty())
            return 0; // rows with no cell in this key are equal, later keys do not count
        const ColumnType type = ColumnType(key.type);
        const Converted x = convert(xCell, type);
        const Converted y = convert(yCell, type);
        if (x.rank != y.rank)
            return x.rank < y.rank ? -1 : 1;
        if (x.rank != value)
            continue;
        const int c = compareValues(x, y, type);
        if (c != 0)
            return key.ascending ? c : -c;
    }
    return 0;
}

int compareRowsForSort(const SortConfig &config, const RunState &state, const TableRow &a, const TableRow &b)
{
    return RowComparator(config, state).compare(a, b);
}

namespace {

// A pool text as the sort of a key's texts moves it: its first eight UTF-16 units packed big-endian
// into two words (zeros past its end), whose unsigned order is the texts' order as far as they go.
struct TextPrefix {
    std::uint64_t high;
    std::uint64_t low;
    std::uint32_t id;
};

std::size_t unitCount(const StringPool::StoredBytes &t)
{
    return t.wide ? t.size / 2 : t.size;
}

std::uint16_t unitAt(const StringPool::StoredBytes &t, std::size_t i)
{
    if (!t.wide)
        return static_cast<unsigned char>(t.bytes[i]);
    std::uint16_t unit;
    std::memcpy(&unit, t.bytes + 2 * i, sizeof unit);
    return unit;
}

TextPrefix textPrefix(std::uint32_t id, const StringPool &pool)
{
    const StringPool::StoredBytes t = pool.storedBytes(id);
    const std::size_t units = std::min<std::size_t>(unitCount(t), 8);
    std::uint64_t words[2] = {0, 0};
    for (std::size_t i = 0; i < units; ++i)
        words[i >> 2] |= std::uint64_t(unitAt(t, i)) << (48 - 16 * (i & 3));
    return TextPrefix{words[0], words[1], id};
}

// Two stored texts by their UTF-16 units from unit `from` on (the units before it being equal),
// then the shorter first: QString::compare's order.
int compareUnits(const StringPool::StoredBytes &a, const StringPool::StoredBytes &b, std::size_t from)
{
    const std::size_t na = unitCount(a);
    const std::size_t nb = unitCount(b);
    const std::size_t common = std::min(na, nb);
    if (!a.wide && !b.wide) {
        if (common > from)
            if (const int c = std::memcmp(a.bytes + from, b.bytes + from, common - from))
                return c < 0 ? -1 : 1;
    } else {
        for (std::size_t i = from; i < common; ++i) {
            const std::uint16_t x = unitAt(a, i);
            const std::uint16_t y = unitAt(b, i);
            if (x != y)
                return x < y ? -1 : 1;
        }
    }
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

// Two prefixed texts in code-unit order: by their prefixes, and where those tie by the rest.
int comparePrefixed(const TextPrefix &a, const TextPrefix &b, const StringPool &pool)
{
    if (a.high != b.high)
        return a.high < b.high ? -1 : 1;
    if (a.low != b.low)
        return a.low < b.low ? -1 : 1;
    const StringPool::StoredBytes x = pool.storedBytes(a.id);
    const StringPool::StoredBytes y = pool.storedBytes(b.id);
    return compareUnits(x, y, std::min<std::size_t>({unitCount(x), unitCount(y), 8}));
}

// Numbers the pool texts marked in `used` by their place in code-unit order, on every core: equal
// texts (an id that repeats an earlier one's text) get one number. Writes each one's number at its
// id in `ordinals` and gives how many distinct texts there are.
std::size_t rankPoolTexts(const ZeroedVector<std::uint8_t> &used, const StringPool &pool,
                          ZeroedVector<std::uint32_t> &ordinals, const CancelToken *cancel)
{
    // The ids met, in id order, gathered by ranges.
    const RowRanges idRanges = rowRanges(used.size());
    std::vector<std::size_t> counts(idRanges.count() + 1, 0);
    forEachPiece(
        idRanges.count(),
        [&](std::size_t r) {
            std::size_t c = 0;
            for (std::size_t id = idRanges.begin(r); id < idRanges.end(r); ++id)
                c += used[id];
            counts[r + 1] = c;
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
    for (std::size_t r = 0; r < idRanges.count(); ++r)
        counts[r + 1] += counts[r];
    const std::size_t met = counts.back();
    ZeroedVector<TextPrefix> texts(met); // untouched until filled
    forEachPiece(
        idRanges.count(),
        [&](std::size_t r) {
            std::size_t at = counts[r];
            for (std::size_t id = idRanges.begin(r); id < idRanges.end(r); ++id)
                if (used[id])
                    texts[at++] = textPrefix(std::uint32_t(id), pool);
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
    parallelSort(
        texts,
        [&pool](const TextPrefix &a, const TextPrefix &b) {
            const int c = comparePrefixed(a, b, pool);
            return c != 0 ? c < 0 : a.id < b.id;
        },
        cancel);
    // A text counts anew where it differs from the one before it; each range counts its own, then
    // numbers them from the count of the ranges before it.
    const RowRanges ranges = rowRanges(met);
    std::vector<std::size_t> starts(ranges.count() + 1, 0);
    const auto isNew = [&](std::size_t p) { return p == 0 || comparePrefixed(texts[p - 1], texts[p], pool) != 0; };
    forEachPiece(
        ranges.count(),
        [&](std::size_t r) {
            std::size_t c = 0;
            for (std::size_t p = ranges.begin(r); p < ranges.end(r); ++p)
                c += isNew(p);
            starts[r + 1] = c;
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
    for (std::size_t r = 0; r < ranges.count(); ++r)
        starts[r + 1] += starts[r];
    forEachPiece(
        ranges.count(),
        [&](std::size_t r) {
            std::size_t ordinal = starts[r];
            for (std::size_t p = ranges.begin(r); p < ranges.end(r); ++p) {
                if (isNew(p))
                    ++ordinal;
                ordinals[texts[p].id] = std::uint32_t(ordinal - 1);
            }
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
    return starts.back();
}

// Every key of every row reduced, once, to its class (Rank) and a 64-bit ordinal whose unsigned order
// is the key's order in its direction, equal exactly when the converted values compare equal. Two
// rows then compare through integers only: the sort never converts a cell or reads a text again.
//
// The rows are read in ranges on several threads (fill), then the cells that need a shared map
// (texts that are not the pool's) are read on one (resolve), then the ordinals are made (finish).
class KeyTable {
public:
    KeyTable(const SortConfig &config, const RunState &state)
    {
        for (const SortCondition &condition : config.conditions) {
            const RunColumn *column = state.column(condition.columnId);
            if (!column)
                throw RunError::missingColumn(QStringLiteral("sort column"), condition.columnId);
            KeyColumn key;
            key.position = column->position;
            key.type = column->column.type;
            key.ascending = condition.ascending;
            m_keys.push_back(std::move(key));
        }
    }

    // Makes room for every row; apart from the constructor, which the window's thread runs.
    void allocate(std::size_t n, const RunTable &table)
    {
        for (KeyColumn &key : m_keys) {
            key.rank.resize(n);
            key.ordinal.resize(n);
            if (key.type == ColumnType::text) {
                key.textIds.resize(n);
                key.usedPool.resize(table.pool().size()); // zeros
            }
        }
    }

    std::size_t keyCount() const { return m_keys.size(); }
    // A text key's number of distinct texts once resolved (its value ordinals lie below it, turned
    // around when descending); none for another key.
    std::optional<std::size_t> textCount(std::size_t key) const
    {
        const KeyColumn &k = m_keys[key];
        return k.type == ColumnType::text ? std::optional<std::size_t>(k.distinct) : std::nullopt;
    }
    bool ascending(std::size_t key) const { return m_keys[key].ascending; }

    // Converts the cells of rows [begin, end); the rows whose text key needs the shared map of
    // texts go to `later`. Ranges of different threads may be filled at once. Cells held in their
    // column's typed storage of the key's own kind are read straight from it: a real, a whole
    // number, a date's microseconds, a text's pool id.
    void fill(std::size_t begin, std::size_t end, const RunTable &table, std::vector<std::uint32_t> &later)
    {
        for (KeyColumn &key : m_keys) {
            if (std::size_t(key.position) >= table.columnCount()) {
                std::fill(key.rank.begin() + std::ptrdiff_t(begin), key.rank.begin() + std::ptrdiff_t(end),
                          std::uint8_t(noCell));
                continue;
            }
            const TableColumn &column = table.column(std::size_t(key.position));
            const TableColumn::Storage storage = column.storage();
            for (std::size_t i = begin; i < end; ++i) {
                if (column.hasTyped(i)) {
                    if (key.type == ColumnType::number && storage == TableColumn::Storage::real) {
                        key.rank[i] = std::uint8_t(value);
                        key.ordinal[i] = numberOrdinal(column.realAt(i));
                        continue;
                    }
                    if (key.type == ColumnType::number && storage == TableColumn::Storage::integer) {
                        key.rank[i] = std::uint8_t(value);
                        key.ordinal[i] = numberOrdinal(double(column.wordAt(i)));
                        continue;
                    }
                    if (key.type == ColumnType::date && storage == TableColumn::Storage::dateTime) {
                        key.rank[i] = std::uint8_t(value);
                        key.ordinal[i] = std::uint64_t(column.wordAt(i)) ^ kSignBit;
                        continue;
                    }
                    if (key.type == ColumnType::text && storage == TableColumn::Storage::text) {
                        const std::uint32_t id = column.textIdAt(i);
                        key.rank[i] = std::uint8_t(value);
                        key.textIds[i] = id;
                        // Several threads may mark one id; they all write the same byte.
                        std::atomic_ref<std::uint8_t>(key.usedPool[id]).store(1, std::memory_order_relaxed);
                        continue;
                    }
                }
                if (key.type == ColumnType::text) {
                    key.rank[i] = kLater;
                    if (later.empty() || later.back() != i)
                        later.push_back(std::uint32_t(i));
                    continue;
                }
                const Converted c = convert(column.get(i, table.pool()), key.type);
                key.rank[i] = std::uint8_t(c.rank);
                if (c.rank != value)
                    continue;
                key.ordinal[i] =
                    key.type == ColumnType::date ? std::uint64_t(c.micros) ^ kSignBit : numberOrdinal(c.number);
            }
        }
    }

    // The text cells `fill` left for later, then every text the keys met numbered once. One thread.
    void resolve(const std::vector<std::vector<std::uint32_t>> &later, const RunTable &table, const CancelToken *cancel)
    {
        std::size_t seen = 0;
        for (const std::vector<std::uint32_t> &rows : later) {
            for (const std::uint32_t i : rows) {
                if (cancel && (++seen & 0xFFF) == 0 && cancel->isCancelled())
                    throw RunCancelled();
                for (KeyColumn &key : m_keys) {
                    if (key.rank[i] != kLater)
                        continue;
                    const Converted c = convert(table.column(std::size_t(key.position)).get(i, table.pool()), key.type);
                    key.rank[i] = std::uint8_t(c.rank);
                    if (c.rank != value)
                        continue;
                    key.rank[i] = kOwnText;
                    key.textIds[i] = textId(key, c.text);
                    key.ownTexts = true;
                }
            }
        }
        for (KeyColumn &key : m_keys) {
            if (key.type != ColumnType::text)
                continue;
            key.fromPool.resize(key.usedPool.size()); // read only at the ids met, each set below
            if (!key.ownTexts) {
                key.distinct = rankPoolTexts(key.usedPool, table.pool(), key.fromPool, cancel);
                key.usedPool = {};
                key.poolRanked = true;
                continue;
            }
            for (std::size_t id = 0; id < key.usedPool.size(); ++id) {
                if (!key.usedPool[id])
                    continue;
                // The pool holds each text once: without texts of other cells, no map is needed.
                if (key.ownTexts) {
                    key.fromPool[id] = textId(key, table.pool().text(std::uint32_t(id)));
                } else {
                    key.fromPool[id] = std::uint32_t(key.texts.size());
                    key.texts.push_back(table.pool().text(std::uint32_t(id)));
                }
            }
            key.usedPool = {};
            key.textIndex = {};
            // Text keys' ordinals: the position of each distinct text in code-unit order.
            std::vector<std::uint32_t> order(key.texts.size());
            for (std::size_t t = 0; t < order.size(); ++t)
                order[t] = std::uint32_t(t);
            std::size_t calls = 0;
            std::sort(order.begin(), order.end(), [&key, &calls, cancel](std::uint32_t a, std::uint32_t b) {
                if (cancel && (++calls & 0xFFFF) == 0 && cancel->isCancelled())
                    throw RunCancelled();
                return QString::compare(key.texts[a], key.texts[b], Qt::CaseSensitive) < 0;
            });
            key.distinct = order.size();
            key.ordinalOf.assign(order.size(), 0);
            for (std::size_t p = 0; p < order.size(); ++p)
                key.ordinalOf[order[p]] = p;
            key.texts = {};
        }
    }

    // The ordinals of rows [begin, end): text keys' from their texts' positions, descending keys'
    // turned around. Ranges of different threads may be finished at once.
    void finish(std::size_t begin, std::size_t end)
    {
        for (KeyColumn &key : m_keys) {
            if (key.type == ColumnType::text) {
                for (std::size_t i = begin; i < end; ++i) {
                    if (key.rank[i] == value) {
                        key.ordinal[i] =
                            key.poolRanked ? key.fromPool[key.textIds[i]] : key.ordinalOf[key.fromPool[key.textIds[i]]];
                    } else if (key.rank[i] == kOwnText) {
                        key.rank[i] = std::uint8_t(value);
                        key.ordinal[i] = key.ordinalOf[key.textIds[i]];
                    }
                }
            }
            if (!key.ascending)
                for (std::size_t i = begin; i < end; ++i)
                    key.ordinal[i] = ~key.ordinal[i];
        }
    }

    // Frees what only the ordinals needed.
    void release()
    {
        for (KeyColumn &key : m_keys) {
            key.textIds = {};
            key.fromPool = {};
            key.ordinalOf = {};
        }
    }

    std::uint8_t rank(std::size_t key, std::uint32_t row) const { return m_keys[key].rank[row]; }
    std::uint64_t ordinal(std::size_t key, std::uint32_t row) const { return m_keys[key].ordinal[row]; }

    // The order of two rows from key `from` on, given that the keys before it tied (and were not
    // both without a cell): the same as RowComparator::compare.
    int compareFrom(std::size_t from, std::uint32_t a, std::uint32_t b) const
    {
        for (std::size_t k = from; k < m_keys.size(); ++k) {
            const int c = compareKey(m_keys[k].rank[a], m_keys[k].ordinal[a], m_keys[k].rank[b], m_keys[k].ordinal[b]);
            if (c != kTie)
                return c;
        }
        return 0;
    }

    // One key of two rows: negative, positive, 0 for "equal, stop here" (both without a cell), or
    // kTie for "equal, the next key decides".
    static constexpr int kTie = 2;
    static int compareKey(std::uint8_t x, std::uint64_t p, std::uint8_t y, std::uint64_t q)
    {
        if (x != y)
            return x < y ? -1 : 1;
        if (x == noCell)
            return 0;
        if (x != value || p == q)
            return kTie;
        return p < q ? -1 : 1;
    }

private:
    static constexpr std::uint64_t kSignBit = std::uint64_t(1) << 63;
    // Ranks while the keys are made: a text cell left for resolve(), and a text cell whose id is
    // its own text's (not a pool id).
    static constexpr std::uint8_t kLater = 0xFE;
    static constexpr std::uint8_t kOwnText = 0xFD;

    struct KeyColumn;

    // The key's id of a text, through the map of the texts met so far.
    static std::uint32_t textId(KeyColumn &key, const QString &text)
    {
        const auto it = key.textIndex.constFind(text);
        if (it != key.textIndex.cend())
            return *it;
        const auto id = std::uint32_t(key.texts.size());
        key.textIndex.insert(text, id);
        key.texts.push_back(text);
        return id;
    }

    // The unsigned order of the result is compareNumbers' order: -0 and 0 meet, NaN follows everything.
    static std::uint64_t numberOrdinal(double d)
    {
        if (std::isnan(d))
            return ~std::uint64_t(0);
        if (d == 0)
            d = 0; // -0 becomes 0
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        return (bits & kSignBit) ? ~bits : (bits | kSignBit);
    }

    struct KeyColumn {
        int position = 0;
        ColumnType type = ColumnType::text;
        bool ascending = true;
        ZeroedVector<std::uint8_t> rank;
        ZeroedVector<std::uint64_t> ordinal;
        // Text keys while the rows are read: each row's pool id (rank value) or own text id
        // (kOwnText), the pool ids met, the texts and their map, pool id -> text id (or, where every
        // text is the pool's, the ordinal itself), text id -> ordinal.
        ZeroedVector<std::uint32_t> textIds;
        ZeroedVector<std::uint8_t> usedPool;
        QHash<QString, std::uint32_t> textIndex;
        std::vector<QString> texts;
        ZeroedVector<std::uint32_t> fromPool;
        std::vector<std::uint64_t> ordinalOf;
        bool ownTexts = false;
        // Whether fromPool holds the ordinals themselves (every text of the key is the pool's).
        bool poolRanked = false;
        std::size_t distinct = 0;
    };
    std::vector<KeyColumn> m_keys;
};

// What the sort moves: a row index with its first keys inline, so that most comparisons read one
// small record in place.
template <std::size_t N>
struct SortEntry {
    std::uint64_t ordinal[N];
    std::uint32_t index;
    std::uint8_t rank[N];
};

// The order of the sort, made total by the rows' indexes: rows that compare equal keep their order.
template <std::size_t N>
struct EntryLess {
    const KeyTable &keys;
    bool operator()(const SortEntry<N> &a, const SortEntry<N> &b) const
    {
        for (std::size_t k = 0; k < N; ++k) {
            const int c = KeyTable::compareKey(a.rank[k], a.ordinal[k], b.rank[k], b.ordinal[k]);
            if (c == KeyTable::kTie)
                continue;
            if (c != 0)
                return c < 0;
            return a.index < b.index;
        }
        const int c = keys.compareFrom(N, a.index, b.index);
        return c != 0 ? c < 0 : a.index < b.index;
    }
};

template <std::size_t N>
std::vector<std::uint32_t> sortedOrder(const KeyTable &keys, std::size_t n, const CancelToken *cancel)
{
    ZeroedVector<SortEntry<N>> entries(n); // untouched until filled
    forEachRange(
        n,
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                SortEntry<N> &e = entries[i];
                e.index = std::uint32_t(i);
                for (std::size_t k = 0; k < N; ++k) {
                    e.rank[k] = keys.rank(k, e.index);
                    e.ordinal[k] = keys.ordinal(k, e.index);
                }
            }
        },
        cancel);
    parallelSort(entries, EntryLess<N>{keys}, cancel);
    std::vector<std::uint32_t> order(n);
    forEachRange(
        n,
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                order[i] = entries[i].index;
        },
        cancel);
    return order;
}

// The order of rows by the keys from `from` on (that key inline), then by row, as EntryLess orders
// rows that tie on the keys before it.
struct TailLess {
    const KeyTable &keys;
    std::size_t from;
    bool operator()(const SortEntry<1> &a, const SortEntry<1> &b) const
    {
        const int c = KeyTable::compareKey(a.rank[0], a.ordinal[0], b.rank[0], b.ordinal[0]);
        if (c == KeyTable::kTie) {
            const int later = keys.compareFrom(from + 1, a.index, b.index);
            return later != 0 ? later < 0 : a.index < b.index;
        }
        return c != 0 ? c < 0 : a.index < b.index;
    }
};

// Buckets at most for a first key of few values.
constexpr std::size_t kMaxBuckets = 4096;

// The place of a row's first-key cell among the buckets of a first key of `values` values: no cell,
// each value in the key's order, an empty value, a value that does not convert.
struct BucketPlace {
    std::size_t values;
    std::size_t operator()(std::uint8_t rank, std::size_t valueBucket) const
    {
        switch (rank) {
        case noCell: return 0;
        case value: return 1 + valueBucket;
        case emptyValue: return values + 1;
        default: return values + 2;
        }
    }
};

// Each row's bucket under a first key of at most kMaxBuckets - 3 values, and the number of buckets;
// none for a key of more values. A text key's values are its texts' numbers; a number's or a date's
// are found by ranges and numbered in order, and a range that meets too many stops the search.
struct RowBuckets {
    std::size_t count = 0;
    ZeroedVector<std::uint32_t> of;
    // Whether the rows of a bucket of values tie on the first key (a bucket a value), or only lie in
    // one stretch of its values (see rangeBuckets) and are still to be sorted by it.
    bool valuesTie = true;
};

// A set of at most kMaxBuckets ordinals, by open addressing (each range's own).
class OrdinalSet {
public:
    OrdinalSet() : m_values(kSlots), m_used(kSlots, 0) { }
    // Whether the set holds it now (false: full).
    bool insert(std::uint64_t v)
    {
        std::size_t slot = slotOf(v);
        while (m_used[slot]) {
            if (m_values[slot] == v)
                return true;
            slot = (slot + 1) & (kSlots - 1);
        }
        if (m_size == kMaxBuckets)
            return false;
        m_used[slot] = 1;
        m_values[slot] = v;
        ++m_size;
        return true;
    }
    // The position given with set(); the value must be held.
    std::uint32_t find(std::uint64_t v) const
    {
        std::size_t slot = slotOf(v);
        while (m_values[slot] != v || !m_used[slot])
            slot = (slot + 1) & (kSlots - 1);
        return m_positions[slot];
    }
    void setPositions(const std::vector<std::uint64_t> &sorted)
    {
        m_positions.assign(kSlots, 0);
        for (std::size_t p = 0; p < sorted.size(); ++p) {
            std::size_t slot = slotOf(sorted[p]);
            while (m_values[slot] != sorted[p])
                slot = (slot + 1) & (kSlots - 1);
            m_positions[slot] = std::uint32_t(p);
        }
    }
    template <class F>
    void forEach(F &&f) const
    {
        for (std::size_t slot = 0; slot < kSlots; ++slot)
            if (m_used[slot])
                f(m_values[slot]);
    }

private:
    static constexpr std::size_t kSlots = 2 * kMaxBuckets;
    static std::size_t slotOf(std::uint64_t v) { return std::size_t((v * 0x9E3779B97F4A7C15u) >> 51); }
    std::vector<std::uint64_t> m_values;
    std::vector<std::uint8_t> m_used;
    std::vector<std::uint32_t> m_positions;
    std::size_t m_size = 0;
};
static_assert(std::size_t(1) << (64 - 51) == 2 * kMaxBuckets);

// The buckets of a number or date first key of many values: its values' ordinals cut into at most
// kMaxBuckets - 3 stretches of equal width, in order, each a bucket whose rows are still to be
// sorted by the key. None where the values lie so close that the stretches would be single values.
std::optional<RowBuckets> rangeBuckets(const KeyTable &keys, std::size_t n, const CancelToken *cancel)
{
    const RowRanges ranges = rowRanges(n);
    std::vector<std::uint64_t> lows(ranges.count(), ~std::uint64_t(0));
    std::vector<std::uint64_t> highs(ranges.count(), 0);
    forEachPiece(
        ranges.count(),
        [&](std::size_t r) {
            std::uint64_t low = ~std::uint64_t(0);
            std::uint64_t high = 0;
            for (std::size_t row = ranges.begin(r); row < ranges.end(r); ++row) {
                if (keys.rank(0, std::uint32_t(row)) != value)
                    continue;
                const std::uint64_t ordinal = keys.ordinal(0, std::uint32_t(row));
                low = std::min(low, ordinal);
                high = std::max(high, ordinal);
            }
            lows[r] = low;
            highs[r] = high;
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
    const std::uint64_t low = *std::min_element(lows.begin(), lows.end());
    const std::uint64_t high = *std::max_element(highs.begin(), highs.end());
    if (low >= high)
        return std::nullopt;
    const std::uint64_t width = high - low;
    const int bits = 64 - std::countl_zero(width);
    const int shift = std::max(0, bits - 12); // 4096 stretches at most, less the three other places
    if (shift == 0)
        return std::nullopt;
    const std::size_t stretches = std::size_t((width >> shift) + 1);
    const std::size_t values = std::min(stretches, kMaxBuckets - 3);
    const int finalShift = stretches > values ? shift + 1 : shift;
    RowBuckets out;
    out.count = values + 3;
    out.valuesTie = false;
    out.of.resize(n);
    const BucketPlace place{values};
    forEachRange(
        n,
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t row = begin; row < end; ++row) {
                const std::uint8_t rank = keys.rank(0, std::uint32_t(row));
                const std::uint64_t ordinal = keys.ordinal(0, std::uint32_t(row));
                out.of[row] =
                    std::uint32_t(place(rank, rank == value ? std::size_t((ordinal - low) >> finalShift) : 0));
            }
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
    return out;
}

std::optional<RowBuckets> firstKeyBuckets(const KeyTable &keys, std::size_t n, const CancelToken *cancel)
{
    RowBuckets out;
    if (const std::optional<std::size_t> texts = keys.textCount(0)) {
        if (*texts + 3 > kMaxBuckets)
            return std::nullopt;
        const std::size_t distinct = *texts;
        const bool ascending = keys.ascending(0);
        const BucketPlace place{distinct};
        out.count = distinct + 3;
        out.of.resize(n);
        forEachRange(
            n,
            [&](std::size_t begin, std::size_t end) {
                for (std::size_t row = begin; row < end; ++row) {
                    const std::uint64_t ordinal = keys.ordinal(0, std::uint32_t(row));
                    out.of[row] = std::uint32_t(place(keys.rank(0, std::uint32_t(row)),
                                                      std::size_t(ascending ? ordinal : distinct - 1 - ~ordinal)));
                }
            },
            cancel);
        if (cancel && cancel->isCancelled())
            throw RunCancelled();
        return out;
    }
    // The values each range meets, gathered into one set, until there are too many.
    const RowRanges ranges = rowRanges(n);
    OrdinalSet all;
    std::mutex allLock;
    std::atomic<bool> tooMany{false};
    forEachPiece(
        ranges.count(),
        [&](std::size_t r) {
            OrdinalSet set;
            std::uint64_t last = 0;
            bool any = false;
            for (std::size_t row = ranges.begin(r); row < ranges.end(r); ++row) {
                if (keys.rank(0, std::uint32_t(row)) != value)
                    continue;
                const std::uint64_t ordinal = keys.ordinal(0, std::uint32_t(row));
                if (any && ordinal == last)
                    continue;
                if (!set.insert(ordinal) || ((row & 0xFFF) == 0 && tooMany.load(std::memory_order_relaxed))) {
                    tooMany.store(true, std::memory_order_relaxed);
                    return;
                }
                last = ordinal;
                any = true;
            }
            const std::lock_guard<std::mutex> locked(allLock);
            set.forEach([&](std::uint64_t v) {
                if (!all.insert(v))
                    tooMany.store(true, std::memory_order_relaxed);
            });
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
    if (tooMany)
        return rangeBuckets(keys, n, cancel);
    std::vector<std::uint64_t> values;
    all.forEach([&](std::uint64_t v) { values.push_back(v); });
    if (values.size() + 3 > kMaxBuckets)
        return std::nullopt;
    std::sort(values.begin(), values.end());
    all.setPositions(values);
    const BucketPlace place{values.size()};
    out.count = values.size() + 3;
    out.of.resize(n);
    forEachRange(
        n,
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t row = begin; row < end; ++row) {
                const std::uint8_t rank = keys.rank(0, std::uint32_t(row));
                out.of[row] =
                    std::uint32_t(place(rank, rank == value ? all.find(keys.ordinal(0, std::uint32_t(row))) : 0));
            }
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
    return out;
}

// Sorts the rows of each bucket (order[start[b]] to order[start[b + 1]]) by the keys from `fromKey`
// on (the first, where a bucket holds several of its values; else the second), then by row; bucket 0
// (no first-key cell) by row alone: its rows tie whatever follows. A large bucket is sorted on every
// core, the small ones side by side. `inRowOrder`: the buckets hold their rows in row order already,
// so that no keys from `fromKey` on leave nothing to do.
void sortBuckets(const KeyTable &keys, std::vector<std::uint32_t> &order, std::span<const std::uint32_t> start,
                 bool inRowOrder, std::size_t fromKey, const CancelToken *cancel)
{
    const std::size_t buckets = start.size() - 1;
    const std::size_t n = order.size();
    if (inRowOrder && keys.keyCount() == fromKey)
        return;
    const std::size_t large = std::max<std::size_t>(std::size_t(1) << 16, n / std::size_t(4 * parallelThreads()));
    // One array of entries for all buckets, each bucket's stretch taken by the thread that sorts it,
    // and room for the largest of the buckets sorted on every core, one after another.
    ZeroedVector<SortEntry<1>> entries(n);
    std::size_t largest = 0;
    for (std::size_t b = 1; b < buckets; ++b)
        if (start[b + 1] - start[b] >= large)
            largest = std::max<std::size_t>(largest, start[b + 1] - start[b]);
    ZeroedVector<SortEntry<1>> room(largest);
    const auto sortBucket = [&](std::size_t b, bool onEveryCore) {
        const std::size_t from = start[b];
        const std::size_t size = start[b + 1] - from;
        const auto rows = order.begin() + std::ptrdiff_t(from);
        if (b == 0 || keys.keyCount() == fromKey) {
            if (!inRowOrder)
                std::sort(rows, rows + std::ptrdiff_t(size));
            return;
        }
        if (size <= 16) { // a bucket of a few rows, as most are where the first key has many values
            for (std::size_t i = 1; i < size; ++i) {
                const std::uint32_t row = rows[std::ptrdiff_t(i)];
                std::size_t j = i;
                for (; j > 0; --j) {
                    const std::uint32_t before = rows[std::ptrdiff_t(j - 1)];
                    const int c = keys.compareFrom(fromKey, before, row);
                    if (c < 0 || (c == 0 && before < row))
                        break;
                    rows[std::ptrdiff_t(j)] = before;
                }
                rows[std::ptrdiff_t(j)] = row;
            }
            return;
        }
        const std::span<SortEntry<1>> stretch(entries.data() + from, size);
        const auto fill = [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                SortEntry<1> &e = stretch[i];
                e.index = order[from + i];
                e.rank[0] = keys.rank(fromKey, e.index);
                e.ordinal[0] = keys.ordinal(fromKey, e.index);
            }
        };
        const auto back = [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                order[from + i] = stretch[i].index;
        };
        const TailLess less{keys, fromKey};
        if (onEveryCore) {
            forEachRange(size, fill, cancel);
            parallelSort(stretch, std::span<SortEntry<1>>(room.data(), size), less, cancel);
            forEachRange(size, back, cancel);
            if (cancel && cancel->isCancelled())
                throw RunCancelled();
        } else {
            fill(0, size);
            std::sort(stretch.begin(), stretch.end(), parallel_sort_detail::CancellableLess<TailLess>{less, cancel});
            back(0, size);
        }
    };
    // The small buckets go side by side, in stretches of buckets of about a quarter of `large` rows.
    std::vector<std::size_t> stretches{0};
    std::size_t inStretch = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::size_t size = start[b + 1] - start[b];
        if (size >= large) {
            sortBucket(b, true);
            continue;
        }
        inStretch += size;
        if (inStretch >= large / 4) {
            stretches.push_back(b + 1);
            inStretch = 0;
        }
    }
    if (stretches.back() != buckets)
        stretches.push_back(buckets);
    forEachPiece(
        stretches.size() - 1,
        [&](std::size_t g) {
            for (std::size_t b = stretches[g]; b < stretches[g + 1]; ++b) {
                const std::size_t size = start[b + 1] - start[b];
                if (size > 1 && size < large)
                    sortBucket(b, false);
            }
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
}

// A first key of few values sorts by buckets: the rows go, in row order, to one bucket per place the
// key gives (see BucketPlace), which come out in the key's order; then each bucket is sorted on its
// own by the keys after the first. None where the first key has too many values.
std::optional<std::vector<std::uint32_t>> bucketedOrder(const KeyTable &keys, std::size_t n, const CancelToken *cancel)
{
    std::optional<RowBuckets> rowBuckets = firstKeyBuckets(keys, n, cancel);
    if (!rowBuckets)
        return std::nullopt;
    const std::size_t buckets = rowBuckets->count;
    const ZeroedVector<std::uint32_t> &bucketOf = rowBuckets->of;
    const RowRanges ranges = rowRanges(n);
    std::vector<std::vector<std::uint32_t>> at(ranges.count(), std::vector<std::uint32_t>(buckets, 0));
    forEachPiece(
        ranges.count(),
        [&](std::size_t r) {
            for (std::size_t row = ranges.begin(r); row < ranges.end(r); ++row)
                ++at[r][bucketOf[row]];
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
    // Bucket after bucket, each range's rows of a bucket after those of the ranges before it.
    std::vector<std::uint32_t> start(buckets + 1, 0);
    std::uint32_t offset = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        start[b] = offset;
        for (std::size_t r = 0; r < ranges.count(); ++r)
            offset += std::exchange(at[r][b], offset);
    }
    start[buckets] = offset;
    std::vector<std::uint32_t> order(n);
    forEachPiece(
        ranges.count(),
        [&](std::size_t r) {
            std::vector<std::uint32_t> &next = at[r];
            for (std::size_t row = ranges.begin(r); row < ranges.end(r); ++row)
                order[next[bucketOf[row]]++] = std::uint32_t(row);
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
    const std::size_t from = rowBuckets->valuesTie ? 1 : 0;
    rowBuckets.reset();
    sortBuckets(keys, order, start, true, from, cancel);
    return order;
}

// A text key alone whose every text is one row's (a key of ids, say) places each row at once: the rows
// without a cell first, in row order, then each text's row at its text's place, then the rows of an
// empty value and those that do not convert, in row order. None where a text is several rows'.
std::optional<std::vector<std::uint32_t>> uniqueTextsOrder(const KeyTable &keys, std::size_t n, std::size_t distinct,
                                                           const CancelToken *cancel)
{
    const auto classOf = [](std::uint8_t rank) -> std::size_t {
        return rank == noCell ? 0 : rank == value ? 1 : rank == emptyValue ? 2 : 3;
    };
    const RowRanges ranges = rowRanges(n);
    std::vector<std::array<std::size_t, 4>> next(ranges.count(), std::array<std::size_t, 4>{});
    forEachPiece(
        ranges.count(),
        [&](std::size_t r) {
            for (std::size_t row = ranges.begin(r); row < ranges.end(r); ++row)
                ++next[r][classOf(keys.rank(0, std::uint32_t(row)))];
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
    std::size_t values = 0;
    for (const std::array<std::size_t, 4> &counts : next)
        values += counts[1];
    if (values != distinct)
        return std::nullopt;
    // Each range's first place in each class, the rows of a class after those of the ranges before.
    std::size_t offset = 0;
    std::size_t valuesStart = 0;
    for (std::size_t c = 0; c < 4; ++c) {
        if (c == 1)
            valuesStart = offset;
        for (std::array<std::size_t, 4> &counts : next)
            offset += std::exchange(counts[c], offset);
    }
    const bool ascending = keys.ascending(0);
    std::vector<std::uint32_t> order(n);
    forEachPiece(
        ranges.count(),
        [&](std::size_t r) {
            std::array<std::size_t, 4> &at = next[r];
            for (std::size_t row = ranges.begin(r); row < ranges.end(r); ++row) {
                const std::uint8_t rank = keys.rank(0, std::uint32_t(row));
                if (rank == value) {
                    const std::uint64_t ordinal = keys.ordinal(0, std::uint32_t(row));
                    order[valuesStart + std::size_t(ascending ? ordinal : distinct - 1 - ~ordinal)] =
                        std::uint32_t(row);
                } else {
                    order[at[classOf(rank)]++] = std::uint32_t(row);
                }
            }
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
    return order;
}

// A first text key of many distinct texts sorts by buckets too, one a text, which are too many to
// count by ranges: each row takes the next place of its bucket as the threads meet it, then each
// bucket, mostly of a row or two, is sorted by the later keys and the rows. None for another key.
std::optional<std::vector<std::uint32_t>> scatteredOrder(const KeyTable &keys, std::size_t n, const CancelToken *cancel)
{
    const std::optional<std::size_t> texts = keys.textCount(0);
    if (!texts || *texts >= UINT32_MAX - 4)
        return std::nullopt;
    const std::size_t distinct = *texts;
    const std::size_t buckets = distinct + 3;
    const bool ascending = keys.ascending(0);
    const BucketPlace place{distinct};
    const auto bucketOf = [&](std::size_t row) {
        const std::uint64_t ordinal = keys.ordinal(0, std::uint32_t(row));
        return place(keys.rank(0, std::uint32_t(row)), std::size_t(ascending ? ordinal : distinct - 1 - ~ordinal));
    };
    if (keys.keyCount() == 1)
        if (std::optional<std::vector<std::uint32_t>> order = uniqueTextsOrder(keys, n, distinct, cancel))
            return order;
    // Counts, then each bucket's start, then (as rows take their places) the next free place.
    ZeroedVector<std::uint32_t> start(buckets + 1); // zeros, taken by the threads that count
    forEachRange(
        n,
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t row = begin; row < end; ++row)
                std::atomic_ref<std::uint32_t>(start[bucketOf(row) + 1]).fetch_add(1, std::memory_order_relaxed);
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
    for (std::size_t b = 0; b < buckets; ++b)
        start[b + 1] += start[b];
    ZeroedVector<std::uint32_t> next(buckets);
    forEachRange(
        buckets, [&](std::size_t begin, std::size_t end) { std::copy(&start[begin], &start[end], &next[begin]); },
        cancel);
    std::vector<std::uint32_t> order(n);
    forEachRange(
        n,
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t row = begin; row < end; ++row)
                order[std::atomic_ref<std::uint32_t>(next[bucketOf(row)]).fetch_add(1, std::memory_order_relaxed)] =
                    std::uint32_t(row);
        },
        cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
    next = {};
    sortBuckets(keys, order, start, false, 1, cancel);
    return order;
}

// The rows' order under the keys: read on every core, then sorted on every core.
std::vector<std::uint32_t> sortOrder(KeyTable &keys, const RunTable &table, const CancelToken *cancel)
{
    const std::size_t n = table.rowCount();
    keys.allocate(n, table);
    const RowRanges ranges = rowRanges(n);
    std::vector<std::vector<std::uint32_t>> later(ranges.count());
    forEachPiece(
        ranges.count(), [&](std::size_t r) { keys.fill(ranges.begin(r), ranges.end(r), table, later[r]); }, cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
    keys.resolve(later, table, cancel);
    forEachRange(
        n, [&](std::size_t begin, std::size_t end) { keys.finish(begin, end); }, cancel);
    if (cancel && cancel->isCancelled())
        throw RunCancelled();
    keys.release();
    if (std::optional<std::vector<std::uint32_t>> order = bucketedOrder(keys, n, cancel))
        return std::move(*order);
    if (std::optional<std::vector<std::uint32_t>> order = scatteredOrder(keys, n, cancel))
        return std::move(*order);
    // One or two keys travel with the entries; later ones are looked up on ties.
    if (keys.keyCount() == 1)
        return sortedOrder<1>(keys, n, cancel);
    return sortedOrder<2>(keys, n, cancel);
}

} // namespace

QCoro::Task<void> runSortStage(const SortConfig &config, RunContext &context, RunState &state, StageProgress &progress)
{
    const std::size_t n = state.rows.rowCount();
    if (n > std::size_t(UINT32_MAX))
        throw RunError(QStringLiteral("The table has too many rows to sort."));
    auto keys = std::make_shared<KeyTable>(config, state);
    if (n > 1 && keys->keyCount() > 0) {
        const CancelToken *cancel = &context.cancelToken();
        auto order = std::make_shared<std::vector<std::uint32_t>>();
        const RunTable &table = state.rows;
        // Named, not temporaries of the co_await expression (GCC 12 would destroy those twice).
        QCoro::Task<void> ordering =
            offThread(context, n, [keys, order, &table, cancel] { *order = sortOrder(*keys, table, cancel); });
        co_await std::move(ordering);
        keys.reset();
        progress.reportProgress(0.5);
        // One permutation, applied to every column on every core. The columns take their place only
        // once all are moved, so a cancel midway, which skips the pieces not begun, leaves the table
        // as it was and no column behind.
        RunTable &rows = state.rows;
        QCoro::Task<void> moving = offThread(context, n, [order, &rows, cancel] {
            const ColumnPieceRunner pieces = [cancel](std::size_t count,
                                                      const std::function<void(std::size_t)> &piece) {
                forEachPiece(count, piece, cancel);
            };
            rows.selectRowsUnlessStopped(*order, pieces, [cancel] { return cancel->isCancelled(); });
        });
        co_await std::move(moving);
    }
    progress.reportProgress(1);
}

} // namespace qv
