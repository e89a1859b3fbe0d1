#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace qv {

// Thrown out of a run that was cancelled; the caller shows nothing for it.
class RunCancelled : public std::runtime_error {
public:
    RunCancelled() : std::runtime_error("cancelled") { }
};

// Shared between a run and whoever may cancel it (the run dialog's Cancel). Copies share the flag.
class CancelToken {
public:
    CancelToken();
    void cancel() const;
    bool isCancelled() const;

private:
    std::shared_ptr<std::atomic_bool> m_flag;
};

// What every stage engine gets besides the run state: the view that started the run (a widget; dialogs a
// source may open are parented there; may be null in headless runs), the cancel flag, and the time
// slice. The whole run is one coroutine on the UI thread; long loops call `sliceOver()` every few
// hundred rows and, when it says so, `co_await yieldNow()`, which hands the event loop a turn (input,
// painting, progress) and throws RunCancelled once the run was cancelled.
class RunContext {
public:
    explicit RunContext(QObject *view = nullptr, CancelToken cancel = {}, int sliceMilliseconds = 8);

    QObject *view() const { return m_view.data(); }
    const CancelToken &cancelToken() const { return m_cancel; }
    bool isCancelled() const { return m_cancel.isCancelled(); }

    // Throws RunCancelled when the run was cancelled; call before anything leaves the machine.
    void throwIfCancelled() const;

    // True once the current slice has used up its milliseconds (or the run was cancelled).
    bool sliceOver() const;

    // Lets the event loop run once, starts a new slice, then throws RunCancelled when cancelled.
    QCoro::Task<void> yieldNow();

    // yieldNow() when the slice is over, else nothing (a cheap check).
    QCoro::Task<void> checkpoint();

private:
    QPointer<QObject> m_view;
    CancelToken m_cancel;
    int m_sliceMs;
    QElapsedTimer m_slice;
};

} // namespace qv
