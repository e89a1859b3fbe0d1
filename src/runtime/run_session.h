#pragma once

#include "core/model/pipeline.h"
#include "core/model/runtime_record.h"
#include "core/table/run_table.h"
#include "runtime/run_context.h"
#include "runtime/stage_progress.h"
#include "tables/export/export_writer.h"
#include "tables/export/run_output.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

class AppSession;
struct RunState;

// How a run ended, as far as it got.
enum class RunOutcome { notStarted, running, completed, failed, cancelled };

// One run of a pipeline from "Start" to its saved outputs, without any widget: the run state and its
// task, the stage being run and its progress, the outputs, the staging of their files and the
// folder they are saved into. Its one state says where the run is; whoever shows it follows
// `changed`. The run's task keeps what it refers to alive, so a session that goes mid-run cancels
// the run, which then ends at its next step.
class RunSession : public QObject {
    Q_OBJECT
public:
    enum class State {
        notStarted,
        running,
        cancelled,
        failed,
        completed,
        outputs,       // the outputs of a completed run are shown
        failedOutputs, // the outputs made before a failure are shown
    };

    struct Setup {
        std::shared_ptr<Pipeline> pipeline;
        std::shared_ptr<RuntimeRecord> record;
        RunTable rows; // moved into the run state
        std::shared_ptr<AppSession> session;
        std::optional<int> lastStageIndex; // absent: all stages
        bool preview = false;
        TemporaryDirectoryLookup temporaryDirectory;
        // The folder the outputs are staged in, removed when the session is finished.
        TemporaryDirectoryLookup stagingDirectory;
    };

    // `view` is the run's view (sources open their dialogs over it).
    RunSession(Setup setup, QObject *view);
    ~RunSession() override;

    State state() const { return m_state; }
    RunOutcome outcome() const;
    bool preview() const { return m_setup.preview; }
    const Pipeline &pipeline() const { return *m_setup.pipeline; }
    // The stages run and shown: the first `stageCount()` of the pipeline.
    int stageCount() const { return m_stageCount; }
    // The index of the stage being run: -1 before the run, stageCount() + 1 once it completed.
    int currentStage() const { return m_currentStage; }
    double progressOf(int stage) const;
    QString failure() const { return m_failure; }
    const QList<std::pair<QString, RunOutputPtr>> &outputs() const { return m_outputs; }
    // What is said of the outputs whose table had no rows.
    const QStringList &emptyOutputs() const { return m_emptyOutputs; }
    std::shared_ptr<RunState> runState() const;

    // Starts the run once; false when it was started before.
    bool start();
    // Stops a run that has not ended; false when there is none. Nothing is sent once it returns.
    bool cancel();
    // Goes from a completed run, or a failed one, to its outputs; false when there is no such run.
    bool showOutputs();

    // Stages every output of `list` in order. The failure's text, if one failed.
    static QCoro::Task<std::optional<QString>> prepareOutputs(QList<std::pair<QString, RunOutputPtr>> list);
    // The folder chosen for saving over `context` through the user's session, or nothing.
    QCoro::Task<std::optional<QString>> chooseFolder(QObject *context) const;
    // Removes the staged files, then calls `onComplete` (the record's); independent of the session,
    // which may be gone by then.
    static QCoro::Task<void> clearStaging(TemporaryDirectoryLookup stagingDirectory, std::function<void()> onComplete);

    // How often at most `progressed` is emitted: about 30 times a second.
    static constexpr int kProgressIntervalMs = 33;

signals:
    // The state or the current stage changed.
    void changed();
    // A stage finished; `finished` stages are done.
    void stageDone(int finished);
    // The current stage's share of work done, at most every kProgressIntervalMs.
    void progressed(int stage, double fraction);
    // The run ended: completed, failed or cancelled.
    void ended(RunOutcome outcome);

private:
    struct Job;

    QCoro::Task<void> runToEnd(std::shared_ptr<Job> job);
    void setState(State state);
    void onProgressReported(int stage);
    void emitProgress();

    Setup m_setup;
    std::shared_ptr<Job> m_job;
    State m_state = State::notStarted;
    int m_stageCount = 0;
    int m_currentStage = -1;
    QString m_failure;
    QList<std::pair<QString, RunOutputPtr>> m_outputs;
    QStringList m_emptyOutputs;
    QTimer m_progressTimer;
    int m_progressStage = -1;
};

} // namespace qv
