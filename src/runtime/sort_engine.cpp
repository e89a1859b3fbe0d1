#include "runtime/sort_engine.h"

#include "core/table/table_row.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/run_state.h"
#include "runtime/stage_progress.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// Every key of every row reduced, once, to its class (Rank) and a 64-bit ordinal whose unsigned order
// is the key's order in its direction, equal exactly when the converted values compare equal. Two
// rows then compare through integers only: the sort never converts a cell or reads a text again.
class KeyTable {
public:
    KeyTable(const SortConfig &config, const RunState &state)
    {
        for (const SortCondition &condition : config.conditions) {
            const RunColumn *column = state.column(condition.columnId);
            if (!column)
                throw RunError::missingColumn(QStringLiteral("sort column"), condition.columnId);
            m_keys.push_back(
                KeyColumn{column->position, column->column.type, condition.ascending, {}, {}, {}, {}, {}, {}});
        }
        const std::size_t n = state.rows.rowCount();
        for (KeyColumn &key : m_keys) {
            key.rank.resize(n);
            key.ordinal.resize(n);
            if (key.type == ColumnType::text)
                key.textIds.resize(n);
        }
    }

    std::size_t keyCount() const { return m_keys.size(); }

    // Converts the cells of row `i`. Cells held in their column's typed storage of the key's own
    // kind are read straight from it: a real, a date's microseconds, a text's pool id.
    void fill(std::size_t i, const RunTable &table)
    {
        for (KeyColumn &key : m_keys) {
            if (std::size_t(key.position) >= table.columnCount()) {
                key.rank[i] = std::uint8_t(noCell);
                continue;
            }
            const TableColumn &column = table.column(std::size_t(key.position));
            if (column.hasTyped(i)) {
                const TableColumn::Storage storage = column.storage();
                if (key.type == ColumnType::number && storage == TableColumn::Storage::real) {
                    key.rank[i] = std::uint8_t(value);
                    key.ordinal[i] = numberOrdinal(column.realAt(i));
                    continue;
                }
                if (key.type == ColumnType::date && storage == TableColumn::Storage::dateTime) {
                    key.rank[i] = std::uint8_t(value);
                    key.ordinal[i] = std::uint64_t(column.wordAt(i)) ^ kSignBit;
                    continue;
                }
                if (key.type == ColumnType::text && storage == TableColumn::Storage::text) {
                    key.rank[i] = std::uint8_t(value);
                    key.textIds[i] = textId(key, column.textIdAt(i), table.pool());
                    continue;
                }
            }
            const Converted c = convert(column.get(i, table.pool()), key.type);
            key.rank[i] = std::uint8_t(c.rank);
            if (c.rank != value)
                continue;
            switch (key.type) {
            case ColumnType::date: key.ordinal[i] = std::uint64_t(c.micros) ^ kSignBit; break;
            case ColumnType::number: key.ordinal[i] = numberOrdinal(c.number); break;
            case ColumnType::text: key.textIds[i] = textId(key, c.text); break;
            }
        }
    }

