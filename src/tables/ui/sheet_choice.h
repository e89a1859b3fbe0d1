#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace qv {

// The content of the sheet choice: one button per sheet name, in workbook order, each labelled
// with its name (object name "sheet_" + its position). A tap calls `onChosen` with the name.
QWidget *showSheetChoice(const QStringList &sheetNames, std::function<void(const QString &)> onChosen);

// Asks for one of the sheets over `context` (a dialog in the wide layout, else a bottom sheet; no
// buttons, at most 200 high): the tapped name, or "" when the choice was closed without a tap.
QCoro::Task<QString> chooseSheet(QWidget *context, bool asDialog, QStringList sheetNames);

} // namespace qv
