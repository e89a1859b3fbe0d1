#include "runtime/sort_engine.h"

#include "core/formula/table_row.h"
#include "runtime/run_error.h"
#include "runtime/run_state.h"
#include "runtime/stage_progress.h"

#include <algorithm>
#include <cmath>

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

void runSortStage(const SortConfig &config, RunState &state, StageProgress &progress)
{
    const RowComparator comparator(config, state);
    const std::size_t total = state.rows.size();
    std::size_t comparisons = 0;
    std::stable_sort(state.rows.begin(), state.rows.end(), [&](const TableRow &a, const TableRow &b) {
        if (++comparisons == total)
            progress.reportProgress(0.5);
        return comparator.compare(a, b) < 0;
    });
    progress.reportProgress(1);
}

} // namespace qv
