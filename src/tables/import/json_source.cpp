/*
 * Reads a JSON array of objects into header names and rows of raw values, which are turned into
 * text only when displayed. Loading consumes the stream, validates the whole document and only
 * then fills the members. Display works by position: the value at index i of a row goes under
 * header i, whatever its key.
 */
#include "tables/import/json_source.h"

#include "tables/import/import_error.h"
#include "tables/import/input_source_utf8.h"

#include <exception>

namespace qv {

QCoro::Task<void> JsonSource::load()
{
    m_headers.clear();
    m_rows.clear();
    if (!m_stream)
        throw ImportError(QStringLiteral("The file cannot be read."));
    const QByteArray bytes = co_await m_stream->readAll();
    // The stream is released once read, so a second load stops at the null check above.
    m_stream.reset();
    requireUtf8(bytes, "JSON file");
    Json doc;
    try {
        doc = parseJsonDocument(bytes);
    } catch (const std::exception &e) {
        // Parser failures are rethrown as ImportError, the one type that callers of load are told
        // to expect.
        throw ImportError(QStringLiteral("The file is not valid JSON: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!doc.is_array())
        throw ImportError(QStringLiteral("The JSON file does not hold an array of objects."));
    // Every element is checked before any header or row is stored, so a bad element leaves both
    // empty.
    for (const Json &element : doc)
        if (!element.is_object())
            throw ImportError(QStringLiteral("The JSON file does not hold an array of objects."));
    // An empty array is valid and gives no headers and no rows.
    if (!doc.empty())
        for (auto it = doc.front().begin(); it != doc.front().end(); ++it)
            m_headers << QString::fromStdString(it.key());
    m_rows.reserve(doc.size());
    for (const Json &element : doc) {
        std::vector<Json> row;
        row.reserve(element.size());
        for (auto it = element.begin(); it != element.end(); ++it)
            row.push_back(it.value());
        m_rows.push_back(std::move(row));
    }
}

RunTable JsonSource::toTableRows(const PipelineInput &, RuntimeRecord &record)
{
    record.unmappedHeaders.clear();
    return {};
}

RunTable JsonSource::displayRows() const
{
    RunTable out;
    const size_t width = size_t(m_headers.size());
    for (const auto &row : m_rows) {
        std::vector<FormulaValue> values;
        values.reserve(width);
        for (size_t i = 0; i < width; ++i) {
            // The bounds check comes first because a row may hold fewer values than there are
            // headers; extra values are left out.
            if (i >= row.size() || row[i].is_null())
                values.push_back(FormulaValue::text(QString()));
            else if (row[i].is_string())
                values.push_back(FormulaValue::text(fromJsonText(row[i])));
            else
                values.push_back(FormulaValue::text(QString::fromStdString(row[i].dump())));
        }
        out.appendRow(values);
    }
    return out;
}

} // namespace qv

namespace qv {

QString JsonSource::displayCell(qsizetype row, qsizetype column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_headers.size())
        return {};
    const auto &values = m_rows[size_t(row)];
    if (size_t(column) >= values.size() || values[size_t(column)].is_null())
        return {};
    const Json &v = values[size_t(column)];
    // Must yield the same text as displayRows: strings appear without quotes, other values as
    // their JSON text, such as true.
    return v.is_string() ? fromJsonText(v) : QString::fromStdString(v.dump());
}

} // namespace qv
