#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace qv::test {

// Spins the event loop until `done` holds or `timeoutMs` passes; returns whether `done` held.
// For tests only: product code never runs a nested loop.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace qv::test
