#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace qv {

// Every language tag of the LCID table, sorted by character code.
const QStringList &localeTags();
// The tags whose lower case contains the search text's lower case (all for an empty search).
QStringList filterLocaleTags(const QString &search);

// The searchable list of language tags; a tap reports the tag and closes. Completes when closed.
QCoro::Task<void> showLocaleChooser(QWidget *context, bool asDialog, std::function<void(const QString &)> onChosen);

} // namespace qv
