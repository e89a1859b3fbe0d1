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

std::vector<TableRow> EmptySource::toTableRows(const PipelineInput &input, RuntimeRecord &record)
{
    record.unmappedHeaders.clear();
    const int n = std::clamp(record.loadConfig.rowCount, 0, kMaxEmptyTableRows);
    std::vector<FormulaValue> blank(size_t(input.columns.size()), FormulaValue::text(QString()));
    return std::vector<TableRow>(size_t(n), TableRow(blank));
}

} // namespace qv
