#pragma once

#include "tables/import/input_source.h"
#include "tables/xlsx/workbook.h"

#include <memory>
#include <vector>

namespace qv {

// An XLSX workbook, decoded on a worker thread. Its rows come from the sheet the load settings
// name; every row of a sheet is as wide as the sheet, with none for an absent cell (rows that hold
// no cell in the file are rows of absent cells).
class XlsxSource : public InputSource {
public:
    explicit XlsxSource(std::unique_ptr<ByteStream> stream) : m_stream(std::move(stream)) { }

    InputSourceKind kind() const override { return InputSourceKind::xlsx; }
    QCoro::Task<void> load() override;
    void applyLoadConfig(const LoadConfig &config) override;
    QList<ColumnDefinition> inferColumns() const override;
    RunTable toTableRows(const PipelineInput &input, RuntimeRecord &record) override;
    // Each cell rendered as a text column shows it: in its own number format, booleans as TRUE
    // and FALSE, absent cells as empty texts.
    RunTable displayRows() const override;
    QString displayCell(qsizetype row, qsizetype column) const override;
    qsizetype rowCount() const override;

    const QStringList &sheetNames() const { return m_sheetNames; }
    const Workbook *workbook() const { return m_workbook.get(); }
    // A data cell; null for an absent cell.
    const Cell *cell(qsizetype row, qsizetype column) const;

    // Takes a workbook decoded elsewhere (what load does once the worker returns).
    void setWorkbook(std::shared_ptr<const Workbook> workbook);

private:
    std::unique_ptr<ByteStream> m_stream;
    std::shared_ptr<const Workbook> m_workbook;
    QStringList m_sheetNames;
    const Sheet *m_sheet = nullptr;
    qsizetype m_dataStart = 0;
    std::vector<qsizetype> m_columns; // sheet column of each header
};

// Decodes complete XLSX bytes on a worker thread and hands the workbook back to the caller's
// thread. Throws ImportError when the bytes are not a readable workbook.
QCoro::Task<std::shared_ptr<const Workbook>> decodeWorkbookInBackground(QByteArray bytes);

} // namespace qv
