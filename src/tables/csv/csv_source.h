#pragma once

#include "tables/csv/csv_table.h"
#include "tables/import/input_source.h"

#include <optional>

namespace qv {

// A CSV file: UTF-8, fields separated by ",", double-quoted where needed. Its cells are texts, or
// none for an empty unquoted field. The data rows are a window on the parsed file (rows and
// columns skipped by the load settings), so applying settings again copies nothing.
class CsvSource : public InputSource {
public:
    // More header names than this fail the load settings with "too many columns"; the header
    // names are then the first kMaxColumns + 1.
    static constexpr qsizetype kMaxColumns = 100;
    // The column cap of applyLoadConfig: kMaxColumns for a file the user loads; the program's own
    // outputs, wider than that, are read with a cap of their width.
    void setColumnCap(qsizetype cap) { m_columnCap = cap; }

    explicit CsvSource(std::unique_ptr<ByteStream> stream) : m_stream(std::move(stream)) { }

    InputSourceKind kind() const override { return InputSourceKind::csv; }
    QCoro::Task<void> load() override;
    void applyLoadConfig(const LoadConfig &config) override;
    QList<ColumnDefinition> inferColumns() const override;
    RunTable toTableRows(const PipelineInput &input, RuntimeRecord &record) override;
    // Gives the file's text back range by range as the ranges convert.
    RunTable takeTableRows(const PipelineInput &input, RuntimeRecord &record) override;
    RunTable takeTestedRows(const PipelineInput &input, RuntimeRecord &record, const RowTest &test) override;
    bool canReload() const override { return m_reopen != nullptr; }
    bool spent() const override { return m_spent; }
    QCoro::Task<void> reload(const LoadConfig &config) override;
    RunTable displayRows() const override;
    QString displayCell(qsizetype row, qsizetype column) const override;
    qsizetype rowCount() const override { return m_applied ? m_raw.rowCount() - m_dataStart : 0; }

    // Number of values of a data row (it keeps its line's length less the skipped columns).
    qsizetype rowLength(qsizetype row) const;
    // A data cell's UTF-8 text: none for an empty unquoted field and for a position past the row's end.
    std::optional<QUtf8StringView> value(qsizetype row, qsizetype column) const
    {
        return m_raw.field(m_dataStart + row, column + m_skipColumns);
    }
    // A data row's fields, the skipped columns included (skippedColumns() of them come first).
    void rowFields(qsizetype row, std::vector<CsvTable::Field> &out) const { m_raw.fields(m_dataStart + row, out); }
    qsizetype skippedColumns() const { return m_skipColumns; }
    // The file's bytes of data rows [begin, end).
    std::size_t rowBytes(qsizetype begin, qsizetype end) const
    {
        return m_raw.rowBytes(m_dataStart + begin, m_dataStart + end);
    }
    // Gives the memory of data rows [begin, end) back (see CsvTable::releaseRows).
    void releaseRows(qsizetype begin, qsizetype end) { m_raw.releaseRows(m_dataStart + begin, m_dataStart + end); }
    // The file as parsed, before any load setting.
    const CsvTable &rawRows() const { return m_raw; }

    // Parses bytes directly (what load does once the stream is read).
    void loadBytes(QByteArrayView bytes);

private:
    RunTable takeRows(const PipelineInput &input, RuntimeRecord &record, const RowTest *test);
    std::unique_ptr<ByteStream> m_stream;
    std::unique_ptr<ByteStream> m_reopen; // the content once more, when it can be read again
    bool m_spent = false;
    CsvTable m_raw;
    qsizetype m_dataStart = 0;
    qsizetype m_skipColumns = 0;
    qsizetype m_columnCap = kMaxColumns;
    bool m_applied = false;
};

} // namespace qv
