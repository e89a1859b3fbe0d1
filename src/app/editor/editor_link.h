#pragma once

#include "core/model/pipeline.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>

namespace qv {

class AppSession;
class PipelineStore;

// Runs one editor's store writes strictly one after another, in the order they were asked for,
// so that a later write (a reorder, an add below) never overtakes an earlier one.
class WriteChain {
public:
    struct Turn;
    // Completes when every earlier turn has ended; the returned turn ends when it goes.
    QCoro::Task<std::shared_ptr<Turn>> nextTurn();
    bool busy() const { return m_busy; }

private:
    void release();
    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

// What every tab and sub-screen of one editor holds: the live pipeline (shared, so a list reload
// never frees a pipeline that an open dialog still edits), the session and the editor's writes.
struct EditorLink {
    std::shared_ptr<Pipeline> pipeline;
    std::shared_ptr<AppSession> session;
    // The store the pipeline was listed from; null: the session's current store.
    std::shared_ptr<PipelineStore> origin;
    std::shared_ptr<WriteChain> writes = std::make_shared<WriteChain>();
    bool asDialog = false;
    // The editor: failures of writes whose screen has gone are shown over it.
    QPointer<QWidget> owner;

    // Writes the pipeline as it is now with updatePipeline of its store (origin, else the session's
    // current one), after every earlier write of this editor. A failure shows the error dialog with
    // its text over `context`. Answers whether the store took it.
    QCoro::Task<bool> store(QWidget *context) const;
    // The confirmed change: the progress overlay, the change in memory, the write, the overlay
    // closed (also when the write fails). A change the store did not take is undone in memory, so
    // that the screens rebuilt from it show what is stored.
    QCoro::Task<bool> confirmedChange(QWidget *context, std::function<void(Pipeline &)> change) const;
    // A change made on the spot, without the overlay (a reorder, columns read from a file): the
    // change in memory, `show` to put it on screen, the write. A change the store did not take is
    // undone in memory and shown again, so that the screens show what is stored.
    QCoro::Task<bool> changeInPlace(QWidget *context, std::function<void(Pipeline &)> change,
                                    std::function<void()> show) const;
};

} // namespace qv
