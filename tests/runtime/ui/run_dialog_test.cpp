/*
 * Drives the run dialog by clicks and key presses from Start to its outputs page, and checks what
 * it shows, what it leaves on disk and which events it logs. A test adjusts the fixture's pipeline
 * first, then passes valuesFor() to openDialog, since the stage rows are built when the dialog
 * opens. The run goes on in the event loop, so tests wait on the dialog's phase or outcome, on the
 * `closed` result, or on files and requests, instead of reading a result straight after a click.
 * Tests that look at a run after its dialog has closed keep the shared RunState from before.
 */
#include "runtime/ui/run_dialog.h"

#include "core/model/add_column_config.h"
#include "run_fixture.h"
#include "runtime/run_state.h"
#include "support/services/fake_http_service.h"
#include "support/small_disk.h"
#include "ui/common/global_string_key.h"
#include "ui/common/navigation/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTest>
#include <QVBoxLayout>

namespace qv {
namespace {

using namespace test;

class RunDialogTest : public RunFixture {
protected:
    // Opens the run dialog as the wizard does; `configure` may change its fields first.
    RunDialog *openDialog(SharedRunValues values, std::function<void(RunDialog::Fields &)> configure = {})
    {
        RunDialog::Fields f;
        f.pipeline = values.pipeline;
        f.record = values.record;
        f.rows = wizardRows(values);
        f.session = values.session;
        // Called after the defaults are filled in, so a test overrides only what it needs, and
        // before `f` is moved into the dialog.
        if (configure)
            configure(f);
        // The dialog is handed to the navigator's route. The returned pointer is good only while
        // that route is open, so tests that go on after closing hold a QPointer or the RunState.
        auto *dialog = new RunDialog(std::move(f));
        closed = track(showRunDialog(root, dialog));
        settle();
        return dialog;
    }

    // The wait also ends if the dialog closes, so an early close does not use up the whole
    // timeout. A fatal assertion here returns from this helper only, not from the calling test.
    // Tests of failing runs wait on outcome() instead.
    void runToCompletion(RunDialog *dialog)
    {
        click(QStringLiteral("startButton"));
        ASSERT_TRUE(waitUntil([&] { return dialog->phase() == RunDialog::complete || closed->done; }));
        settle();
    }

    // A missing label gives an empty text, so the comparison in the test fails instead of the
    // program crashing. `row` itself must not be null.
    QString labelText(QWidget *row, const char *name)
    {
        auto *label = row->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }

    // A file that cannot be opened gives "<missing>", which keeps it apart from a file that exists
    // but is empty.
    QString readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
    }

