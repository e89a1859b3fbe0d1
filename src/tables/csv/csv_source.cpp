#include "tables/csv/csv_source.h"

#include "tables/csv/csv_field_text.h"
#include "tables/csv/csv_row_conversion.h"
#include "tables/csv/csv_text_cache.h"
#include "tables/import/column_inference.h"
#include "tables/import/import_error.h"

#include <QCoreApplication>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <memory>

namespace qv {

namespace {

struct ParseOutcome {
    CsvTable table;
    std::optional<QString> error;
};

// The parse of a large file takes seconds: on the window's thread it runs on a worker, as the
// workbook decode does, so the window keeps repainting. Elsewhere (a worker of its own, a tool) it
// runs in place, so that a load there still ends within the call that awaits it.
QCoro::Task<CsvTable> parseOffTheWindowThread(QByteArray bytes)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        co_return CsvTable::parseInPlace(std::move(bytes));
    // The outcome is handed over beside the future, not as its result: the future would keep a
    // copy of the table, sharing the text that later conversions release range by range.
    auto parsed = std::make_shared<ParseOutcome>();
    const QFuture<void> future = QtConcurrent::run([parsed, bytes = std::move(bytes)]() mutable {
        try {
            parsed->table = CsvTable::parseInPlace(std::move(bytes));
        } catch (const ImportError &e) {
            parsed->error = e.message();
        } catch (const std::bad_alloc &) {
            parsed->error = QStringLiteral("The CSV file is too large to read into memory.");
        } catch (const std::exception &e) {
            parsed->error = QStringLiteral("The CSV file cannot be read: %1").arg(QString::fromUtf8(e.what()));
        }
    });
    co_await future;
    if (parsed->error)
        throw ImportError(*parsed->error);
    co_return std::move(parsed->table);
}

} // namespace

QCoro::Task<void> CsvSource::load()
{
    if (!m_stream)
        throw ImportError(QStringLiteral("The file cannot be read."));
    QByteArray bytes = co_await m_stream->readAll();
    m_reopen = m_stream->reopen();
    m_stream.reset();
    auto parse = parseOffTheWindowThread(std::move(bytes));
    m_raw = co_await parse;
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
    // Counting the row's fields is one scan of its bytes; naming them is another, and a row past
    // the cap is named only up to one past it, so that a line of millions of fields fails at once.
    const qsizetype width = std::max<qsizetype>(0, m_raw.rowLength(first) - m_skipColumns);
    const qsizetype named = width > m_columnCap ? m_columnCap + 1 : width;
    QStringList headers;
    headers.reserve(named);
    if (config.includeHeader) {
        std::vector<CsvTable::Field> fields;
        m_raw.fields(first, fields, m_skipColumns + named);
        for (qsizetype c = 0; c < named; ++c) {
            const CsvTable::Field &f = fields[std::size_t(c + m_skipColumns)];
            headers << (f ? csvFieldString(*f) : QStringLiteral("null"));
        }
    } else {
        for (qsizetype c = 0; c < named; ++c)
            headers << QStringLiteral("unknown");
    }
    m_dataStart = config.includeHeader ? first + 1 : first;
    m_headers = std::move(headers);
    m_applied = true;
    if (width > m_columnCap)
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
    return takeRows(input, record, nullptr);
}

RunTable CsvSource::takeTestedRows(const PipelineInput &input, RuntimeRecord &record, const RowTest &test)
{
    return takeRows(input, record, &test);
}

RunTable CsvSource::takeRows(const PipelineInput &input, RuntimeRecord &record, const RowTest *test)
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
    return mapCsvRows(*this, input, record, true, test);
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
