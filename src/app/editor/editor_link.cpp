#include "app/editor/editor_link.h"

#include "platform/channel/detached_task.h"
#include "platform/channel/platform_exception.h"
#include "services/app_session.h"
#include "services/pipeline_store.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/navigation/progress_dialog.h"

#include <QPointer>
#include <QTimer>

namespace qv {

struct WriteChain::Turn {
    WriteChain *raw = nullptr; // kept alive by the writer that holds the turn
    ~Turn()
    {
        if (raw)
            raw->release();
    }
};

namespace {

struct TurnAwaiter {
    std::deque<std::coroutine_handle<>> *queue;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { queue->push_back(h); }
    void await_resume() const noexcept { }
};

} // namespace

QCoro::Task<std::shared_ptr<WriteChain::Turn>> WriteChain::nextTurn()
{
    if (m_busy)
        co_await TurnAwaiter{&m_waiting};
    m_busy = true;
    auto turn = std::make_shared<Turn>();
    turn->raw = this;
    co_return turn;
}

void WriteChain::release()
{
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    // The next writer stays busy-marked and resumes from the event loop, never inside the
    // finishing write.
    const std::coroutine_handle<> next = m_waiting.front();
    m_waiting.pop_front();
    QTimer::singleShot(0, [next] { next.resume(); });
}

QCoro::Task<bool> EditorLink::store(QWidget *context) const
{
    QPointer<QWidget> guard(context);
    const QPointer<QWidget> fallback = owner;
    // The pipeline as it is now: later changes go with later writes.
    const Pipeline snapshot = *pipeline;
    const std::shared_ptr<WriteChain> chain = writes;
    const std::shared_ptr<AppSession> s = session;
    const std::shared_ptr<PipelineStore> listedFrom = origin;
    const std::shared_ptr<WriteChain::Turn> turn = co_await chain->nextTurn();
    Q_UNUSED(turn);
    QString failure;
    bool stored = false;
    try {
        const std::shared_ptr<PipelineStore> target = listedFrom ? listedFrom : s ? s->store : nullptr;
        if (!target)
            throw StoreError(QStringLiteral("There is no pipeline store."));
        // A screen the change itself took off the screen (a reorder rebuilds the stage list)
        // leaves the store's dialogs to the editor.
        QWidget *caller = guard && Navigator::isMounted(guard) ? guard.data() : fallback.data();
        stored = co_await target->updatePipeline(caller, snapshot);
    } catch (const StoreError &e) {
        // An empty message: the store has shown why already.
        failure = e.message();
    } catch (const PlatformException &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // A screen that has gone meanwhile leaves the failure to the editor too.
    QWidget *shownOver = guard && Navigator::isMounted(guard) ? guard.data() : fallback.data();
    if (!failure.isEmpty() && shownOver)
        runDetached(showErrorDialog(shownOver, failure));
    co_return stored;
}

QCoro::Task<bool> EditorLink::confirmedChange(QWidget *context, std::function<void(Pipeline &)> change) const
{
    const EditorLink self = *this;
    ProgressHandle overlay = showProgressDialog(context);
    const Pipeline before = *self.pipeline;
    change(*self.pipeline);
    const bool stored = co_await self.store(context);
    overlay.close();
    if (!stored)
        *self.pipeline = before;
    co_return stored;
}

QCoro::Task<bool> EditorLink::changeInPlace(QWidget *context, std::function<void(Pipeline &)> change,
                                            std::function<void()> show) const
{
    const EditorLink self = *this;
    const Pipeline before = *self.pipeline;
    change(*self.pipeline);
    if (show)
        show();
    const bool stored = co_await self.store(context);
    if (!stored) {
        *self.pipeline = before;
        if (show)
            show();
    }
    co_return stored;
}

} // namespace qv
