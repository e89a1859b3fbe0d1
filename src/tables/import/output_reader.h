#pragma once

#include "core/formula/table_row.h"
#include "tables/import/byte_stream.h"
#include "tables/import/input_source.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace qv {

// What the output viewer shows: header names and rows of display texts.
struct ViewerTable {
    QStringList headers;
    RunTable rows;
};

// Asks the user for one of a workbook's sheets; the empty text when the choice was closed
// without one. Only called for workbooks with more than one sheet.
using SheetChoice = std::function<QCoro::Task<QString>(const QStringList &sheetNames)>;

// Reads an output's content ("csv", "xlsx" or "json") back as display texts: the header row names
// the columns and every cell shows as text. An unknown kind gives an empty table. Throws
// ImportError when the content cannot be loaded or no sheet was chosen.
QCoro::Task<ViewerTable> loadSourceForViewer(QString kind, std::unique_ptr<ByteStream> content,
                                             SheetChoice chooseSheet);

// The reading of a loaded source for the viewer; asks for the sheet of a workbook with several.
QCoro::Task<ViewerTable> readSourcePreview(InputSource &source, SheetChoice chooseSheet);

} // namespace qv
