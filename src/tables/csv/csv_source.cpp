#include "tables/csv/csv_source.h"

#include "tables/csv/csv_field_text.h"
#include "tables/csv/csv_row_conversion.h"
#include "tables/csv/csv_text_cache.h"
#include "tables/import/column_inference.h"
#include "tables/import/import_error.h"

#include <algorithm>

namespace qv {

QCoro::Task<void> CsvSource::load()
{
    if (!m_stream)
        throw ImportError(QStringLiteral("The file cannot be read."));
    QByteArray bytes = co_await m_stream->readAll();
    m_reopen = m_stream->reopen();
    m_stream.reset();
    m_raw = CsvTable::parseInPlace(std::move(bytes));
    m_spent = false;
    m_headers.clear();
    m_applied = false;
    m_dataStart = 0;
    m_skipColumns = 0;
}

void CsvSource::loadBytes(QByteArrayView bytes)
{
    m_raw = CsvTable::parse(bytes);
    m_headers.clear();
    m_applied = false;
    m_dataStart = 0;
    m_skipColumns = 0;
}

void CsvSource::applyLoadConfig(const LoadConfig &config)
{
    m_applied = false;
    m_headers.clear();
    const qsizetype first = std::max(0, config.skipRows);
    if (first >= m_raw.rowCount()) {
        if (m_raw.rowCount() == 0)
            throw ImportError(QStringLiteral("The file holds no rows."));
        throw ImportError(
            QStringLiteral("No row is left after skipping %1 rows: the file has %2.").arg(first).arg(m_raw.rowCount()));
    }
    m_skipColumns = std::max(0, config.skipColumns);
    const qsizetype width = std::max<qsizetype>(0, m_raw.rowLength(first) - m_skipColumns);
    QStringList headers;
    headers.reserve(width);
    for (qsizetype c = 0; c < width; ++c) {
        if (config.includeHeader) {
            const auto f = m_raw.field(first, c + m_skipColumns);
            headers << (f ? csvFieldString(*f) : QStringLiteral("null"));
        } else {
            headers << QStringLiteral("unknown");
        }
    }
    m_dataStart = config.includeHeader ? first + 1 : first;
    m_headers = std::move(headers);
    m_applied = true;
    if (m_headers.size() > kMaxColumns)
        throw ImportError(QStringLiteral("too many columns"));
}

qsizetype CsvSource::rowLength(qsizetype row) const
{
    return std::max<qsizetype>(0, m_raw.rowLength(m_dataStart + row) - m_skipColumns);
}

QList<ColumnDefinition> CsvSource::inferColumns() const
{
    return inferCsvColumns(*this);
}

RunTable CsvSource::toTableRows(const PipelineInput &input, RuntimeRecord &record)
{
    return mapCsvRows(*this, input, record);
}

RunTable CsvSource::takeTableRows(const PipelineInput &input, RuntimeRecord &record)
{
    struct Spent {
        CsvSource &source;
        ~Spent()
        {
            source.m_raw = CsvTable();
            source.m_applied = false;
            source.m_dataStart = 0;
            source.m_skipColumns = 0;
            source.m_spent = true;
        }
    } spent{*this};
    return mapCsvRows(*this, input, record, true);
}

QCoro::Task<void> CsvSource::reload(const LoadConfig &config)
{
    if (!m_reopen)
        throw ImportError(QStringLiteral("The file cannot be read again."));
    m_stream = m_reopen->reopen();
    co_await load();
    applyLoadConfig(config);
}

RunTable CsvSource::displayRows() const
{
    RunTable out;
    const qsizetype n = rowCount();
    const qsizetype width = m_headers.size();
    std::vector<CsvTextCache> texts(static_cast<size_t>(width));
    std::vector<FormulaValue> values(static_cast<size_t>(width));
    for (qsizetype r = 0; r < n; ++r) {
        for (qsizetype c = 0; c < width; ++c) {
            const auto v = value(r, c);
            values[size_t(c)] = FormulaValue::text(v ? texts[size_t(c)].text(*v) : QString());
        }
        out.appendRow(values);
    }
    return out;
}

} // namespace qv

namespace qv {

QString CsvSource::displayCell(qsizetype row, qsizetype column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_headers.size())
        return {};
    const auto v = value(row, column);
    return v ? csvFieldString(*v) : QString();
}

} // namespace qv
