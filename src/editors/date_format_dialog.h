#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

namespace qv {

// The date format picker: `onLocale` receives a chosen locale, `onFormat` a chosen template
// ("General" for the general format). Completes when the picker has closed.
QCoro::Task<void> showDateFormatDialog(QWidget *context, QString dateTemplate, QString locale,
                                       std::function<void(const QString &)> onLocale,
                                       std::function<void(const QString &)> onFormat, bool asDialog);

} // namespace qv
