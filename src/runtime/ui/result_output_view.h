#pragma once

#include "tables/export/run_output.h"
#include "tables/import/input_source.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace qv {

// Reads an output's content ("csv", "xlsx" or "json") back for the result view behind the
// progress overlay: the bytes are made (an XLSX output's workbook encoded), parsed and decoded on
// worker threads, and a workbook of several sheets asks for one over `context`. Outputs are read
// without the column cap of input files. Throws ImportError when the content cannot be read; gives
// null for a kind that names no source and when the sheet choice was closed without a choice.
// `openBytes` runs on a worker thread: it may only read what nothing changes meanwhile.
QCoro::Task<std::shared_ptr<InputSource>> loadResultSource(QWidget *context, bool asDialog, QString kind,
                                                           std::function<QByteArray()> openBytes);

// "View" of an output: loads it as above and shows its rows in the result view until "Done". A
// failure to read it shows the error dialog and opens no view.
QCoro::Task<void> viewRunOutput(QWidget *context, bool asDialog, RunOutputPtr output);

} // namespace qv