    // Replaced by each openDialog, so in a test that opens several dialogs it speaks for the
    // latest one. It is null until the first call.
    std::shared_ptr<Outcome<QVariant>> closed;
};

TEST_F(RunDialogTest, StageRowsShowDoneRunningAndWaitingStages)
{
    struct Expected {
        QRgb colour;
        char16_t icon;
        bool bar;
    };
    const QRgb normal = currentScheme().onSurface.rgba();
    // The done and waiting greens and greys, in the shades that read on the theme's card.
    const bool dark = currentScheme().isDark();
    // The running and the waiting row share one icon, so only the colour and the bar tell them
    // apart.
    const Expected expected[] = {{dark ? 0xFF4CAF50 : 0xFF1B5E20, 0xE86C, false},
                                 {normal, 0xE836, true},
                                 {dark ? 0xFF9E9E9E : 0xFF616161, 0xE836, false}};
    // The current stage is 1 at half its progress, so row 0 is done, row 1 is running and row 2 is
    // waiting.
    for (int i = 0; i < 3; ++i) {
        // Built without a parent, so the unique_ptr owns the row and deletes it before the next
        // one is made. The key looked up below must find the row while it lives.
        std::unique_ptr<QWidget> row(buildRunStageRow(i, pipeline->stages[i], 1, 0.5));
        EXPECT_EQ(row->objectName(), QStringLiteral("RUNNER-STAGE-%1").arg(i));
        EXPECT_EQ(GlobalStringKey(QStringLiteral("RUNNER-STAGE-%1").arg(i)).currentWidget(), row.get());
        EXPECT_EQ(labelText(row.get(), "stageText"), QString::number(i + 1) + "   " + pipeline->stages[i].name);
        EXPECT_EQ(labelText(row.get(), "stageIcon"), QString(QChar(expected[i].icon))) << i;
        EXPECT_TRUE(row->findChild<QLabel *>("stageText")
                        ->styleSheet()
                        .contains(QColor::fromRgba(expected[i].colour).name(QColor::HexArgb)))
            << i;
        // The rows are never shown, so isVisible() would be false for all three bars; the property
        // tells what the row means to show. A bar exists in each row, even where it is hidden.
        EXPECT_EQ(row->findChild<QProgressBar *>()->property("visibleBar").toBool(), expected[i].bar) << i;
    }

    // The dialog lists the three stages and the output row, numbered on.
    openDialog(valuesFor());
    // Shown numbers start at 1 and object names at 0: three stages are numbered 1 to 3 and named 0
    // to 2, so the output row is number 4 and there is no RUNNER-STAGE-3.
    QWidget *prepare = top(QStringLiteral("prepareOutputRow"));
    ASSERT_TRUE(prepare);
    EXPECT_EQ(labelText(prepare, "stageText"), QStringLiteral("4   Prepare output"));
    EXPECT_TRUE(top(QStringLiteral("RUNNER-STAGE-2")));
    EXPECT_FALSE(top(QStringLiteral("RUNNER-STAGE-3")));
    EXPECT_TRUE(top<QAbstractButton>(QStringLiteral("cancelButton")));
}

// A stage name longer than the row is cut with an ellipsis; the state icon stays whole in the row.
TEST_F(RunDialogTest, ALongStageNameKeepsTheStateIconInItsRow)
{
    Stage stage = pipeline->stages[0];
    stage.name = QString(QStringLiteral("Keep only the orders at or above the minimum quantity ")).repeated(4);
    QWidget holder;
    auto *layout = new QVBoxLayout(&holder);
    QWidget *row = buildRunStageRow(0, stage, 1, 0.5, &holder);
    layout->addWidget(row);
    // The name has 4 times 54, that is 216 characters. In 320 pixels that leaves less than 1.5
    // pixels for each, so the text cannot fit whatever font the machine has.
    holder.resize(320, 80);
    holder.show();
    settle();
    auto *icon = row->findChild<QLabel *>(QStringLiteral("stageIcon"));
    ASSERT_TRUE(icon);
    // Mapped into the row's own coordinates, because the icon's position is relative to its direct
    // parent, which need not be the row.
    const QRect iconInRow(icon->mapTo(row, QPoint(0, 0)), icon->size());
    EXPECT_TRUE(row->rect().contains(iconInRow)) << "icon at " << iconInRow.x() << " in a row of " << row->width();
    EXPECT_TRUE(labelText(row, "stageText").endsWith(QChar(0x2026))) << labelText(row, "stageText").toStdString();
}

TEST_F(RunDialogTest, ARunGoesFromStartToItsOutputsAndDoneClearsEverything)
{
    bool completed = false;
    SharedRunValues values = valuesFor();
    // The dialog gets this same record through the shared pointer, so a callback set before
    // opening is the one that Done calls.
    values.record->onComplete = [&] { completed = true; };
    RunDialog *dialog = openDialog(values);
    EXPECT_TRUE(platform.wakelockEnabled);
    EXPECT_FALSE(closed->done) << "a click outside keeps the dialog";

    // Clicked directly and not through click(), which settles afterwards: this short run could be
    // over by then, and the check is about the button just after the press.
    top<QAbstractButton>(QStringLiteral("startButton"))->click();
    // Disabled from the moment the run starts: it cannot start twice.
    auto *start = top<QAbstractButton>(QStringLiteral("startButton"));
    ASSERT_TRUE(start);
    EXPECT_FALSE(start->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return dialog->phase() == RunDialog::complete; }));
    settle();
    // The three filters keep n from 2, then 3, then 4 upwards. Of the rows 1 to 5 that leaves 4
    // and 5, the same two rows the saved file must hold.
    EXPECT_EQ(dialog->runState()->rows.rowCount(), 2u);
    click(QStringLiteral("nextButton"));
    ASSERT_EQ(dialog->outputList().size(), 1);
    EXPECT_EQ(dialog->outputList()[0].first, QStringLiteral("result.csv"));
    EXPECT_TRUE(top(QStringLiteral("viewOutput0")));

    const QString folder = temp.path() + QStringLiteral("/chosen");
    QDir().mkpath(folder);
    chooser->directories = {folder};
    click(QStringLiteral("saveAllButton"));
    // The file alone is not enough to wait for. Buttons are looked up in the topmost route, so
    // doneButton is found only once nothing covers the dialog any more.
    ASSERT_TRUE(
        waitUntil([&] { return QFile::exists(folder + "/result.csv") && nav->topRoute()->content() == dialog; }));
    EXPECT_EQ(readFile(folder + "/result.csv"), QStringLiteral("name,n\r\nd,4\r\ne,5\r\n"));
    // Saving copies the staged file and leaves it in place; it is Done that removes the staging
    // folder, as checked below.
    EXPECT_TRUE(QFile::exists(staging() + "/result.csv"));

    click(QStringLiteral("doneButton"));
    ASSERT_TRUE(waitUntil([&] { return completed; }));
    settle();
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_FALSE(QDir(staging()).exists());
    EXPECT_FALSE(platform.wakelockEnabled);
    // Save all adds no event of its own here, while each press of a single output's save button
    // logs RuntimeSaveData, as the saving test counts.
    EXPECT_EQ(events(), (QStringList{"OpenRuntime", "RuntimeStartRun"}));
}

