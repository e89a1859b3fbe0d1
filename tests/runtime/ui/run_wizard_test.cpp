/*
 * Drives the run wizard from its first page to the run dialog, pressing the real buttons and
 * checking which page follows, when the stored record is saved and what CSV comes out. A test
 * enters through start(), which runs the whole action on a source, or through a hook or
 * openFirstRunPage() with values whose record it has prepared. From there next() moves one page
 * on, and runOutput() runs the dialog reached at the end. The navigator lives through a whole
 * test, so a looping test pops back to depth 1 before its next round.
 */
#include "runtime/ui/run_wizard.h"

#include "core/model/json.h"
#include "platform/channel/detached_task.h"
#include "run_fixture.h"
#include "runtime/ui/run_dialog.h"
#include "runtime/ui/run_pipeline_action.h"
#include "runtime/ui/variable_input_page.h"
#include "support/fixture_files.h"
#include "support/parallel_settings.h"
#include "support/print_qstring.h"
#include "tables/file_byte_stream.h"
#include "tables/import/empty_source.h"
#include "tables/ui/run_wizard_page.h"
#include "ui/common/tabbed_page_scaffold.h"

#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace qv {
namespace {

using namespace test;

class RunWizardTest : public RunFixture {
protected:
    // Pages are told apart by the object name of their content; an empty string means that there
    // is no route or that it has no content.
    QString topPage() const
    {
        Route *route = nav->topRoute();
        return route && route->content() ? route->content()->objectName() : QString();
    }

    // Presses the "Next" of the page on top.
    void next()
    {
        QWidget *content = nav->topRoute()->content();
        TabbedPageScaffold *scaffold = nullptr;
        if (auto *page = qobject_cast<RunWizardPage *>(content))
            scaffold = page->scaffold();
        else if (auto *variables = qobject_cast<VariableInputPage *>(content))
            scaffold = variables->scaffold();
        // Null when the top is neither kind of page. A fatal assertion here leaves next() but not
        // the calling test, which goes on with the same page on top.
        ASSERT_TRUE(scaffold) << topPage().toStdString();
        ASSERT_TRUE(scaffold->saveButton()->isEnabled());
        scaffold->saveButton()->click();
        // The second round picks up work that the first one queued, so the caller finds the
        // following page already on top.
        settle();
        settle();
    }

    // Counts from the start of the test, so callers take the number beforehand and compare
    // differences.
    int recordSaves() const { return int(platform.calls.count(QStringLiteral("preferences/setString"))); }

    // Null while another page or an overlay is on top, which lets tests poll it until the dialog
    // appears. A route must exist.
    RunDialog *dialogOnTop() { return qobject_cast<RunDialog *>(nav->topRoute()->content()); }

    void start(std::shared_ptr<InputSource> source)
    {
        // The action's task ends with the first page still open, so it can be awaited here and the
        // page is there to be read afterwards.
        awaitTask(runPipelineAction(root, session, pipeline, false, std::move(source)));
        settle();
    }

    // The main table's CSV output of a completed run in the dialog on top.
    QString runOutput()
    {
        // Failures come back as marked text because fatal assertions cannot be used in a function
        // that returns a value; the caller's comparison then prints the reason.
        RunDialog *dialog = dialogOnTop();
        if (!dialog)
            return QStringLiteral("<no dialog>");
        dialog->startRun();
        if (!waitUntil([&] { return dialog->phase() == RunDialog::complete; }))
            return QStringLiteral("<not complete>: ") + dialog->failure();
        if (dialog->outputList().isEmpty())
            return QStringLiteral("<no output>");
        return QString::fromUtf8(dialog->outputList()[0].second->openBytes());
    }

