// "Test" of a stage: choosing the test input once, running up to the stage, showing its table.
#include "editor_fixture.h"

#include "app/editor/stage_list.h"
#include "app/editor/stage_test.h"
#include "runtime/run_state.h"
#include "runtime/ui/result_table_view.h"
#include "runtime/ui/run_dialog.h"
#include "runtime/ui/run_platform.h"
#include "runtime/ui/variable_input_page.h"
#include "tables/ui/run_wizard_page.h"

#include <QTemporaryDir>

namespace qv {
namespace {

using test::addColumnStage;
using test::awaitTask;
using test::waitUntil;

// The fixture opens an editor over a stored pipeline of five stages, and its helpers act on
// whatever page is topmost in the navigator. A test presses a card's test action, walks the pages
// with next(), then hands the run dialog to runDialog(). Since each helper looks at the current
// top page, their order must follow the order in which the pages appear.
class StageTestingTest : public test::EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        platform.temporaryDirectory = temp.path();
        setRunPlatform(platform.messenger());
        // Stage i adds column xi, so the columns of a result tell how many stages ran.
        for (int i = 1; i <= 5; ++i)
            pipeline->stages.append(addColumnStage(QStringLiteral("add %1").arg(i), QStringLiteral("x%1").arg(i),
                                                   QStringLiteral("x%1").arg(i)));
        // The update is awaited, so the five stages are stored before open() runs.
        awaitTask(store->updatePipeline(nullptr, *pipeline));
        open();
        showTab(1);
    }

    StageList *list() { return editor->findChild<StageList *>(); }

    // Looked up anew on each call, because pages are pushed and popped between calls; it equals
    // the editor when nothing lies over it.
    QWidget *topContent() { return nav->topRoute()->content(); }

    // Presses "Next" of the wizard page on top, typing a value into a variable page first.
    void next()
    {
        if (auto *variables = qobject_cast<VariableInputPage *>(topContent())) {
            variables->findChild<QLineEdit *>()->setText(QStringLiteral("v"));
            variables->scaffold()->saveButton()->click();
        } else {
            auto *page = qobject_cast<RunWizardPage *>(topContent());
            // ASSERT_TRUE returns from next() only, before settle(); the calling test carries on
            // with its following line.
            ASSERT_TRUE(page) << topContent()->objectName().toStdString();
            page->scaffold()->saveButton()->click();
        }
        settle();
    }

    // Starts the run dialog on top and waits for its end; `cancel` cancels it instead.
    RunDialog *runDialog(bool cancel = false)
    {
        auto *dialog = qobject_cast<RunDialog *>(topContent());
        // With another page on top this returns null and records no failure itself.
        if (!dialog)
            return nullptr;
        if (cancel) {
            // startRun() is not called on this path, so the dialog is cancelled without this
            // helper having started it.
            dialog->cancelRun();
        } else {
            dialog->startRun();
            // The run ends asynchronously, and onRunNext() is meant for a dialog that has reached
            // its complete phase.
            EXPECT_TRUE(waitUntil([&] { return dialog->phase() == RunDialog::complete; }));
            dialog->onRunNext();
        }
        settle();
        return dialog;
    }

    QTemporaryDir temp;
};