// Return, wherever the focus is in the dialog: Start, then Next once the run ran; on the outputs
// nothing, for Done drops the outputs not saved.
TEST_F(RunDialogTest, ReturnStartsTheRunAndGoesOnToItsOutputs)
{
    RunDialog *dialog = openDialog(valuesFor());
    const auto pressReturn = [&] {
        QWidget *focus = QApplication::focusWidget();
        // Without a focused widget the key goes to the navigator, so the test does not depend on
        // the window being active.
        QTest::keyClick(focus ? focus : static_cast<QWidget *>(nav.get()), Qt::Key_Return);
        settle();
    };
    pressReturn();
    EXPECT_EQ(events(), (QStringList{"OpenRuntime", "RuntimeStartRun"}));
    ASSERT_TRUE(waitUntil([&] { return dialog->phase() == RunDialog::complete; }));
    settle();
    pressReturn();
    ASSERT_EQ(dialog->phase(), RunDialog::outputs);
    EXPECT_TRUE(top(QStringLiteral("viewOutput0")));
    // The third Return must leave the dialog open on the same page with no new event, which shows
    // that it reached neither Done nor Start.
    pressReturn();
    EXPECT_FALSE(closed->done);
    EXPECT_EQ(dialog->phase(), RunDialog::outputs);
    EXPECT_EQ(events(), (QStringList{"OpenRuntime", "RuntimeStartRun"})) << "one run";
}

TEST_F(RunDialogTest, DoneReturnsToTheRecordsRoute)
{
    auto *shared = new QWidget;
    RouteSpec named;
    named.name = QStringLiteral("shared");
    nav->push(shared, named);
    // An unnamed route lies between the named one and the dialog. The depth goes from 1 to 4 as
    // the three are pushed, and Done has to pop two of them to come back to "shared" at depth 2.
    nav->push(new QWidget, RouteSpec{});
    SharedRunValues values = valuesFor();
    values.record->routeName = QStringLiteral("shared");
    RunDialog *dialog = openDialog(values);
    runToCompletion(dialog);
    click(QStringLiteral("nextButton"));
    click(QStringLiteral("doneButton"));
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(nav->topRoute()->name(), QStringLiteral("shared"));
}

