/*
 * Puts two kinds of table behind ResultRows, the interface that loadResultPage() reads cell by
 * cell. One adapter owns a run table moved out of the run state, the other shares ownership of an
 * input source and only reads it. Row indexes are passed on unchecked, so callers stay below
 * rowCount().
 */
#include "runtime/ui/result_rows.h"

namespace qv {

namespace {

class StageTestRows final : public ResultRows {
public:
    StageTestRows(RunTable rows, qsizetype columns) : m_rows(std::move(rows)), m_columns(columns) { }
    qsizetype rowCount() const override { return qsizetype(m_rows.rowCount()); }
    qsizetype columnCount() const override { return m_columns; }
    QString cellText(qsizetype row, qsizetype column) const override
    {
        // The column map may count more columns than the table holds: with 5 against 3, columns 3
        // and 4 read as "null".
        return size_t(column) < m_rows.columnCount() ? plainText(m_rows.cell(size_t(row), size_t(column)))
                                                      : QStringLiteral("null");
    }

private:
    RunTable m_rows;
    qsizetype m_columns;
};

class SourceRows final : public ResultRows {
public:
    explicit SourceRows(std::shared_ptr<const InputSource> source) : m_source(std::move(source)) { }
    qsizetype rowCount() const override { return m_source ? m_source->rowCount() : 0; }
    qsizetype columnCount() const override { return m_source ? m_source->headers().size() : 0; }
    // Needs a source; without one both counts are 0, so no cell is in range.
    QString cellText(qsizetype row, qsizetype column) const override { return m_source->displayCell(row, column); }

private:
    std::shared_ptr<const InputSource> m_source;
};

} // namespace

std::unique_ptr<ResultRows> stageTestRows(RunState &&state)
{
    const qsizetype columns = state.columnMap.size();
    return std::make_unique<StageTestRows>(std::move(state.rows), columns);
}

QStringList stageTestHeaders(const RunState &state)
{
    QStringList names;
    const QStringList ids = orderedColumnIds(state);
    names.reserve(ids.size());
    for (const QString &id : ids) {
        const RunColumn *c = state.column(id);
        // An id without a column still adds an empty name, which keeps later names at their
        // positions.
        names << (c ? c->column.name : QString());
    }
    return names;
}

std::unique_ptr<ResultRows> sourceRows(std::shared_ptr<const InputSource> source)
{
    return std::make_unique<SourceRows>(std::move(source));
}

} // namespace qv