    void addVariable()
    {
        // Changes the fixture's pipeline in place and is not undone, so loops over withVariable
        // have to take false first. Records and presets refer to the variable by "v1", not by
        // "city".
        pipeline->input.variables = {column(QStringLiteral("city"), ColumnType::text, QStringLiteral("v1"))};
    }
};

TEST_F(RunWizardTest, AFileRunGoesThroughItsPagesSavingTheRecordAtEachNext)
{
    for (bool withVariable : {false, true}) {
        SCOPED_TRACE(withVariable);
        if (withVariable)
            addVariable();
        start(csvSource("name,n\na,1\nb,2\nc,3\nd,4\ne,5\n"));
        QStringList pages{topPage()};
        // Taken after the first page has opened, so that saves made while starting do not count.
        const int before = recordSaves();
        next();
        pages << topPage();
        EXPECT_EQ(recordSaves(), before + 1);
        next();
        pages << topPage();
        EXPECT_EQ(recordSaves(), before + 2);
        if (withVariable) {
            auto *page = qobject_cast<VariableInputPage *>(nav->topRoute()->content());
            page->findChild<QLineEdit *>()->setText(QStringLiteral("Oslo"));
            next();
            pages << topPage();
            EXPECT_EQ(recordSaves(), before + 3);
            // Reads the record back from the store to show that the typed value was saved, not
            // merely kept by the page.
            EXPECT_EQ(awaitTask(store->loadRuntime(nullptr, pipeline->id)).variables.find("v1")->toStdString(), "Oslo");
        }
        QStringList expected{"FileRunSetupPage", "ColumnMatchingPage"};
        if (withVariable)
            expected << "VariableInputPage";
        expected << "runDialog";
        EXPECT_EQ(pages, expected);
        // The pages stay beneath the dialog.
        EXPECT_EQ(nav->depth(), 1 + expected.size());
        // The fixture's stages leave the last two of the five rows. Lines are joined by CR LF,
        // with none after the last.
        EXPECT_EQ(runOutput(), QStringLiteral("name,n\r\nd,4\r\ne,5"));
        // Without this the next round would start on top of the old pages and the depth check
        // would fail.
        while (nav->depth() > 1)
            nav->pop();
        settle();
    }
    // Both rounds pass the matcher, but the variable page belongs to the second round alone, hence
    // 2 and 1.
    EXPECT_EQ(events().count(QStringLiteral("FinishColumnMatcher")), 2);
    EXPECT_EQ(events().count(QStringLiteral("FinishVariableInput")), 1);
}

TEST_F(RunWizardTest, AnEmptyTableRunsOnBlankRows)
{
    // With no stages the blank rows reach the output as they are.
    pipeline->stages.clear();
    for (bool withVariable : {false, true}) {
        SCOPED_TRACE(withVariable);
        if (withVariable)
            addVariable();
        auto source = std::make_shared<EmptySource>();
        start(source);
        ASSERT_EQ(topPage(), QStringLiteral("EmptyTableRunSetupPage"));
        // Set on the page's own record before Next, since the rows are made from that record later
        // on.
        qobject_cast<RunWizardPage *>(nav->topRoute()->content())->record().loadConfig.rowCount = 3;
        // There are no file columns to match, so this leads straight to the variable page or,
        // without variables, to the dialog.
        next();
        if (withVariable) {
            ASSERT_EQ(topPage(), QStringLiteral("VariableInputPage"));
            nav->topRoute()->content()->findChild<QLineEdit *>()->setText(QStringLiteral("Oslo"));
            next();
        }
        // Three rows of two empty cells give three lines holding just a comma, below the header.
        EXPECT_EQ(runOutput(), QStringLiteral("name,n\r\n,\r\n,\r\n,"));
        while (nav->depth() > 1)
            nav->pop();
        settle();
    }
    // At most a million blank rows, whatever the record says.
    auto record = defaultRuntimeRecord();
    // Calls the row maker directly, so the limit is checked without running a pipeline on that
    // many rows: 2,000,000 asked for, 1,000,000 made.
    record.loadConfig.rowCount = 2'000'000;
    EmptySource source;
    EXPECT_EQ(makeBlankRows(source, *pipeline, record).rowCount(), 1'000'000u);
}

TEST_F(RunWizardTest, ASharedRecordIsNeverSavedAndItsPresetsSkipTheVariablePage)
{
    addVariable();
    ShareSettings share;
    share.variables = Json::object();
    share.variables["v1"] = "Bergen";
    SharedRunValues values = valuesFor();
    values.record->shareSettings = share;
    // Compared once at the very end, so it covers the file run and the empty table run together.
    const int before = recordSaves();
    // The hook takes values with a record in them, which start() has no way to pass.
    runWizardHooks().fileRunSetup(values);
    settle();
    next();
    next();
    // Setup and matcher take one Next each; the sole variable has a preset, so the dialog follows
    // directly.
    EXPECT_EQ(topPage(), QStringLiteral("runDialog"));
    while (nav->depth() > 1)
        nav->pop();
    settle();

    // From an empty table the variable page is still shown, without inputs for the presets.
    SharedRunValues empty{pipeline, values.record, std::make_shared<EmptySource>(), session, false, root};
    runWizardHooks().emptyTableRunSetup(empty);
    settle();
    next();
    ASSERT_EQ(topPage(), QStringLiteral("VariableInputPage"));
    EXPECT_TRUE(qobject_cast<VariableInputPage *>(nav->topRoute()->content())->shownKeys().isEmpty());
    // With no inputs shown nothing is left to fill in, so Next is enabled at once; next() would
    // fail otherwise.
    next();
    EXPECT_EQ(topPage(), QStringLiteral("runDialog"));
    EXPECT_EQ(recordSaves(), before);
}

TEST_F(RunWizardTest, PrepareOnlyCollectsTheInputAndOpensNoDialog)
{
    addVariable();
    SharedRunValues values = valuesFor();
    values.record->prepareOnly = true;
    const int before = recordSaves();
    // Tracked instead of awaited, because the task ends when the pages are finished and the
    // presses that finish them come below.
    auto pages = track(openFirstRunPage(values));
    settle();
    next();
    next();
    nav->topRoute()->content()->findChild<QLineEdit *>()->setText(QStringLiteral("Oslo"));
    next();
    ASSERT_TRUE(waitUntil([&] { return pages->done; }));
    // The caller learns the outcome from this flag; by then the wizard's pages have closed
    // themselves and nothing was saved, although the record is not a shared one.
    EXPECT_TRUE(values.record->ready);
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(recordSaves(), before);

    // Cancel on any page leaves it unset.
    SharedRunValues again = valuesFor();
    again.record->prepareOnly = true;
    auto cancelled = track(openFirstRunPage(again));
    settle();
    next();
    // Cancels on the second page, which uncovers the setup page; the pop below then removes that
    // one too, and the task can end.
    qobject_cast<RunWizardPage *>(nav->topRoute()->content())->scaffold()->cancelButton()->click();
    settle();
    nav->pop();
    ASSERT_TRUE(waitUntil([&] { return cancelled->done; }));
    EXPECT_FALSE(again.record->ready);
}

TEST_F(RunWizardTest, AValueThatStopsTheConversionKeepsTheMatcherOpen)
{
    pipeline->stages.clear();
    // "many" is no number for column n, and the default handling of such a value stops the
    // conversion.
    SharedRunValues values = valuesFor("name,n\na,1\nb,many\n");
    runWizardHooks().fileRunSetup(values);
    settle();
    next();
    next();
    ASSERT_FALSE(errorShown().isEmpty());
    EXPECT_TRUE(errorShown().startsWith(QStringLiteral("#ERROR"))) << errorShown().toStdString();
    // Closes the error dialog, which lies above the matcher.
    nav->pop();
    settle();
    EXPECT_EQ(topPage(), QStringLiteral("ColumnMatchingPage"));
    // The next press converts again with this setting, so "many" becomes an empty cell and the
    // last line reads "b,".
    values.record->mapColumnConfig.find(QStringLiteral("n"))->invalidOp = InvalidOp::setEmpty;
    next();
    EXPECT_EQ(runOutput(), QStringLiteral("name,n\r\na,1\r\nb,"));
}

// A picked file gives its text to the run's rows and is read again when the dialog closes, so the
// pages beneath and another start find it as before; so too after a value stopped the conversion.
// A small file converts on the window's thread, a large one on a worker behind the progress overlay.
TEST_F(RunWizardTest, AFileGivesItsTextToTheRunAndIsReadAgainForTheNextStart)
{
    pipeline->stages.clear();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.csv"));
    writeTestFile(path, "name,n\na,1\nb,many\n");
    for (bool onAWorker : {false, true}) {
        SCOPED_TRACE(onAWorker);
        // Lowers the limit for as long as the object lives, here one round, so that two data rows
        // already count as a large file.
        std::optional<SmallParallelThreshold> large;
        if (onAWorker)
            large.emplace(2);
        SharedRunValues values = valuesFor();
        // Replaces the in-memory source of valuesFor() by one read from disk; release() passes
        // ownership to the pointer in values. The load settings are then applied by hand, before
        // the page opens.
        values.source.reset(
            awaitTask(loadInputSource(QStringLiteral("csv"), std::make_unique<FileByteStream>(path))).release());
        values.source->applyLoadConfig(values.record->loadConfig);
        runWizardHooks().fileRunSetup(values);
        settle();
        next();
        next();
        // On a worker the error comes later than next() returns, so the test has to wait for it.
        ASSERT_TRUE(waitUntil([&] { return !errorShown().isEmpty(); }));
        ASSERT_TRUE(errorShown().startsWith(QStringLiteral("#ERROR"))) << errorShown().toStdString();
        EXPECT_FALSE(values.source->spent()) << "read again after the failed conversion";
        nav->pop();
        settle();
        EXPECT_EQ(topPage(), QStringLiteral("ColumnMatchingPage"));
        values.record->mapColumnConfig.find(QStringLiteral("n"))->invalidOp = InvalidOp::setEmpty;
        next();
        ASSERT_TRUE(waitUntil([&] { return dialogOnTop() != nullptr; }));
        EXPECT_TRUE(values.source->spent()) << "the rows took the file's text";
        EXPECT_EQ(runOutput(), QStringLiteral("name,n\r\na,1\r\nb,"));
        nav->pop();
        // Reading the file again takes time after the dialog closes. The next press must wait for
        // it, as a spent source has given its text away.
        ASSERT_TRUE(waitUntil([&] { return !values.source->spent(); }));
        EXPECT_EQ(topPage(), QStringLiteral("ColumnMatchingPage"));
        // Counts data rows, not the header.
        EXPECT_EQ(values.source->rowCount(), 2);
        next();
        ASSERT_TRUE(waitUntil([&] { return dialogOnTop() != nullptr; }));
        EXPECT_EQ(runOutput(), QStringLiteral("name,n\r\na,1\r\nb,"));
        while (nav->depth() > 1)
            nav->pop();
        settle();
    }
}

// Rows made on a worker name the file's unmapped columns in the record as those made in place do,
// and the pages wait behind the progress overlay meanwhile.
TEST_F(RunWizardTest, RowsMadeOnAWorkerKeepTheUnmappedColumnsNames)
{
    pipeline->stages.clear();
    // The pipeline has no column for "city", so this setting decides that it is kept.
    pipeline->input.keepUnmapped = true;
    QStringList outputs;
    for (bool onAWorker : {false, true}) {
        SCOPED_TRACE(onAWorker);
        std::optional<SmallParallelThreshold> large;
        if (onAWorker)
            large.emplace(2);
        SharedRunValues values = valuesFor("name,n,city\na,1,Oslo\nb,2,Rome\nc,3,Lima\n");
        runWizardHooks().fileRunSetup(values);
        settle();
        next();
        QWidget *matching = nav->topRoute()->content();
        next();
        // The worker may be done before this line is reached, so the overlay is checked just when
        // the dialog is not up yet.
        if (onAWorker && !dialogOnTop()) {
            EXPECT_NE(nav->topRoute()->content(), matching) << "the overlay covers the pages";
        }
        ASSERT_TRUE(waitUntil([&] { return dialogOnTop() != nullptr; }));
        EXPECT_EQ(values.record->unmappedHeaders, QStringList{QStringLiteral("city")});
        outputs << runOutput();
        while (nav->depth() > 1)
            nav->pop();
        settle();
    }
    // The first entry was made in place and the second on a worker. "Oslo" comes from the unmapped
    // column, which shows that its cells were carried along as well as its name.
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_TRUE(outputs[0].contains(QStringLiteral("Oslo"))) << outputs[0].toStdString();
}

TEST_F(RunWizardTest, AnUnreadableStoredRecordIsReset)
{
    awaitTask(preferences->load());
    const QStringList keys = preferences->keys();
    QString runtimeKey;
    // Loading a record that does not exist yet stores one, and the key that was not there before
    // is the one to spoil. The test thus needs no knowledge of how keys are formed.
    awaitTask(store->loadRuntime(nullptr, pipeline->id));
    for (const QString &key : preferences->keys())
        if (!keys.contains(key))
            runtimeKey = key;
    ASSERT_FALSE(runtimeKey.isEmpty());
    awaitTask(preferences->setString(runtimeKey, QStringLiteral("{not json")));
    // start() would hang here, since the action waits until the error dialog is closed, which
    // happens below.
    auto started = track(runPipelineAction(root, session, pipeline, false, csvSource("name,n\na,1\n")));
    ASSERT_TRUE(waitUntil([&] { return !errorShown().isEmpty(); }));
    EXPECT_EQ(errorShown(), QStringLiteral("The saved run settings could not be read; they were reset."));
    nav->pop();
    ASSERT_TRUE(waitUntil([&] { return started->done; }));
    settle();
    EXPECT_EQ(topPage(), QStringLiteral("FileRunSetupPage"));
}

} // namespace
} // namespace qv