TEST_F(RunDialogTest, APreviewRunsItsStagesOnlyAndClosesOnNext)
{
    RunDialog *dialog = openDialog(valuesFor(), [](RunDialog::Fields &f) {
        f.preview = true;
        // The last index is included: stages 0 and 1 run, and the output row becomes number 3.
        // Keeping n from 2 and then from 3 upwards leaves the rows 3, 4 and 5, the three counted
        // below.
        f.lastStageIndex = 1;
    });
    EXPECT_TRUE(top(QStringLiteral("RUNNER-STAGE-1")));
    EXPECT_FALSE(top(QStringLiteral("RUNNER-STAGE-2")));
    EXPECT_EQ(labelText(top(QStringLiteral("prepareOutputRow")), "stageText"), QStringLiteral("3   Prepare output"));
    // Taken before the run, because Next closes a preview and the dialog must not be asked for its
    // state after that.
    std::shared_ptr<RunState> state = dialog->runState();
    runToCompletion(dialog);
    click(QStringLiteral("nextButton"));
    ASSERT_TRUE(closed->done);
    // A preview closes with an invalid value, unlike a cancelled or failed run, which closes with
    // the text "Cancel" or "Failed".
    EXPECT_FALSE(closed->value.isValid());
    EXPECT_EQ(state->rows.rowCount(), 3u);
    EXPECT_FALSE(QDir(staging()).exists());
}

TEST_F(RunDialogTest, AFailedRunShowsWhyAndKeepsTheOutputsMadeBeforeIt)
{
    // The first stage keeps its rows as the table "T", so the export of "T" does not depend on the
    // second stage, which fails.
    pipeline->stages = {keepFrom(QStringLiteral("Save 2+"), QStringLiteral("2"), QStringLiteral("T")),
                        broken(QStringLiteral("Broken"))};
    pipeline->exports = {csvExport(QStringLiteral("T"), QStringLiteral("saved"))};
    RunDialog *dialog = openDialog(valuesFor());
    click(QStringLiteral("startButton"));
    ASSERT_TRUE(waitUntil([&] { return dialog->outcome() == RunOutcome::failed; }));
    settle();
    EXPECT_EQ(top<QLabel>(QStringLiteral("runFailure"))->text(),
              QStringLiteral("The stage \"Broken\" has no configuration."));
    click(QStringLiteral("nextButton"));
    ASSERT_EQ(dialog->outputList().size(), 1);
    EXPECT_EQ(dialog->outputList()[0].first, QStringLiteral("saved.csv"));

    // A failed export fails the run; the outputs listed after it are offered all the same.
    nav->pop();
    settle();
    ExportSpec missing = csvExport(QString(), QStringLiteral("missing"));
    missing.configs = {ExportColumnConfig(QStringLiteral("gone"))};
    pipeline->stages = {keepFrom(QStringLiteral("Keep 2+"), QStringLiteral("2"))};
    // The failing export stands first on purpose: if the run stopped at it, "after" would never be
    // made and the list below would be empty.
    pipeline->exports = {missing, csvExport(QString(), QStringLiteral("after"))};
    dialog = openDialog(valuesFor());
    click(QStringLiteral("startButton"));
    ASSERT_TRUE(waitUntil([&] { return dialog->outcome() == RunOutcome::failed; }));
    settle();
    EXPECT_EQ(top<QLabel>(QStringLiteral("runFailure"))->text(),
              QStringLiteral("The exported column \"gone\" is not in the table."));
    click(QStringLiteral("nextButton"));
    ASSERT_EQ(dialog->outputList().size(), 1);
    EXPECT_EQ(dialog->outputList()[0].first, QStringLiteral("after.csv"));
    EXPECT_TRUE(top(QStringLiteral("saveOutput0")));

    // Without outputs only Close is offered.
    nav->pop();
    settle();
    pipeline->stages = {broken(QStringLiteral("Broken"))};
    dialog = openDialog(valuesFor());
    click(QStringLiteral("startButton"));
    ASSERT_TRUE(waitUntil([&] { return dialog->outcome() == RunOutcome::failed; }));
    settle();
    EXPECT_FALSE(top(QStringLiteral("nextButton")));
    click(QStringLiteral("closeButton"));
    ASSERT_TRUE(closed->done);
    EXPECT_EQ(closed->value.toString(), QStringLiteral("Failed"));
}

