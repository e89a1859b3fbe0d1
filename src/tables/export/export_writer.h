#pragma once

#include "core/model/export_spec.h"
#include "tables/export/export_table.h"
#include "tables/export/export_workbook_map.h"
#include "tables/export/run_output.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace qv {

// Receives each CSV or JSON output of an export once, under its file name with extension.
using OutputCallback = std::function<void(const QString &outputName, const RunOutputPtr &output)>;
// The platform's temporary directory; fails with the platform's message when there is none.
using TemporaryDirectoryLookup = std::function<QCoro::Task<QString>()>;

// Writes one export of a run table. CSV and JSON: one output per file name (fixed or computed per
// row), in the order the names first occur, each with its header row; the content is held in memory
// and staged under the temporary directory's "data" folder only when `prepare` runs. XLSX: the rows
// go into the run's workbooks (one per file name, one sheet per sheet name) and nothing is reported;
// the run engine makes the outputs after its last export. With `keepUnmapped` the unmapped file
// columns follow the exported ones. Throws ExportError: an exported column missing from the table
// (before anything is written), a number or date code that cannot render, a value JSON cannot hold,
// a sheet past the spreadsheet limits (more rows than the map's sheetRowLimit, which marks that
// workbook failed).
QCoro::Task<void> writeExports(ExportTable table, bool keepUnmapped, ExportSpec spec, WorkbookMap &workbooks,
                               OutputCallback onOutput, TemporaryDirectoryLookup temporaryDirectory);

} // namespace qv
