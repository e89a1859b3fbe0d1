#pragma once

#include "tables/import/input_source.h"
#include "tables/xlsx/sheet_cells.h"
#include "tables/xlsx/workbook.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

// An XLSX workbook, decoded on a worker thread into compact cells (WorkbookCells). Its rows come
// from the sheet the load settings name; every row of a sheet is as wide as the sheet, with none
// for an absent cell (rows that hold no cell in the file are rows of absent cells).
class XlsxSource : public InputSource {
public:
    explicit XlsxSource(std::unique_ptr<ByteStream> stream) : m_stream(std::move(stream)) { }

    InputSourceKind kind() const override { return InputSourceKind::xlsx; }
    QCoro::Task<void> load() override;
    void applyLoadConfig(const LoadConfig &config) override;
    QList<ColumnDefinition> inferColumns() const override;
    RunTable toTableRows(const PipelineInput &input, RuntimeRecord &record) override;
    // Gives the workbook's cells back once they are rows: the source is spent until reload().
    RunTable takeTableRows(const PipelineInput &input, RuntimeRecord &record) override;
    bool canReload() const override { return m_reopen != nullptr; }
    bool spent() const override { return m_spent; }
    QCoro::Task<void> reload(const LoadConfig &config) override;
    // Each cell rendered as a text column shows it: in its own number format, booleans as TRUE
    // and FALSE, absent cells as empty texts.
    RunTable displayRows() const override;
    QString displayCell(qsizetype row, qsizetype column) const override;
    qsizetype rowCount() const override;

    const QStringList &sheetNames() const { return m_sheetNames; }
    // The style table and the date system; its sheets are empty (the cells are those of cells()).
    const Workbook *workbook() const { return m_cells ? &m_cells->book : nullptr; }
    const WorkbookCells *cells() const { return m_cells.get(); }
    // The sheet the load settings chose, and the sheet column of each header.
    const SheetCells *sheet() const { return m_sheet; }
    const std::vector<qsizetype> &sheetColumns() const { return m_columns; }
    // The first sheet row of the data rows.
    qsizetype dataStart() const { return m_dataStart; }
    // A data cell, made from the compact cells; none for an absent cell.
    std::optional<Cell> cellAt(qsizetype row, qsizetype column) const;
    // The same as a pointer, null for an absent cell. The cell is kept, for as long as the source
    // keeps its workbook and load settings, so that the pointer stays valid: for reading a few cells.
    const Cell *cell(qsizetype row, qsizetype column) const;

    // Takes a workbook decoded elsewhere (what load does once the worker returns).
    void setWorkbook(std::shared_ptr<const WorkbookCells> cells);
    // Takes a workbook model (one made in memory, a test's).
    void setWorkbook(const std::shared_ptr<const Workbook> &workbook);

private:
    void forgetKeptCells();

    std::unique_ptr<ByteStream> m_stream;
    std::unique_ptr<ByteStream> m_reopen; // the content once more, when it can be read again
    bool m_spent = false;
    std::shared_ptr<const WorkbookCells> m_cells;
    QStringList m_sheetNames;
    const SheetCells *m_sheet = nullptr;
    qsizetype m_dataStart = 0;
    std::vector<qsizetype> m_columns; // sheet column of each header
    // The cells cell() gave, by sheet row and column.
    mutable std::mutex m_keptLock;
    mutable std::map<std::pair<qsizetype, qsizetype>, std::unique_ptr<const Cell>> m_kept;
};

// Decodes complete XLSX bytes on a worker thread and hands the workbook back to the caller's
// thread. Throws ImportError when the bytes are not a readable workbook.
QCoro::Task<std::shared_ptr<const Workbook>> decodeWorkbookInBackground(QByteArray bytes);
// The same, into an import's compact cells.
QCoro::Task<std::shared_ptr<const WorkbookCells>> decodeWorkbookCellsInBackground(QByteArray bytes);

} // namespace qv
