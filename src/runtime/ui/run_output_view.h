#pragma once

#include "core/formula/table_row.h"
#include "tables/export/run_output.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

namespace qv {

// "View" of a run output: reads its bytes back as an input of its kind and shows them in the
// result table. Needs no staged file.
QCoro::Task<void> showRunOutput(QWidget *context, bool asDialog, QString name, RunOutputPtr output);

// A stage test's result: the rows (moved in, never copied) under the header names, in the result
// table. Completes when it has closed.
QCoro::Task<void> showStageRows(QWidget *context, bool asDialog, std::vector<TableRow> rows, QStringList headers);

} // namespace qv
