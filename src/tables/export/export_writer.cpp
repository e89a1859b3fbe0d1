/*
 * Resolves the exported columns of a run table, computes names per row, and hands the export to
 * the text or workbook writer by format. A RowNamer keeps a reference to its Selection, which must
 * outlive it.
 */
#include "tables/export/export_writer.h"

#include "tables/export/export_error.h"
#include "tables/export/export_name_formula.h"
#include "tables/export/export_writer_internal.h"

namespace qv {

namespace export_writer_internal {

Selection::Selection(const ExportTable &table, const ExportSpec &spec, bool keepUnmapped)
{
    for (const ExportColumnConfig &config : spec.configs) {
        if (!config.exported)
            continue;
        const auto it = table.columns.constFind(config.columnId);
        if (it == table.columns.constEnd())
            throw ExportError(QStringLiteral("The exported column \"%1\" is not in the table.").arg(config.columnId));
        // These point into spec and table, so both must outlive the Selection.
        columns.push_back({&config, it->position, &it->column});
        ids << config.columnId;
        headers << it->column.name;
    }
    // Unmapped names go last: with two exported columns, headers[2] is the first unmapped one and
    // has no id.
    if (keepUnmapped)
        headers += table.unmappedHeaders;
}

QString RowNamer::name(const QString &nameOrFormula, bool isFormula, const TableRow &row)
{
    if (!isFormula)
        return nameOrFormula;
    // A sheet name asked for right after the file name of the same row reuses its cells.
    if (!m_sourceTable || m_sourceTable != row.table() || m_sourceRow != row.index()) {
        // The formula sees the exported columns only.
        std::vector<FormulaValue> cells;
        cells.reserve(m_selection.columns.size());
        // A negative position adds an empty cell, keeping cells aligned with ids.
        for (const SelectedColumn &c : m_selection.columns)
            cells.push_back(cellAt(row, c.position));
        m_row = TableRow(std::move(cells));
        m_sourceTable = row.table();
        m_sourceRow = row.index();
    }
    return evaluateNameFormula(nameOrFormula, m_row, m_selection.ids, m_variables);
}

} // namespace export_writer_internal

// The coroutine frame owns table and spec across suspensions; workbooks is a reference and must
// outlive the task.
QCoro::Task<void> writeExports(ExportTable table, bool keepUnmapped, ExportSpec spec, WorkbookMap &workbooks,
                               OutputCallback onOutput, TemporaryDirectoryLookup temporaryDirectory)
{
    using namespace export_writer_internal;
    if (spec.format == QLatin1String("csv") || spec.format == QLatin1String("json"))
        co_await writeTextExports(table, keepUnmapped, spec, workbooks, onOutput, temporaryDirectory);
    else if (spec.format == QLatin1String("xlsx"))
        writeWorkbookExports(table, keepUnmapped, spec, workbooks);
}

} // namespace qv