// A stage may report its progress after every row; the bar follows a few times a second.
TEST_F(RunDialogTest, ProgressIsShownAFewTimesASecond)
{
    Stage label;
    label.name = QStringLiteral("Label");
    // Gives the stage its AddColumnConfig. It has to come before the std::get below, which needs
    // that alternative to be present in `config`.
    defaultStageConfig(label, StageType::addColumn);
    ColumnDefinition size(QStringLiteral("size"), ColumnType::text, QStringLiteral("size"));
    size.formula = true;
    size.value = QStringLiteral("=IF(GT(COLUMN(\"n\"), 5), \"big\", \"small\")");
    std::get<AddColumnConfig>(*label.config).column = size;
    pipeline->stages = {label};
    QByteArray many = "name,n\n";
    // One update for each row would mean up to 200000 changes of the bar, far above the limit
    // checked at the end.
    for (int i = 0; i < 200000; ++i)
        many += "x," + QByteArray::number(i % 10) + "\n";
    RunDialog *dialog = openDialog(valuesFor(many));
    QElapsedTimer clock;
    clock.start();
    click(QStringLiteral("startButton"));
    int shown = 0;
    // Looked up after the click, so changes made before the connection are not counted. The count
    // is compared with an upper limit only, so missing a few does no harm.
    QPointer<QProgressBar> bar = top(QStringLiteral("RUNNER-STAGE-0"))->findChild<QProgressBar *>("stageProgress");
    ASSERT_TRUE(bar);
    QObject::connect(bar, &QProgressBar::valueChanged, [&shown] { ++shown; });
    ASSERT_TRUE(waitUntil([&] { return dialog->phase() == RunDialog::complete; }, 60000));
    // One change for every 25 ms is allowed, and two more for the ends: a run of 1000 ms may show
    // at most 42. Tying the limit to the elapsed time keeps it fair on slow machines.
    EXPECT_LE(shown, clock.elapsed() / 25 + 2) << "in " << clock.elapsed() << " ms";
}

// Answers every request to /hook as `scripted` says (silent, late): "ok" when it answers.
class Hook : public FakeHttpService {
public:
    explicit Hook(ScriptedAnswer scripted) : FakeHttpService(QStringLiteral("hook"))
    {
        // Set on the local copy, whatever count the caller gave, so that the script holds for the
        // whole test and not just for the first requests.
        scripted.times = -1;
        script("GET", QStringLiteral("/hook"), scripted);
    }

protected:
    Answer answer(const LoggedRequest &) override { return text(200, "ok"); }
    // The path itself serves as the route, so requests to /hook meet the script registered under
    // that name.
    QString routeOf(const QString &path) const override { return path; }
};

// A stage that adds the column "fetched" from the webhook at `url`.
Stage fetchFrom(const QString &url)
{
    Stage fetch;
    fetch.name = QStringLiteral("Fetch");
    // Creates the AddColumnConfig that is filled in at the end; without it the std::get there
    // would have nothing to give.
    defaultStageConfig(fetch, StageType::addColumn);
    ColumnDefinition fetched(QStringLiteral("fetched"), ColumnType::text, QStringLiteral("fetched"));
    WebhookConfig webhook;
    webhook.url = url;
    fetched.webhook = webhook;
    std::get<AddColumnConfig>(*fetch.config).column = fetched;
    return fetch;
}

