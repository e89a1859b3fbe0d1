/*
 * Shows a pipeline run first as a list of stages and then as a list of outputs, and turns clicks
 * into calls on the RunSession that does the work. The session answers with signals: changed
 * rebuilds the rows and buttons from its state, progressed moves the current bar alone, and
 * stageDone scrolls the list. Saving runs in detached coroutines that stage the files, ask for a
 * folder and then save into it. The dialog can go away during a co_await, so the saving coroutines
 * hold it through a QPointer and check that before they use it again.
 */
#include "runtime/ui/run_dialog.h"

#include "platform/channel/detached_task.h"
#include "runtime/run_context.h"
#include "runtime/run_pipeline.h"
#include "runtime/run_state.h"
#include "runtime/stage_progress.h"
#include "runtime/ui/result_output_view.h"
#include "runtime/ui/run_platform.h"
#include "services/analytics_logger.h"
#include "services/app_session.h"
#include "tables/import/file_chooser.h"
#include "tables/ui/folder_save.h"
#include "ui/common/global_string_key.h"
#include "ui/common/kit/button_variants.h"
#include "ui/common/kit/elided_label.h"
#include "ui/common/navigation/dialog_card.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/default_action.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/navigation/progress_dialog.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace qv {

namespace {

constexpr QRgb kDoneColor = 0xFF4CAF50;
constexpr QRgb kWaitingColor = 0xFF9E9E9E;
// On the light theme's card those two read at little more than 2:1; their darker shades keep the
// rows' text at 4.5:1 or more.
constexpr QRgb kDoneColorOnLight = 0xFF1B5E20;
constexpr QRgb kWaitingColorOnLight = 0xFF616161;
constexpr char16_t kDoneIcon = 0xE86C;    // check-circle
constexpr char16_t kNotDoneIcon = 0xE836; // empty circle
constexpr int kBoxWidth = 450;
constexpr int kBoxMinHeight = 300;
constexpr int kBoxMaxHeight = 450;
// QProgressBar counts in whole numbers, so a fraction from 0 to 1 is spread over this many steps:
// 0.375 becomes 375.
constexpr int kProgressSteps = 1000;

// The index counts from 0, while the row's text counts from 1. buildRunStageRow sets this string
// as the row's object name and onStageDone finds the row by it, so both must build it here.
QString stageKey(int index)
{
    return QStringLiteral("RUNNER-STAGE-") + QString::number(index);
}

// With currentStage 2, rows 0 and 1 get the done colour, row 2 the normal text colour and later
// rows the waiting colour. Before the run currentStage is -1, so every row is waiting.
QColor rowColour(int index, int currentStage, const ColorScheme &scheme)
{
    if (index < currentStage)
        return QColor::fromRgba(scheme.isDark() ? kDoneColor : kDoneColorOnLight);
    if (index == currentStage)
        return scheme.onSurface;
    return QColor::fromRgba(scheme.isDark() ? kWaitingColor : kWaitingColorOnLight);
}

// The number, the text and the state icon of one row of the stage list.
QWidget *buildStateLine(int index, const QString &text, int currentStage, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    // Captures copies, since the function may be kept after this call returns. The colour is
    // worked out from the scheme passed in, not from one read while the row is built.
    const auto colour = [index, currentStage](const ColorScheme &c) {
        return QStringLiteral("color: %1;").arg(rowColour(index, currentStage, c).name(QColor::HexArgb));
    };
    // A long stage name is cut, so the state icon stays in the row.
    auto *label = new ElidedLabel(QString::number(index + 1) + QStringLiteral("   ") + text, line);
    label->setObjectName(QStringLiteral("stageText"));
    setSchemeStyleSheet(label, colour);
    auto *icon = new QLabel(icons::glyph(index < currentStage ? kDoneIcon : kNotDoneIcon), line);
    icon->setObjectName(QStringLiteral("stageIcon"));
    icon->setFont(iconFont(24));
    setSchemeStyleSheet(icon, colour);
    // The icon is a private use code point that a screen reader cannot put into words, so the
    // state is named here. The stage being run still counts as "not done".
    icon->setAccessibleName(index < currentStage ? QStringLiteral("done") : QStringLiteral("not done"));
    row->addWidget(label, 1);
    row->addWidget(icon);
    return line;
}

// A bar that is not current is painted transparent instead of hidden. It keeps its 4 pixels in the
// layout, so the rows do not shift when the next stage becomes the current one.
QString barStyle(int index, int currentStage, const ColorScheme &scheme)
{
    if (index != currentStage)
        return QStringLiteral("QProgressBar { background: transparent; border: none; }"
                              "QProgressBar::chunk { background: transparent; }");
    return QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                          "QProgressBar::chunk { background: %2; border-radius: 2px; }")
        .arg(scheme.surfaceContainerHighest.name(), scheme.primary.name());
}

} // namespace

