#pragma once

#include "platform/channel/binary_messenger.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace qv {

// The App's start-up, run once with the host's messenger and the root view to fill. For now it
// clears the run staging folder ("data" under the temporary directory) and shows an empty page.
QCoro::Task<void> appMain(BinaryMessenger &messenger, QWidget *rootView);

} // namespace qv
