#include "runtime/run_session.h"

#include "platform/channel/detached_task.h"
#include "runtime/run_pipeline.h"
#include "runtime/run_state.h"
#include "services/app_session.h"
#include "tables/import/file_chooser.h"
#include "tables/memory/freed_memory.h"

#include <QDebug>
#include <QDir>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace qv {

namespace {

QString failureText(const std::exception &e)
{
    const QString text = QString::fromUtf8(e.what());
    return text.isEmpty() ? QStringLiteral("The run failed.") : text;
}

} // namespace

// Everything the run's task refers to: it lives until the run has ended, even when the session
// went while the run went on.
struct RunSession::Job {
    // Declared first, so it goes last: once the run's state is gone, so is the heap's hold on it.
    struct GiveBack {
        ~GiveBack() { giveFreedMemoryBackSoon(); }
    } giveBack;
    std::shared_ptr<RunState> state;
    CancelToken cancel;
    RunContext context;
    std::vector<StageProgress> progress;

    Job(QObject *view, std::shared_ptr<RunState> runState) : state(std::move(runState)), context(view, cancel) { }
};

RunSession::RunSession(Setup setup, QObject *view) : m_setup(std::move(setup))
{
    const int stages = int(m_setup.pipeline->stages.size());
    m_stageCount = m_setup.lastStageIndex ? std::clamp(*m_setup.lastStageIndex + 1, 0, stages) : stages;
    auto state = std::make_shared<RunState>(
        createRunState(*m_setup.pipeline, *m_setup.record, std::move(m_setup.rows), m_setup.session.get()));
    m_setup.rows = {};
    m_job = std::make_shared<Job>(view, state);
    m_job->progress.resize(std::size_t(stages));
    QPointer<RunSession> self(this);
    for (int i = 0; i < stages; ++i)
        m_job->progress[std::size_t(i)].listener = [self, i] {
            if (self)
                self->onProgressReported(i);
        };
    // A stage may report every row: the reports are gathered and shown a few times a second.
    m_progressTimer.setSingleShot(true);
    m_progressTimer.setInterval(kProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &RunSession::emitProgress);
}

RunSession::~RunSession()
{
    // Nobody can see a run whose session is gone: it stops at its next step.
    if (m_state == State::running)
        m_job->cancel.cancel();
    // The outputs go with the session; a run still stopping gives its state back as it ends.
    giveFreedMemoryBackSoon();
}

RunOutcome RunSession::outcome() const
{
    switch (m_state) {
    case State::notStarted: return RunOutcome::notStarted;
    case State::running: return RunOutcome::running;
    case State::cancelled: return RunOutcome::cancelled;
    case State::failed:
    case State::failedOutputs: return RunOutcome::failed;
    case State::completed:
    case State::outputs: return RunOutcome::completed;
    }
    return RunOutcome::notStarted;
}

double RunSession::progressOf(int stage) const
{
    if (stage < 0 || std::size_t(stage) >= m_job->progress.size())
        return 0;
    return m_job->progress[std::size_t(stage)].fraction;
}

std::shared_ptr<RunState> RunSession::runState() const
{
    return m_job->state;
}

void RunSession::setState(State state)
{
    m_state = state;
    emit changed();
}

void RunSession::onProgressReported(int stage)
{
    // Called as often as every row: no more than a comparison and a flag until the timer fires.
    if (stage != m_currentStage)
        return;
    m_progressStage = stage;
    if (!m_progressTimer.isActive())
        m_progressTimer.start();
}

void RunSession::emitProgress()
{
    if (m_progressStage == m_currentStage)
        emit progressed(m_progressStage, progressOf(m_progressStage));
}

bool RunSession::start()
{
    if (m_state != State::notStarted)
        return false;
    m_currentStage = 0;
    setState(State::running);
    // The task keeps its job alive; the session may go first.
    runDetached(runToEnd(m_job));
    return true;
}

QCoro::Task<void> RunSession::runToEnd(std::shared_ptr<Job> job)
{
    QPointer<RunSession> self(this);
    RunRequest request{job->context, *job->state, *m_setup.pipeline};
    request.progress = &job->progress;
    request.onStageDone = [self](int finished) {
        if (!self)
            return;
        self->m_currentStage = finished;
        emit self->changed();
        emit self->stageDone(finished);
    };
    request.onOutput = [self](const QString &name, const RunOutputPtr &output) {
        if (!self || self->m_setup.preview)
            return;
        for (auto &entry : self->m_outputs)
            if (entry.first == name) {
                entry.second = output;
                return;
            }
        self->m_outputs.append({name, output});
    };
    request.onEmptyOutput = [self](const ExportSpec &spec) {
        if (self && !self->m_setup.preview)
            self->m_emptyOutputs.append(emptyOutputText(spec));
    };
    request.temporaryDirectory = m_setup.temporaryDirectory;
    request.preview = m_setup.preview;
    request.stageCount = m_stageCount;
    try {
        auto task = runPipeline(std::move(request));
        co_await task;
    } catch (const RunCancelled &) {
        co_return;
    } catch (const std::exception &e) {
        qInfo().noquote() << "run failed:" << e.what();
        if (!self || job->cancel.isCancelled())
            co_return;
        self->m_failure = failureText(e);
        self->m_progressTimer.stop();
        self->setState(State::failed);
        emit self->ended(RunOutcome::failed);
        co_return;
    }
    if (!self || job->cancel.isCancelled())
        co_return;
    self->m_currentStage = self->m_stageCount + 1;
    self->m_progressTimer.stop();
    self->setState(State::completed);
    emit self->ended(RunOutcome::completed);
}

bool RunSession::cancel()
{
    if (m_state != State::notStarted && m_state != State::running)
        return false;
    m_state = State::cancelled;
    // Stops the run at its next step: nothing is sent once it is set.
    m_job->cancel.cancel();
    m_progressTimer.stop();
    emit ended(RunOutcome::cancelled);
    return true;
}

bool RunSession::showOutputs()
{
    if (m_state == State::completed)
        setState(State::outputs);
    else if (m_state == State::failed)
        setState(State::failedOutputs);
    else
        return false;
    return true;
}

QCoro::Task<std::optional<QString>> RunSession::prepareOutputs(QList<std::pair<QString, RunOutputPtr>> list)
{
    try {
        for (const auto &[name, output] : list) {
            auto task = prepareOutput(output);
            co_await task;
        }
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> RunSession::chooseFolder(QObject *context) const
{
    const std::shared_ptr<AppSession> session = m_setup.session;
    if (!session || !session->filePicker || !context)
        co_return std::nullopt;
    auto choose = session->filePicker->chooseDirectory(context);
    co_return co_await choose;
}

QCoro::Task<void> RunSession::clearStaging(TemporaryDirectoryLookup stagingDirectory, std::function<void()> onComplete)
{
    try {
        if (stagingDirectory) {
            auto task = stagingDirectory();
            const QString staging = co_await task;
            QDir directory(staging);
            if (directory.exists() && !directory.removeRecursively())
                qInfo().noquote() << "could not delete" << staging;
        }
    } catch (const std::exception &e) {
        qInfo().noquote() << "staging directory:" << e.what();
    }
    if (onComplete)
        onComplete();
}

} // namespace qv
