#pragma once

#include "core/table/table_row.h"
#include "core/model/pipeline.h"
#include "core/model/runtime_record.h"
#include "runtime/run_session.h"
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

class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qv {

class AppSession;
struct RunState;
struct Stage;

// One row of the run dialog's stage list: "i + 1", three blanks and the stage's name on the left,
// the state icon on the right (check-circle when done, empty circle otherwise), and below it a thin
// bar with the stage's progress, visible only while the stage runs. `currentStage` is the index of
// the stage being run (-1 before the run). The row carries the key "RUNNER-STAGE-" + i.
QWidget *buildRunStageRow(int index, const Stage &stage, int currentStage, double fraction, QWidget *parent = nullptr);

// The modal dialog in which a run happens: the stages with their progress, "Start", then the outputs
// with "View" and "Save", "Save all" and "Done". A stage test (`preview`) runs its stages only and
// closes on "Next". Open it with showRunDialog; a click outside never closes it. The run itself is
// its RunSession's: the dialog shows the session's state and passes the clicks on.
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

    Phase phase() const;
    int currentStage() const { return m_session->currentStage(); }
    RunOutcome outcome() const { return m_session->outcome(); }
    QString failure() const { return m_session->failure(); }
    const QList<std::pair<QString, RunOutputPtr>> &outputList() const { return m_session->outputs(); }
    std::shared_ptr<RunState> runState() const { return m_session->runState(); }
    int shownStageCount() const { return m_session->stageCount(); }
    const RunSession &session() const { return *m_session; }

    void startRun();
    void cancelRun();
    void onRunNext();
    void finishRun();
    QCoro::Task<void> saveAllOutputs();
    QCoro::Task<void> saveOutput(QString name, RunOutputPtr output);
    QCoro::Task<void> viewOutput(RunOutputPtr output);

private:
    void rebuild();
    void buildStageRows(QVBoxLayout *column);
    void buildOutputRows(QVBoxLayout *column);
    void buildButtons();
    void showProgress(int stage, double fraction);
    void onStageDone(int finished);
    void logEvent(const QString &name) const;
    void closeWith(const QVariant &value);

    Fields m_fields;
    std::unique_ptr<RunSession> m_session;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_content;
    // The bar of the stage being run, if it is shown.
    QPointer<QProgressBar> m_currentBar;
    QWidget *m_buttonRow = nullptr;
};

// Shows the dialog over `context` (a modal that a click outside keeps) and completes when it
// closes: "Cancel" when the user cancelled, "Failed" when a failed run was closed, else nothing.
QCoro::Task<QVariant> showRunDialog(QWidget *context, RunDialog *dialog);

} // namespace qv