// The row is fixed to the index and currentStage it was built with. Moving on to another stage
// needs new rows, which rebuild() makes; within a stage only the bar's value changes.
QWidget *buildRunStageRow(int index, const Stage &stage, int currentStage, double fraction, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(stageKey(index));
    GlobalStringKey(stageKey(index)).attach(row);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    column->addWidget(buildStateLine(index, stage.name, currentStage, row));
    auto *bar = new QProgressBar(row);
    bar->setObjectName(QStringLiteral("stageProgress"));
    bar->setRange(0, kProgressSteps);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    bar->setValue(int(std::clamp(fraction, 0.0, 1.0) * kProgressSteps));
    setSchemeStyleSheet(bar, [index, currentStage](const ColorScheme &c) { return barStyle(index, currentStage, c); });
    // isVisible() cannot tell whether the bar is drawn, as the bar is part of every stage row.
    // This property holds the answer.
    bar->setProperty("visibleBar", index == currentStage);
    column->addWidget(bar);
    return row;
}

// The session is created and connected before any widget exists, and rebuild() comes last because
// it reads the session and fills m_scroll and m_buttonRow. The wakelock requested here is given
// back in the destructor.
RunDialog::RunDialog(Fields fields, QWidget *parent) : QWidget(parent), m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("runDialog"));
    setAccessibleName(QStringLiteral("Run"));

    logEvent(QStringLiteral("OpenRuntime"));
    runDetached(setWakelock(true));
    RunSession::Setup setup;
    setup.pipeline = m_fields.pipeline;
    setup.record = m_fields.record;
    setup.rows = std::move(m_fields.rows);
    // A moved-from object is left in an unspecified state, so the field is set to an empty table.
    // From here on the rows belong to the setup, and m_fields no longer holds them.
    m_fields.rows = {};
    setup.session = m_fields.session;
    setup.lastStageIndex = m_fields.lastStageIndex;
    setup.preview = m_fields.preview;
    // Both directories are passed as functions, so each path is looked up when the session calls
    // for it, not while the dialog is being built.
    setup.temporaryDirectory = [] { return runProcessDirectory(); };
    setup.stagingDirectory = [] { return stagingDirectory(); };
    m_session = std::make_unique<RunSession>(std::move(setup), this);
    connect(m_session.get(), &RunSession::changed, this, &RunDialog::rebuild);
    connect(m_session.get(), &RunSession::stageDone, this, &RunDialog::onStageDone);
    connect(m_session.get(), &RunSession::progressed, this, &RunDialog::showProgress);
    connect(m_session.get(), &RunSession::ended, this, [this](RunOutcome outcome) {
        if (m_fields.onOutcome)
            m_fields.onOutcome(outcome);
    });
    if (m_fields.onRunState)
        m_fields.onRunState(m_session->runState());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new DialogCard(this);
    outer->addWidget(card);
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(16);
    m_scroll = new QScrollArea(body);
    m_scroll->setObjectName(QStringLiteral("runContent"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setMaximumWidth(kBoxWidth);
    m_scroll->setMinimumWidth(std::min(kBoxWidth, 260));
    m_scroll->setMinimumHeight(kBoxMinHeight);
    m_scroll->setMaximumHeight(kBoxMaxHeight);
    m_scroll->viewport()->setAutoFillBackground(false);
    bodyColumn->addWidget(m_scroll, 1);
    m_buttonRow = new QWidget(body);
    m_buttonRow->setObjectName(QStringLiteral("runButtons"));
    auto *buttons = new QHBoxLayout(m_buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    bodyColumn->addWidget(m_buttonRow);
    card->setContent(body);
    card->setContentWidth(kBoxWidth);
    rebuild();
}

RunDialog::~RunDialog()
{
    // Nobody can see a run whose dialog is gone: the session stops it at its next step.
    m_session.reset();
    runDetached(setWakelock(false));
}

// Reduces the session's states to what the dialog draws. A cancelled or failed run still counts as
// running, which keeps the stage list on screen, with the failure text below it after a failure.
// failedOutputs shows the output list just as outputs does.
RunDialog::Phase RunDialog::phase() const
{
    switch (m_session->state()) {
    case RunSession::State::notStarted: return notStarted;
    case RunSession::State::running:
    case RunSession::State::cancelled:
    case RunSession::State::failed: return running;
    case RunSession::State::completed: return complete;
    case RunSession::State::outputs:
    case RunSession::State::failedOutputs: return outputs;
    }
    return notStarted;
}

void RunDialog::logEvent(const QString &name) const
{
    if (m_fields.session && m_fields.session->analytics)
        m_fields.session->analytics->logAnalyticsEvent(name);
}

// Replaces all rows and buttons with new ones made from the session's present state, so no widget
// has to be updated piece by piece. The scroll position is read before the old content is taken
// out and set again at the end; the scroll bar limits it to its range if the new list is shorter.
void RunDialog::rebuild()
{
    const int scrolled = m_scroll->verticalScrollBar()->value();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("runRows"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(4, 4, 12, 4);
    column->setSpacing(14);
    // The old bar is about to be deleted. buildStageRows sets the pointer again if the current
    // stage has a row; otherwise it stays null and showProgress does nothing.
    m_currentBar = nullptr;
    if (phase() == outputs)
        buildOutputRows(column);
    else
        buildStageRows(column);
    column->addStretch(1);
    // takeWidget() hands the old content over to the caller, so it must be deleted here.
    // deleteLater() waits for the event loop, which matters when the rebuild was set off by a
    // signal still being handled.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_scroll->setWidget(content);
    m_content = content;
    m_scroll->verticalScrollBar()->setValue(scrolled);
    buildButtons();
}

void RunDialog::buildStageRows(QVBoxLayout *column)
{
    const auto &stages = m_fields.pipeline->stages;
    const RunSession &run = *m_session;
    // A run limited by lastStageIndex can show fewer stages than the pipeline holds, so the loop
    // follows the session's count, which must not exceed the size of stages.
    const int shown = run.stageCount();
    const int current = run.currentStage();
    for (int i = 0; i < shown; ++i) {
        QWidget *row = buildRunStageRow(i, stages[i], current, run.progressOf(i));
        if (i == current)
            m_currentBar = row->findChild<QProgressBar *>(QStringLiteral("stageProgress"));
        column->addWidget(row);
    }
    // The last row takes the index after the final stage. With 3 stages it reads "4   Prepare
    // output", is highlighted while the current stage is 3 and turns to done once that index goes
    // past 3. It has no progress bar and no stage key.
    QWidget *prepare = buildStateLine(shown, QStringLiteral("Prepare output"), current, nullptr);
    prepare->setObjectName(QStringLiteral("prepareOutputRow"));
    column->addWidget(prepare);
    if (run.state() == RunSession::State::failed) {
        auto *failure = new QLabel(run.failure());
        failure->setObjectName(QStringLiteral("runFailure"));
        // The failure may contain characters such as "<", which a label would otherwise be free to
        // read as rich text.
        failure->setTextFormat(Qt::PlainText);
        failure->setWordWrap(true);
        failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setSchemeStyleSheet(failure,
                            [](const ColorScheme &c) { return QStringLiteral("color: %1;").arg(c.error.name()); });
        column->addWidget(failure);
    }
}

void RunDialog::buildOutputRows(QVBoxLayout *column)
{
    QPointer<RunDialog> self(this);
    const QList<std::pair<QString, RunOutputPtr>> &list = m_session->outputs();
    for (int i = 0; i < list.size(); ++i) {
        const auto &[name, output] = list[i];
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("outputRow") + QString::number(i));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(name, row);
        label->setObjectName(QStringLiteral("outputName"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        line->addWidget(label, 1);
        line->addSpacing(12);
        QPushButton *view = makeButton(QStringLiteral("View"), ButtonVariant::Text, row);
        view->setObjectName(QStringLiteral("viewOutput") + QString::number(i));
        view->setAccessibleName(QStringLiteral("View ") + name);
        QPushButton *save = makeButton(QStringLiteral("Save"), ButtonVariant::Text, row);
        save->setObjectName(QStringLiteral("saveOutput") + QString::number(i));
        save->setAccessibleName(QStringLiteral("Save ") + name);
        line->addWidget(view);
        line->addWidget(save);
        // name and output refer into the session's list. The click handlers run later, so they
        // hold copies of their own.
        const QString n = name;
        const RunOutputPtr o = output;
        connect(view, &QPushButton::clicked, this, [self, n, o] {
            if (self)
                runDetached(self->viewOutput(o));
        });
        connect(save, &QPushButton::clicked, this, [self, n, o] {
            if (self)
                runDetached(self->saveOutput(n, o));
        });
        column->addWidget(row);
    }
    // These entries are plain notes without View or Save, listed after the outputs that have them.
    const QStringList &empty = m_session->emptyOutputs();
    for (int i = 0; i < empty.size(); ++i) {
        auto *note = new QLabel(empty[i]);
        note->setObjectName(QStringLiteral("emptyOutput") + QString::number(i));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        setSchemeStyleSheet(
            note, [](const ColorScheme &c) { return QStringLiteral("color: %1;").arg(c.onSurfaceVariant.name()); });
        column->addWidget(note);
    }
}

// Empties the row and fills it for the present state, setting or clearing the default action in
// each branch; otherwise Enter could stay tied to a button of the earlier state.
void RunDialog::buildButtons()
{
    QLayout *row = m_buttonRow->layout();
    // takeAt() gives up the layout item but not its widget, so the two are deleted separately. The
    // stretch has an item without a widget. The button itself goes through deleteLater(), as its
    // own click may have led here.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Gone from the tree at once: the new buttons take the same names.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    auto *line = static_cast<QHBoxLayout *>(row);
    line->addStretch(1);
    auto add = [&](const QString &text, const QString &name, bool enabled, auto action) {
        QPushButton *button = makeButton(text, ButtonVariant::Text, m_buttonRow);
        button->setObjectName(name);
        button->setEnabled(enabled);
        connect(button, &QPushButton::clicked, this, action);
        line->addWidget(button);
        return button;
    };
    QPointer<RunDialog> self(this);
    const RunSession::State state = m_session->state();
    if (phase() == outputs) {
        add(QStringLiteral("Save all"), QStringLiteral("saveAllButton"), true, [self] {
            if (self)
                runDetached(self->saveAllOutputs());
        });
        // Done drops the outputs not saved yet: Enter does nothing here.
        add(QStringLiteral("Done"), QStringLiteral("doneButton"), true, [this] { finishRun(); });
        clearDefaultAction(this);
    } else if (state == RunSession::State::failed) {
        add(QStringLiteral("Close"), QStringLiteral("closeButton"), true,
            [this] { closeWith(QStringLiteral("Failed")); });
        // A run that failed after producing outputs can still go on to them through Next. A
        // preview, or a failure with no outputs, leaves only Close, and Enter then does nothing.
        if (!m_fields.preview && !m_session->outputs().isEmpty())
            setDefaultAction(this, add(QStringLiteral("Next"), QStringLiteral("nextButton"), true, [this] { onRunNext(); }));
        else
            clearDefaultAction(this);
    } else if (state == RunSession::State::completed) {
        setDefaultAction(this, add(QStringLiteral("Next"), QStringLiteral("nextButton"), true, [this] { onRunNext(); }));
    } else {
        add(QStringLiteral("Cancel"), QStringLiteral("cancelButton"), true, [this] { cancelRun(); });
        // Enter starts the run; while it runs the default is the disabled Start: Enter does nothing.
        setDefaultAction(this, add(QStringLiteral("Start"), QStringLiteral("startButton"),
                                   state == RunSession::State::notStarted, [this] { startRun(); }));
    }
}

void RunDialog::showProgress(int stage, double fraction)
{
    if (m_currentBar && stage == m_session->currentStage())
        m_currentBar->setValue(int(std::clamp(fraction, 0.0, 1.0) * kProgressSteps));
}

void RunDialog::startRun()
{
    // The disabled button stops a second click, but startRun() is public, so the state is checked
    // here as well.
    if (m_session->state() != RunSession::State::notStarted)
        return;
    logEvent(QStringLiteral("RuntimeStartRun"));
    m_session->start();
}

// finished is one more than the index of the stage that ended: 3 looks for RUNNER-STAGE-2, the row
// numbered 3. If no such row is found, the list stays where it is.
void RunDialog::onStageDone(int finished)
{
    if (!m_content)
        return;
    if (QWidget *row = m_content->findChild<QWidget *>(stageKey(finished - 1)))
        m_scroll->ensureWidgetVisible(row);
}

void RunDialog::cancelRun()
{
    // The dialog closes only if the session accepts the cancel; when cancel() returns false it
    // stays open.
    if (m_session->cancel())
        closeWith(QStringLiteral("Cancel"));
}

void RunDialog::closeWith(const QVariant &value)
{
    if (Route *route = Navigator::routeOf(this))
        route->close(value);
}

// A preview ends here with an empty value, so the caller sees neither "Cancel" nor "Failed". A
// full run stays open and asks the session to move on to its outputs.
void RunDialog::onRunNext()
{
    if (m_fields.preview) {
        closeWith({});
        return;
    }
    m_session->showOutputs();
}

namespace {

// Stages every output (in list order), then asks for the folder to save into. A failure while
// staging shows the error dialog and gives no folder.
QCoro::Task<std::optional<QString>> prepareAndChooseFolder(QPointer<RunDialog> dialog,
                                                           QList<std::pair<QString, RunOutputPtr>> list)
{
    if (!dialog)
        co_return std::nullopt;
    auto prepared = RunSession::prepareOutputs(std::move(list));
    const std::optional<QString> failure = co_await prepared;
    if (failure) {
        const QPointer<QWidget> context(dialog.data());
        co_await showErrorDialog(context, *failure);
        co_return std::nullopt;
    }
    // Staging has suspended this coroutine and the dialog may be gone by now, so the pointer is
    // checked again before its session is used.
    if (!dialog)
        co_return std::nullopt;
    auto choose = dialog->session().chooseFolder(dialog);
    co_return co_await choose;
}

} // namespace

// Closes routes from the top until the one named in the record is on top. An empty name, or one
// that is not on the stack, takes it down to the first route, which is never popped. A pop that is
// refused ends the loop, which would otherwise go on forever.
void RunDialog::finishRun()
{
    Navigator *nav = Navigator::of(this);
    const QString target = m_fields.record->routeName;
    // The name and the callback are copied out first, because the loop may pop this dialog's own
    // route. Nothing after the loop reads a member.
    std::function<void()> onComplete = m_fields.record->onComplete;
    if (nav) {
        while (nav->depth() > 1) {
            Route *top = nav->topRoute();
            if (!target.isEmpty() && top && top->name() == target)
                break;
            if (!nav->pop())
                break;
        }
    }
    runDetached(RunSession::clearStaging([] { return stagingDirectory(); }, std::move(onComplete)));
}

QCoro::Task<void> RunDialog::saveAllOutputs()
{
    QPointer<RunDialog> self(this);
    // A copy, because the list is still needed after each co_await, when the session that owns the
    // original may be gone.
    const QList<std::pair<QString, RunOutputPtr>> list = m_session->outputs();
    ProgressHandle overlay = showProgressDialog(this);
    auto prepared = prepareAndChooseFolder(self, list);
    const std::optional<QString> directory = co_await prepared;
    // No folder means that staging failed, the dialog went away or none was chosen; nothing is
    // saved then. Otherwise files are saved one after another in list order, and the first failed
    // one stops the rest.
    if (directory) {
        for (const auto &[name, output] : list) {
            if (!self)
                break;
            auto save = saveFileIntoFolder(self, output->stagedFile, *directory, name);
            if (co_await save == FolderSaveResult::failed)
                break;
        }
    }
    overlay.close();
}

// The arguments are taken by value because the coroutine runs on after the click handler has
// returned; references would dangle at the first co_await. It takes the same path as
// saveAllOutputs, with a list of one.
QCoro::Task<void> RunDialog::saveOutput(QString name, RunOutputPtr output)
{
    QPointer<RunDialog> self(this);
    logEvent(QStringLiteral("RuntimeSaveData"));
    ProgressHandle overlay = showProgressDialog(this);
    const QList<std::pair<QString, RunOutputPtr>> list{{name, output}};
    auto prepared = prepareAndChooseFolder(self, list);
    const std::optional<QString> directory = co_await prepared;
    if (directory && self) {
        auto save = saveFileIntoFolder(self, output->stagedFile, *directory, name);
        co_await save;
    }
    overlay.close();
}

QCoro::Task<void> RunDialog::viewOutput(RunOutputPtr output)
{
    logEvent(QStringLiteral("RuntimeViewData"));
    auto task = viewRunOutput(this, m_fields.asDialog, std::move(output));
    co_await task;
}

// Takes over the dialog in either case: it is opened as a route, or deleted if context has no
// navigator to show it. In that second case the result is an empty QVariant, the same as for a run
// that closed normally.
QCoro::Task<QVariant> showRunDialog(QWidget *context, RunDialog *dialog)
{
    Navigator *nav = Navigator::isMounted(context) ? Navigator::of(context) : nullptr;
    if (!nav) {
        dialog->deleteLater();
        co_return QVariant();
    }
    RouteSpec spec;
    spec.kind = RouteKind::Dialog;
    spec.name = QStringLiteral("runDialog");
    spec.dismissible = false;
    auto task = nav->open(dialog, spec);
    co_return co_await task;
}

} // namespace qv
