#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace qv {

// The body of a chooser dialog: one entry per label (object name `entryName`) in a list (object
// name `listName`) that scrolls past `maxHeight`. A click on an entry runs `chosen` with its index,
// then closes the topmost route of `context`.
QWidget *makeChoiceList(QWidget *context, const QStringList &labels, const QString &listName, const QString &entryName,
                        std::function<void(int index)> chosen, int maxHeight);

} // namespace qv
