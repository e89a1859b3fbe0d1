/*
 * Turns the Qt event loop in short slices, sending deferred deletions after each, until the time
 * or the condition ends it.
 */
#include "gallery_events.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace qv::dev {

void pumpEvents(int ms, const std::function<bool()> &until)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !(until && until())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace qv::dev