TEST_F(StageTestingTest, TheFirstTestChoosesTheInputAndLaterOnesReuseIt)
{
    chooser->files = {test::FakeFileChooser::File{QStringLiteral("data.CSV"), "a,b,c\n1,2,3\n4,5,6\n"}};
    // Cards count from 0, so this is the third stage and the run covers stages 1 to 3.
    list()->cards()[2]->testStage();
    settle();
    click(QStringLiteral("run_local"));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<RunWizardPage *>(topContent()) != nullptr; }));
    next(); // data range
    next(); // column matching
    next(); // variables
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<RunDialog *>(topContent()) != nullptr; }));
    auto *dialog = qobject_cast<RunDialog *>(topContent());
    EXPECT_EQ(dialog->shownStageCount(), 3);
    runDialog();
    // The table after stage 3 is shown; the editor keeps the input once it is closed.
    ASSERT_TRUE(waitUntil([&] { return topContent()->findChild<ResultTableView *>() != nullptr; }));
    ResultTableModel *shown = topContent()->findChild<ResultTableView *>()->model();
    // The CSV has a header and two data lines, and the stages add columns, not rows: 2 rows, and 3
    // file columns plus x1 to x3 make 6.
    EXPECT_EQ(shown->rowCount(), 2);
    EXPECT_EQ(shown->columnCount(), 6);
    nav->pop();
    // The input reaches the editor some time after the table is closed, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return editor->testInput() != nullptr; }));
    std::shared_ptr<TestInput> input = editor->testInput();
    EXPECT_EQ(input->name, QStringLiteral("data.CSV"));
    EXPECT_TRUE(input->record.prepareOnly);
    ASSERT_TRUE(input->runState);
    QStringList names;
    for (const auto &[id, c] : input->runState->columnMap)
        names.append(c.column.name);
    // The list comparison is sensitive to order, so iterating the column map must yield the file's
    // columns first, then the added ones in stage order.
    EXPECT_EQ(names, (QStringList{"a", "b", "c", "x1", "x2", "x3"}));
    EXPECT_EQ(platform.events.size() > 0, true);
    // Kept as a number, so that the count after the second test can be compared with it: equal
    // counts mean that no file selector was opened again.
    const int selectors = int(std::count_if(platform.events.begin(), platform.events.end(),
                                            [](const auto &e) { return e.name == QLatin1String("OpenSelector"); }));
    EXPECT_EQ(selectors, 1);

    // A later test runs at once on the same input.
    list()->cards()[0]->testStage();
    settle();
    // The dialog is on top without any wizard page in between, and the first card runs one stage
    // only.
    ASSERT_TRUE(qobject_cast<RunDialog *>(topContent()));
    EXPECT_EQ(qobject_cast<RunDialog *>(topContent())->shownStageCount(), 1);
    // A cancelled run shows no result.
    runDialog(true);
    EXPECT_EQ(topContent(), editor);
    EXPECT_EQ(selectors, int(std::count_if(platform.events.begin(), platform.events.end(), [](const auto &e) {
                  return e.name == QLatin1String("OpenSelector");
              })));
}

TEST_F(StageTestingTest, LeavingTheWizardChoosesNothing)
{
    chooser->files = {test::FakeFileChooser::File{QStringLiteral("data.csv"), "a,b,c\n1,2,3\n"}};
    list()->cards()[0]->testStage();
    settle();
    click(QStringLiteral("run_local"));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<RunWizardPage *>(topContent()) != nullptr; }));
    qobject_cast<RunWizardPage *>(topContent())->scaffold()->cancelButton()->click();
    settle();
    settle();
    EXPECT_EQ(topContent(), editor);
    // Cancelling on the first wizard page leaves the editor without an input, although a file had
    // been picked.
    EXPECT_FALSE(editor->testInput());
}

TEST_F(StageTestingTest, AValueThatStopsTheConversionShowsTheErrorAndNoDialog)
{
    // Column "a" is declared a number, while its only data line holds text, so the conversion has
    // to fail.
    pipeline->input.columns = {test::col("a", ColumnType::number)};
    auto input = std::make_shared<TestInput>();
    input->record = newTestInputRecord();
    input->record.mapColumnConfig.set(QStringLiteral("a"), ColumnMapping{true, 0, std::nullopt});
    // release() gives up the loaded source and the shared_ptr takes ownership in the same
    // expression.
    input->source = std::shared_ptr<InputSource>(
        awaitTask(loadInputSource(QStringLiteral("csv"), std::make_unique<BufferByteStream>("a\nnot a number\n")))
            .release());
    input->source->applyLoadConfig(input->record.loadConfig);
    input->name = QStringLiteral("bad.csv");
    // Setting the input directly takes the place of the file selector and wizard, so testStage()
    // starts from this source.
    editor->setTestInput(input);
    settle();
    list()->cards()[0]->testStage();
    settle();
    EXPECT_FALSE(errorShown().isEmpty());
    // The failed conversion must leave no run state on the shared input, unlike the successful run
    // in the first test.
    EXPECT_FALSE(input->runState);
}

} // namespace
} // namespace qv
