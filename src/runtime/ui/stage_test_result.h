#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace qv {

class ResultTableView;

// Shows the view in a modal closed with "Done" (a dialog 650 wide in the wide layout, else a full
// height sheet) and releases its rows once it has closed. Takes ownership of the view.
QCoro::Task<void> showStageTestResult(ResultTableView *view, QWidget *context);

} // namespace qv
