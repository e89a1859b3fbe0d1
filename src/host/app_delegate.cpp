/*
 * Copies the delegate's answer into Qt once, when attach runs.
 */
#include "host/app_delegate.h"

namespace qv {

void AppDelegate::attach(QApplication &application) const
{
    application.setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}

} // namespace qv
