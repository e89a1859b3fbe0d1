#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace qv::test {

// Spins the event loop until `done` holds or `timeoutMs` passes; returns whether `done` held.
// `pauseMs` rests between two askings where `done` costs (a question to another process).
// For tests only: product code never runs a nested loop.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000, int pauseMs = 0)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (pauseMs > 0)
            QThread::msleep(pauseMs);
    }
    return true;
}

} // namespace qv::test
