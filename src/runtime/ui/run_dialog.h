#pragma once

#include "core/table/table_row.h"
#include "core/model/pipeline.h"
#include "core/model/runtime_record.h"
#include "tables/export/run_output.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qv {

class AppSession;
class CancelToken;
struct RunState;
struct Stage;

// How a run dialog's run ended, as far as it got.
enum class RunOutcome { notStarted, running, completed, failed, cancelled };

// One row of the run dialog's stage list: "i + 1", three blanks and the stage's name on the left,
// the state icon on the right (check-circle when done, empty circle otherwise), and below it a thin
// bar with the stage's progress, visible only while the stage runs. `currentStage` is the index of
// the stage being run (-1 before the run). The row carries the key "RUNNER-STAGE-" + i.
QWidget *buildRunStageRow(int index, const Stage &stage, int currentStage, double fraction, QWidget *parent = nullptr);

// The modal dialog in which a run happens: the stages with their progress, "Start", then the outputs
// with "View" and "Save", "Save all" and "Done". A stage test (`preview`) runs its stages only and
// closes on "Next". Open it with showRunDialog; a click outside never closes it.
class RunDialog : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        std::shared_ptr<Pipeline> pipeline;
        std::shared_ptr<RuntimeRecord> record;
        RunTable rows; // moved into the run state
        std::shared_ptr<AppSession> session;
        bool asDialog = false;
        std::optional<int> lastStageIndex; // absent: all stages
        bool preview = false;
        // Given the run state as soon as the dialog exists.
        std::function<void(std::shared_ptr<RunState>)> onRunState;
        // Told how the run ended: completed, failed or cancelled.
        std::function<void(RunOutcome)> onOutcome;
    };

    enum Phase { notStarted = -1, running = 0, complete = 1, outputs = 2 };

    explicit RunDialog(Fields fields, QWidget *parent = nullptr);
    ~RunDialog() override;

    Phase phase() const { return m_phase; }
    int currentStage() const { return m_currentStage; }
    RunOutcome outcome() const { return m_outcome; }
    QString failure() const { return m_failure; }
    const QList<std::pair<QString, RunOutputPtr>> &outputList() const { return m_outputs; }
    std::shared_ptr<RunState> runState() const;
    int shownStageCount() const { return m_shownStages; }

    void startRun();
    void cancelRun();
    void onRunNext();
    void finishRun();
    QCoro::Task<void> saveAllOutputs();
    QCoro::Task<void> saveOutput(QString name, RunOutputPtr output);
    QCoro::Task<void> viewOutput(RunOutputPtr output);

private:
    struct Job;

    void rebuild();
    void buildStageRows(QVBoxLayout *column);
    void buildOutputRows(QVBoxLayout *column);
    void buildButtons();
    void showProgress(int stage);
    void onStageDone(int finished);
    void onOutput(const QString &name, const RunOutputPtr &output);
    void onEmptyOutput(const ExportSpec &spec);
    void logEvent(const QString &name) const;
    QCoro::Task<void> runToEnd(std::shared_ptr<Job> job);
    void closeWith(const QVariant &value);
    void setOutcome(RunOutcome outcome);

    Fields m_fields;
    std::shared_ptr<Job> m_job;
    int m_shownStages = 0;
    int m_currentStage = -1;
    Phase m_phase = notStarted;
    RunOutcome m_outcome = RunOutcome::notStarted;
    QString m_failure;
    QList<std::pair<QString, RunOutputPtr>> m_outputs;
    // What is said of the outputs whose table had no rows, below the outputs.
    QStringList m_emptyOutputs;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_content;
    QWidget *m_buttonRow = nullptr;
};

// Shows the dialog over `context` (a modal that a click outside keeps) and completes when it
// closes: "Cancel" when the user cancelled, "Failed" when a failed run was closed, else nothing.
QCoro::Task<QVariant> showRunDialog(QWidget *context, RunDialog *dialog);

} // namespace qv
