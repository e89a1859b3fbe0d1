#pragma once

#include "core/model/column_definition.h"
#include "tables/import/input_source.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

namespace qv {

// Shows the load dialog on a loaded source and, unless it was cancelled, infers the columns from
// the chosen sheet, rows and columns and awaits `onColumns` with them. A workbook without sheets,
// or load settings the source cannot apply, show the error dialog and change nothing.
QCoro::Task<void> loadColumnsFromFile(QWidget *context, bool asDialog, std::shared_ptr<InputSource> source,
                                      std::function<QCoro::Task<void>(QWidget *, QList<ColumnDefinition>)> onColumns);

} // namespace qv