TEST_F(RunDialogTest, CancelStopsTheRun)
{
    // The second stage waits on a server that never answers, so the run is held inside it for as
    // long as the test needs, however fast or slow the machine is.
    Hook hook(ScriptedAnswer{.silent = true});
    pipeline->stages = {keepFrom(QStringLiteral("Keep 2+"), QStringLiteral("2")), fetchFrom(hook.url() + "/hook"),
                        keepFrom(QStringLiteral("Keep 4+"), QStringLiteral("4"))};
    QByteArray many = "name,n\n";
    for (int i = 0; i < 2000; ++i)
        many += "x," + QByteArray::number(i) + "\n";
    RunDialog *dialog = openDialog(valuesFor(many));
    QPointer<RunDialog> alive(dialog);
    std::shared_ptr<RunState> state = dialog->runState();
    click(QStringLiteral("startButton"));
    // A logged request proves that the first stage is over and the run is inside the second, index
    // 1. Cancelling earlier would test a different moment.
    ASSERT_TRUE(waitUntil([&] { return !hook.log().isEmpty(); }));
    ASSERT_EQ(dialog->currentStage(), 1);
    const qsizetype sent = hook.log().size();
    click(QStringLiteral("cancelButton"));
    ASSERT_TRUE(closed->done);
    EXPECT_EQ(closed->value.toString(), QStringLiteral("Cancel"));
    // The QPointer turns null when the dialog is deleted, so this waits for the deletion itself
    // and not only for the route to close.
    ASSERT_TRUE(waitUntil([&] { return !alive; }));

    // The run has ended once nothing but this test holds its state.
    ASSERT_TRUE(waitUntil([&] { return state.use_count() == 1; }));
    settle();
    EXPECT_EQ(hook.log().size(), sent) << "nothing is sent after Cancel";
    // The first stage ran, the third never did, and no output was made.
    EXPECT_EQ(state->rows.rowCount(), 1998u);
    // The run never asked for the temporary directory, so it did not get as far as staging an
    // output.
    EXPECT_FALSE(platform.calls.contains(QStringLiteral("paths/getTemporaryDirectory")));
}

TEST_F(RunDialogTest, NothingIsSentOnceTheRunIsCancelled)
{
    Hook hook(ScriptedAnswer{.delayMs = 100});
    pipeline->stages = {fetchFrom(hook.url() + "/hook")};
    QByteArray rows = "name,n\n";
    for (int i = 0; i < 200; ++i)
        rows += "x," + QByteArray::number(i) + "\n";
    RunDialog *dialog = openDialog(valuesFor(rows));
    std::shared_ptr<RunState> state = dialog->runState();
    click(QStringLiteral("startButton"));
    ASSERT_TRUE(waitUntil([&] { return !hook.log().isEmpty(); }));
    click(QStringLiteral("cancelButton"));
    // Read after the click, so requests already under way when Cancel was pressed are counted here
    // and not taken for new ones.
    const qsizetype sent = hook.log().size();
    // Answers still arrive after Cancel; none of them may lead to another request.
    ASSERT_TRUE(waitUntil([&] { return state.use_count() == 1; }));
    // The condition is never true, so this is a plain wait of 300 ms, three times the delay of an
    // answer. Its result is false by design and is ignored.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(hook.log().size(), sent);
    // Fewer requests than the 200 rows means that Cancel came in the middle of the stage.
    // Otherwise the equal counts above would prove nothing.
    EXPECT_LT(sent, 200);
}

