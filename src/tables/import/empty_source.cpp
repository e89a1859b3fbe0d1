/*
 * Supplies a table without a file: loading only clears the header names, and the rows are made
 * afresh from the record on each conversion.
 */
#include "tables/import/empty_source.h"

#include <algorithm>

namespace qv {

QCoro::Task<void> EmptySource::load()
{
    m_headers.clear();
    co_return;
}

void EmptySource::applyLoadConfig(const LoadConfig &)
{
    m_headers.clear();
}

RunTable EmptySource::toTableRows(const PipelineInput &input, RuntimeRecord &record)
{
    record.unmappedHeaders.clear();
    // A negative rowCount gives 0 rows, one above the limit gives kMaxEmptyTableRows.
    const int n = std::clamp(record.loadConfig.rowCount, 0, kMaxEmptyTableRows);
    RunTable table;
    table.resizeRows(size_t(n));
    for (qsizetype c = 0; c < input.columns.size(); ++c) {
        TableColumn column;
        column.reserve(size_t(n));
        for (int r = 0; r < n; ++r)
            column.pushText(0); // the empty text
        table.appendColumn(std::move(column));
    }
    return table;
}

} // namespace qv
