#pragma once

// Private to the export writer: what its text exports (export_writer_text.cpp) and workbook
// exports (export_writer_workbook.cpp) share; export_writer.cpp chooses between them.

#include "tables/export/export_writer.h"

#include <QStringList>
#include <QThreadPool>

#include <vector>

namespace qv::export_writer_internal {

struct SelectedColumn {
    const ExportColumnConfig *config = nullptr;
    qsizetype position = 0;
    const ColumnDefinition *column = nullptr;
};

// The exported columns of the export, in configuration order, as they sit in the table.
struct Selection {
    std::vector<SelectedColumn> columns;
    QStringList ids;
    QStringList headers; // exported column names, then the unmapped headers when they are kept

    // Throws ExportError when an exported column is not in the table.
    Selection(const ExportTable &table, const ExportSpec &spec, bool keepUnmapped);
};

// What a row without a value at a position reads.
inline const FormulaValue kNoCell{};

inline FormulaValue cellAt(const TableRow &row, qsizetype position)
{
    return position >= 0 ? row.cell(std::size_t(position)) : kNoCell;
}

// Computes the per-row file and sheet names, sharing one row of the exported cells between them.
class RowNamer {
public:
    RowNamer(const Selection &selection, const FormulaVariables &variables)
        : m_selection(selection), m_variables(variables)
    { }

    QString name(const QString &nameOrFormula, bool isFormula, const TableRow &row);

private:
    const Selection &m_selection;
    const FormulaVariables &m_variables;
    TableRow m_row;
    const RunTable *m_sourceTable = nullptr;
    std::size_t m_sourceRow = 0;
};

// Rows per job below which splitting a file or a sheet's cells costs more than it saves.
constexpr qsizetype kRowsPerJob = 16384;

// The pool the runs of large CSV and JSON files are encoded on: one of their own, since the
// window's painting hands the rows of a large fill to the global pool and waits for them.
QThreadPool &textEncodingPool();

// CSV and JSON: see writeExports.
QCoro::Task<void> writeTextExports(const ExportTable &table, bool keepUnmapped, const ExportSpec &spec,
                                   WorkbookMap &workbooks, const OutputCallback &onOutput,
                                   const TemporaryDirectoryLookup &temporaryDirectory);

// XLSX: see writeExports.
void writeWorkbookExports(const ExportTable &table, bool keepUnmapped, const ExportSpec &spec, WorkbookMap &workbooks);

} // namespace qv::export_writer_internal
