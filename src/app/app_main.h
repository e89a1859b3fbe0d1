#pragma once

#include "platform/channel/binary_messenger.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

namespace qv {

// The share code a start location names: its path has at least two segments, the first "share"
// and the second longer than two characters, which is the code ("/share/abcde/x" gives "abcde").
// Any other location starts the normal mode (none).
std::optional<QString> shareCodeOf(const QString &startLocation);

// The share code of the location the host was started with: "share/<code>", "/share/<code>", or a
// link on `shareUrl` (same scheme, host and port, its path followed by "/share/<code>"), each read
// with shareCodeOf(). A link on any other host, or anything else, starts the normal mode (none).
std::optional<QString> startShareCode(const QString &startLocation, const QString &shareUrl);

// The App's start-up, run once with the host's messenger, the root view to fill and the location
// the program was started with ("/" when the host was given none; see startShareCode()). It builds
// the long-lived services in their fixed order, clears the staging folders that ended copies of the
// program left in the temporary directory (never one a running copy holds) and shows the root
// view. A step that cannot be done shows why in the window instead.
QCoro::Task<void> appMain(BinaryMessenger &messenger, QWidget *rootView, QString startLocation = QStringLiteral("/"));

} // namespace qv