TEST_F(RunDialogTest, SavingAsksBeforeReplacingAndNamesAFailedFile)
{
    RunDialog *dialog = openDialog(valuesFor());
    runToCompletion(dialog);
    click(QStringLiteral("nextButton"));

    // Save all cancelled at the folder: every output staged, nothing written outside.
    click(QStringLiteral("saveAllButton"));
    // No folder has been given to the chooser yet, so its one request ends as cancelled and the
    // dialog is on top again.
    ASSERT_TRUE(waitUntil([&] { return nav->topRoute()->content() == dialog; }));
    EXPECT_TRUE(dialog->outputList()[0].second->prepared);
    EXPECT_TRUE(QFile::exists(staging() + "/result.csv"));
    EXPECT_EQ(chooser->directoryRequests, 1);

    const QString folder = temp.path() + QStringLiteral("/out");
    QDir().mkpath(folder);
    {
        QFile old(folder + "/result.csv");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    chooser->directories = {folder};
    click(QStringLiteral("saveOutput0"));
    ASSERT_TRUE(waitUntil([&] { return top(QStringLiteral("replaceQuestion")) != nullptr; }));
    // This is the button of the replace question and not of the run dialog, since click() looks in
    // the topmost route only.
    click(QStringLiteral("cancelButton"));
    ASSERT_TRUE(waitUntil([&] { return nav->topRoute()->content() == dialog; }));
    EXPECT_EQ(readFile(folder + "/result.csv"), QStringLiteral("old"));

    chooser->directories = {folder};
    click(QStringLiteral("saveOutput0"));
    ASSERT_TRUE(waitUntil([&] { return top(QStringLiteral("replaceQuestion")) != nullptr; }));
    click(QStringLiteral("saveButton"));
    ASSERT_TRUE(waitUntil([&] { return nav->topRoute()->content() == dialog; }));
    EXPECT_EQ(readFile(folder + "/result.csv"), QStringLiteral("name,n\r\nd,4\r\ne,5\r\n"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"result.csv"}) << "no temporary file left";

    // The parent folder does not exist, so the write fails. The message must carry the full path
    // of the file that was meant.
    chooser->directories = {temp.path() + QStringLiteral("/missing/folder")};
    click(QStringLiteral("saveOutput0"));
    ASSERT_TRUE(waitUntil([&] { return !errorShown().isEmpty(); }));
    EXPECT_TRUE(errorShown().contains(QStringLiteral("/missing/folder/result.csv"))) << errorShown().toStdString();
    // One for each press of saveOutput0: the refused replacement, the accepted one and the failed
    // save. Save all is not among them.
    EXPECT_EQ(events().count(QStringLiteral("RuntimeSaveData")), 3);
}

// A folder on a full device: the failure names the full disk, and no file is left there.
TEST_F(RunDialogTest, SavingIntoAFullDiskSaysSoAndLeavesNoFile)
{
    const SmallDisk disk(64);
    if (disk.path().isEmpty())
        GTEST_SKIP() << "no small file system can be mounted here";
    RunDialog *dialog = openDialog(valuesFor());
    runToCompletion(dialog);
    click(QStringLiteral("nextButton"));
    // Filled only after the run. The staged copy lies in the fixture's temporary folder on another
    // file system, so the run succeeds and just the save meets the full disk.
    disk.fill();
    chooser->directories = {disk.path()};
    click(QStringLiteral("saveOutput0"));
    ASSERT_TRUE(waitUntil([&] { return !errorShown().isEmpty(); }));
    EXPECT_TRUE(errorShown().contains(QStringLiteral("result.csv\" could not be saved: The disk is full.")))
        << errorShown().toStdString();
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files), QStringList{"filler"});
}

// An output whose table has no rows makes no file; the outputs page says so.
TEST_F(RunDialogTest, AnOutputOfNoRowsIsNamedOnTheOutputsPage)
{
    // The rows go from 1 to 5, so nothing passes a minimum of 9. The run still completes and
    // offers Next, unlike a failed run without outputs, which offers only Close.
    pipeline->stages = {keepFrom(QStringLiteral("Keep 9+"), QStringLiteral("9"))};
    RunDialog *dialog = openDialog(valuesFor());
    runToCompletion(dialog);
    click(QStringLiteral("nextButton"));
    EXPECT_TRUE(dialog->outputList().isEmpty());
    auto *note = top<QLabel>(QStringLiteral("emptyOutput0"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(),
              QStringLiteral("The output \"result.csv\" was empty: the main table has no rows, so no file was written."));
}

} // namespace
} // namespace qv