    // Gives text keys their ordinals (the position of each distinct text in code-unit order) and
    // turns the ordinals of descending keys around.
    void finish()
    {
        for (KeyColumn &key : m_keys) {
            if (key.type == ColumnType::text) {
                std::vector<std::uint32_t> order(key.texts.size());
                for (std::size_t t = 0; t < order.size(); ++t)
                    order[t] = std::uint32_t(t);
                std::sort(order.begin(), order.end(), [&key](std::uint32_t a, std::uint32_t b) {
                    return QString::compare(key.texts[a], key.texts[b], Qt::CaseSensitive) < 0;
                });
                std::vector<std::uint64_t> ordinalOf(order.size());
                for (std::size_t p = 0; p < order.size(); ++p)
                    ordinalOf[order[p]] = p;
                for (std::size_t i = 0; i < key.rank.size(); ++i)
                    if (key.rank[i] == value)
                        key.ordinal[i] = ordinalOf[key.textIds[i]];
                key.textIndex = {};
                key.texts = {};
                key.textIds = {};
                key.fromPool = {};
            }
            if (!key.ascending)
                for (std::size_t i = 0; i < key.rank.size(); ++i)
                    key.ordinal[i] = ~key.ordinal[i];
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
    static constexpr std::uint32_t kNoId = UINT32_MAX;

    struct KeyColumn;

    // The key's id of a text; texts get their ordinals once every distinct text is known (finish()).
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
    // The same for a text of the table's pool: the pool holds each text once, so its id is looked up
    // without hashing the text.
    static std::uint32_t textId(KeyColumn &key, std::uint32_t poolId, const StringPool &pool)
    {
        if (key.fromPool.size() < pool.size())
            key.fromPool.resize(pool.size(), kNoId);
        std::uint32_t &id = key.fromPool[poolId];
        if (id == kNoId)
            id = textId(key, pool.text(poolId));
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
        int position;
        ColumnType type;
        bool ascending;
        std::vector<std::uint8_t> rank;
        std::vector<std::uint64_t> ordinal;
        // Text keys while the rows are read: the distinct texts and each row's text.
        std::vector<std::uint32_t> textIds;
        QHash<QString, std::uint32_t> textIndex;
        std::vector<QString> texts;
        std::vector<std::uint32_t> fromPool; // pool id -> text id, kNoId for a text not met yet
    };
    std::vector<KeyColumn> m_keys;
};

// What the merge sort moves: a row index with its first keys inline, so that most comparisons read
// one small record in place.
template <std::size_t N>
struct SortEntry {
    std::uint64_t ordinal[N];
    std::uint32_t index;
    std::uint8_t rank[N];
};

// A stable bottom-up merge sort of entries that works in bounded steps, so the caller can let the
// event loop run between them. Sorted runs of kRun entries are made by insertion, then merged pairwise.
template <std::size_t N>
class EntrySorter {
public:
    static constexpr std::size_t kRun = 32;
    using Entry = SortEntry<N>;

    EntrySorter(const KeyTable &keys, std::size_t n, StageProgress &progress)
        : m_keys(keys), m_n(n), m_progress(progress), m_src(n), m_dst(n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            Entry &e = m_src[i];
            e.index = std::uint32_t(i);
            for (std::size_t k = 0; k < N; ++k) {
                e.rank[k] = keys.rank(k, e.index);
                e.ordinal[k] = keys.ordinal(k, e.index);
            }
        }
    }

    // Does about `budget` comparisons' worth of work; true once the entries are sorted.
    bool step(std::size_t budget)
    {
        std::size_t done = 0;
        while (done < budget) {
            if (m_lo >= m_n) {
                // A pass is over.
                if (m_width == 0) {
                    m_width = kRun;
                } else {
                    std::swap(m_src, m_dst);
                    m_width *= 2;
                }
                m_lo = 0;
                m_started = false;
                if (m_width >= m_n)
                    return true;
            }
            if (m_width == 0) {
                // Insertion sort of one run.
                const std::size_t hi = std::min(m_lo + kRun, m_n);
                for (std::size_t i = m_lo + 1; i < hi; ++i) {
                    const Entry v = m_src[i];
                    std::size_t j = i;
                    while (j > m_lo && less(v, m_src[j - 1])) {
                        m_src[j] = m_src[j - 1];
                        --j;
                    }
                    m_src[j] = v;
                }
                done += (hi - m_lo) * 4;
                m_lo = hi;
                if (m_lo >= m_n && m_n <= kRun)
                    return true; // one run holds everything
                continue;
            }
            const std::size_t mid = std::min(m_lo + m_width, m_n);
            const std::size_t hi = std::min(m_lo + 2 * m_width, m_n);
            if (!m_started) {
                m_i = m_lo;
                m_j = mid;
                m_k = m_lo;
                m_started = true;
            }
            while (m_i < mid && m_j < hi && done < budget) {
                if (less(m_src[m_j], m_src[m_i]))
                    m_dst[m_k++] = m_src[m_j++];
                else
                    m_dst[m_k++] = m_src[m_i++];
                ++done;
            }
            if (m_i < mid && m_j < hi)
                return false; // budget spent inside a merge; it goes on at the next step
            while (m_i < mid)
                m_dst[m_k++] = m_src[m_i++];
            while (m_j < hi)
                m_dst[m_k++] = m_src[m_j++];
            m_lo = hi;
            m_started = false;
        }
        return false;
    }

    // The row indexes in sorted order.
    std::vector<std::uint32_t> order() const
    {
        std::vector<std::uint32_t> out(m_n);
        for (std::size_t i = 0; i < m_n; ++i)
            out[i] = m_src[i].index;
        return out;
    }

private:
    bool less(const Entry &a, const Entry &b)
    {
        if (++m_comparisons == m_n)
            m_progress.reportProgress(0.5);
        for (std::size_t k = 0; k < N; ++k) {
            const int c = KeyTable::compareKey(a.rank[k], a.ordinal[k], b.rank[k], b.ordinal[k]);
            if (c != KeyTable::kTie)
                return c < 0;
        }
        return m_keys.compareFrom(N, a.index, b.index) < 0;
    }

    const KeyTable &m_keys;
    std::size_t m_n;
    StageProgress &m_progress;
    std::vector<Entry> m_src;
    std::vector<Entry> m_dst;
    std::size_t m_width = 0; // 0 while the runs are made
    std::size_t m_lo = 0;
    bool m_started = false;
    std::size_t m_i = 0, m_j = 0, m_k = 0;
    std::size_t m_comparisons = 0;
};

template <std::size_t N>
QCoro::Task<std::vector<std::uint32_t>> sortedOrder(const KeyTable &keys, std::size_t n, RunContext &context,
                                                    StageProgress &progress)
{
    EntrySorter<N> sorter(keys, n, progress);
    while (!sorter.step(8192))
        if (context.sliceOver())
            co_await context.yieldNow();
    co_return sorter.order();
}

} // namespace

QCoro::Task<void> runSortStage(const SortConfig &config, RunContext &context, RunState &state, StageProgress &progress)
{
    const std::size_t n = state.rows.rowCount();
    if (n > std::size_t(UINT32_MAX))
        throw RunError(QStringLiteral("The table has too many rows to sort."));
    KeyTable keys(config, state);
    for (std::size_t i = 0; i < n; ++i) {
        keys.fill(i, state.rows);
        if ((i + 1) % 256 == 0 && context.sliceOver())
            co_await context.yieldNow();
    }
    if (n > 1 && keys.keyCount() > 0) {
        keys.finish();
        co_await context.checkpoint();
        // One or two keys travel with the entries; later ones are looked up on ties.
        std::vector<std::uint32_t> order;
        if (keys.keyCount() == 1)
            order = co_await sortedOrder<1>(keys, n, context, progress);
        else
            order = co_await sortedOrder<2>(keys, n, context, progress);
        // One permutation, applied to every column.
        state.rows.selectRows(order);
    }
    progress.reportProgress(1);
}

} // namespace qv
