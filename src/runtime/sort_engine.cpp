#include "runtime/sort_engine.h"

#include "core/formula/table_row.h"
#include "runtime/run_context.h"
#include "runtime/run_error.h"
#include "runtime/run_state.h"
#include "runtime/stage_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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
        return fromConversion(cell.toDate(QString()), [](Converted &o, const FormulaDateTime &d) { o.micros = d.micros; });
    case ColumnType::number:
        return fromConversion(cell.toNumber(), [](Converted &o, double d) { o.number = d; });
    case ColumnType::text:
        break;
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
    case ColumnType::date:
        return x.micros < y.micros ? -1 : (x.micros > y.micros ? 1 : 0);
    case ColumnType::number:
        return compareNumbers(x.number, y.number);
    case ColumnType::text:
        break;
    }
    const int c = QString::compare(x.text, y.text, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

const FormulaValue &cellAt(const TableRow &row, int position)
{
    static const FormulaValue none;
    return position < int(row.values.size()) ? row.values[std::size_t(position)] : none;
}

} // namespace

RowComparator::RowComparator(const SortConfig &config, const RunState &state)
{
    for (const SortCondition &condition : config.conditions) {
        const RunColumn *column = state.column(condition.columnId);
        if (!column)
            throw RunError(QStringLiteral("The sort column \"%1\" is not in the table.").arg(condition.columnId));
        m_keys.push_back(Key{column->position, int(column->column.type), condition.ascending});
    }
}

int RowComparator::compare(const TableRow &a, const TableRow &b) const
{
    for (const Key &key : m_keys) {
        const FormulaValue &xCell = cellAt(a, key.position);
        const FormulaValue &yCell = cellAt(b, key.position);
        if (xCell.isEmpty() && yCell.isEmpty())
            return 0;  // rows with no cell in this key are equal, later keys do not count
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

// The converted cells of every row, one column per key, made once before the sort so that a
// comparison reads two small records instead of converting two cells.
class KeyTable {
public:
    KeyTable(const SortConfig &config, const RunState &state)
    {
        for (const SortCondition &condition : config.conditions) {
            const RunColumn *column = state.column(condition.columnId);
            if (!column)
                throw RunError(QStringLiteral("The sort column \"%1\" is not in the table.").arg(condition.columnId));
            m_keys.push_back(KeyColumn{column->position, column->column.type, condition.ascending, {}, {}, {}});
        }
        const std::size_t n = state.rows.size();
        for (KeyColumn &key : m_keys) {
            key.rank.resize(n);
            if (key.type == ColumnType::text)
                key.text.resize(n);
            else
                key.scalar.resize(n);
        }
    }

    // Converts the cells of row `i`.
    void fill(std::size_t i, const TableRow &row)
    {
        for (KeyColumn &key : m_keys) {
            Converted c = convert(cellAt(row, key.position), key.type);
            key.rank[i] = std::uint8_t(c.rank);
            switch (key.type) {
            case ColumnType::date:
                key.scalar[i].micros = c.micros;
                break;
            case ColumnType::number:
                key.scalar[i].number = c.number;
                break;
            case ColumnType::text:
                key.text[i] = std::move(c.text);
                break;
            }
        }
    }

    // The same order as RowComparator::compare on the rows these keys were made of.
    int compare(std::uint32_t a, std::uint32_t b) const
    {
        for (const KeyColumn &key : m_keys) {
            const std::uint8_t x = key.rank[a];
            const std::uint8_t y = key.rank[b];
            if (x == noCell && y == noCell)
                return 0;
            if (x != y)
                return x < y ? -1 : 1;
            if (x != value)
                continue;
            int c = 0;
            switch (key.type) {
            case ColumnType::date: {
                const std::int64_t p = key.scalar[a].micros;
                const std::int64_t q = key.scalar[b].micros;
                c = p < q ? -1 : (p > q ? 1 : 0);
                break;
            }
            case ColumnType::number:
                c = compareNumbers(key.scalar[a].number, key.scalar[b].number);
                break;
            case ColumnType::text: {
                const int t = QString::compare(key.text[a], key.text[b], Qt::CaseSensitive);
                c = t < 0 ? -1 : (t > 0 ? 1 : 0);
                break;
            }
            }
            if (c != 0)
                return key.ascending ? c : -c;
        }
        return 0;
    }

private:
    union Scalar {
        double number;
        std::int64_t micros;
    };
    struct KeyColumn {
        int position;
        ColumnType type;
        bool ascending;
        std::vector<std::uint8_t> rank;
        std::vector<Scalar> scalar;  // number and date keys
        std::vector<QString> text;   // text keys
    };
    std::vector<KeyColumn> m_keys;
};

// A stable bottom-up merge sort of row indexes that works in bounded steps, so the caller can let the
// event loop run between them. Sorted runs of kRun indexes are made by insertion, then merged pairwise.
class IndexSorter {
public:
    static constexpr std::size_t kRun = 32;

    IndexSorter(const KeyTable &keys, std::size_t n, StageProgress &progress)
        : m_keys(keys), m_n(n), m_progress(progress), m_src(n), m_dst(n)
    {
        for (std::size_t i = 0; i < n; ++i)
            m_src[i] = std::uint32_t(i);
    }

    // Does about `budget` comparisons' worth of work; true once the indexes are sorted.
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
                    const std::uint32_t v = m_src[i];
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
                    return true;  // one run holds everything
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
                return false;  // budget spent inside a merge; it goes on at the next step
            while (m_i < mid)
                m_dst[m_k++] = m_src[m_i++];
            while (m_j < hi)
                m_dst[m_k++] = m_src[m_j++];
            m_lo = hi;
            m_started = false;
        }
        return false;
    }

    const std::vector<std::uint32_t> &order() const { return m_src; }

private:
    bool less(std::uint32_t a, std::uint32_t b)
    {
        if (++m_comparisons == m_n)
            m_progress.reportProgress(0.5);
        return m_keys.compare(a, b) < 0;
    }

    const KeyTable &m_keys;
    std::size_t m_n;
    StageProgress &m_progress;
    std::vector<std::uint32_t> m_src;
    std::vector<std::uint32_t> m_dst;
    std::size_t m_width = 0;  // 0 while the runs are made
    std::size_t m_lo = 0;
    bool m_started = false;
    std::size_t m_i = 0, m_j = 0, m_k = 0;
    std::size_t m_comparisons = 0;
};

} // namespace

QCoro::Task<void> runSortStage(const SortConfig &config, RunContext &context, RunState &state,
                               StageProgress &progress)
{
    const std::size_t n = state.rows.size();
    if (n > std::size_t(UINT32_MAX))
        throw RunError(QStringLiteral("The table has too many rows to sort."));
    KeyTable keys(config, state);
    for (std::size_t i = 0; i < n; ++i) {
        keys.fill(i, state.rows[i]);
        if ((i + 1) % 256 == 0 && context.sliceOver())
            co_await context.yieldNow();
    }
    if (n > 1) {
        IndexSorter sorter(keys, n, progress);
        while (!sorter.step(8192))
            if (context.sliceOver())
                co_await context.yieldNow();
        std::vector<TableRow> sorted;
        sorted.reserve(n);
        for (const std::uint32_t i : sorter.order())
            sorted.push_back(std::move(state.rows[i]));
        state.rows = std::move(sorted);
    }
    progress.reportProgress(1);
}

} // namespace qv
