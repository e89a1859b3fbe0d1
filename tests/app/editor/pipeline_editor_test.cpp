// The editor frame: stage contexts, red tab titles, the add menu, the test-input banner.
#include "editor_fixture.h"

#include "app/editor/output_list.h"
#include "app/editor/stage_list.h"
#include "app/editor/stage_settings_page.h"

#include <QTest>

namespace qv {
namespace {

using EditorTest = test::EditorFixture;
using test::addColumnStage;
using test::col;
using test::filterOn;
using test::sortStage;

// Checks what the editor frame derives from a pipeline: the columns each stage can see, which tabs
// turn red, the add menu, the test-input banner and the empty hints. Tests change the shared
// pipeline before open(), since the editor works from it, then act on the editor and compare its
// state with the tab colours and with stored(). Tabs are numbered 0 for inputs, 1 for stages and 2
// for outputs. findColumn looks a column up by id and returns null if there is none; its pointer
// goes into the list passed in and lives no longer than that list.
const ColumnDefinition *findColumn(const QList<ColumnDefinition> &columns, const QString &id)
{
    for (const ColumnDefinition &c : columns)
        if (c.id == id)
            return &c;
    return nullptr;
}

TEST_F(EditorTest, AStageOnACopyHidesItsColumnFromLaterStagesButSavesIt)
{
    // The unset value is a case of its own: it must behave like true, so that only an explicit
    // false keeps the stage off the main table.
    for (std::optional<bool> applyMain :
         {std::optional<bool>(false), std::optional<bool>(), std::optional<bool>(true)}) {
        Stage adder = addColumnStage(QStringLiteral("Add"), QStringLiteral("extra"), QStringLiteral("x1"));
        adder.saveAs = QStringLiteral("saved");
        adder.applyMain = applyMain;
        // The filter uses x1, so it is valid exactly when the stage before it puts x1 into the
        // main table.
        pipeline->stages = {adder, filterOn(QStringLiteral("Use it"), QStringLiteral("x1"))};
        open();
        // An empty optional compared with false gives false, so onCopy holds in the first round
        // only.
        const bool onCopy = applyMain == false;
        const Pipeline &p = *editor->pipeline();
        EXPECT_EQ(findColumn(p.stages[1].schemaContext.columns, QStringLiteral("x1")) != nullptr, !onCopy);
        const SchemaContext &ctx = editor->editorContext();
        // The saved table comes first and the main table last. The saved one has x1 in all three
        // rounds, the main one only when the stage is applied to it.
        ASSERT_EQ(ctx.tableSchemas.size(), 2);
        EXPECT_EQ(ctx.tableSchemas[0].name, QStringLiteral("saved"));
        EXPECT_TRUE(findColumn(ctx.tableSchemas[0].columns, QStringLiteral("x1")));
        EXPECT_EQ(ctx.tableSchemas[1].name, mainTableName());
        EXPECT_EQ(findColumn(ctx.tableSchemas[1].columns, QStringLiteral("x1")) != nullptr, !onCopy);
        EXPECT_EQ(editor->stagesValid(), !onCopy);
        const QColor error = currentScheme().error;
        EXPECT_EQ(editor->scaffold()->tabBar()->tabTextColor(1) == error, onCopy);
        EXPECT_NE(editor->scaffold()->tabBar()->tabTextColor(0), error);
        nav->pop();
        settle();
    }
}

TEST_F(EditorTest, AnOutputOnAVanishedTableIsRedUntilDeleted)
{
    ExportSpec gone(QStringLiteral("no_such_table"), QStringLiteral("csv"));
    gone.fileName = QStringLiteral("out");
    pipeline->exports = {gone};
    // Nothing in the inputs ever turns "Input" red.
    pipeline->input.columns.append(col("", ColumnType::date, QStringLiteral("blank")));
    open();
    showTab(2);
    const QColor error = currentScheme().error;
    EXPECT_FALSE(editor->outputsValid());
    EXPECT_EQ(editor->scaffold()->tabBar()->tabTextColor(2), error);
    EXPECT_NE(editor->scaffold()->tabBar()->tabTextColor(0), error);
    auto *list = editor->findChild<OutputList *>();
    ASSERT_TRUE(list);
    // Deleting is a task. It has to finish before the editor is asked again whether its outputs
    // are valid.
    test::awaitTask(list->deleteExport(0));
    settle();
    EXPECT_TRUE(editor->outputsValid());
    EXPECT_NE(editor->scaffold()->tabBar()->tabTextColor(2), error);
    EXPECT_TRUE(stored().exports.isEmpty());
}

TEST_F(EditorTest, AStageDraggedAboveTheOneAddingItsColumnIsRedAtOnceAndTheOrderIsStored)
{
    pipeline->stages = {addColumnStage(QStringLiteral("Add"), QStringLiteral("extra"), QStringLiteral("x1")),
                        filterOn(QStringLiteral("Use it"), QStringLiteral("x1"))};
    open();
    showTab(1);
    EXPECT_TRUE(editor->stagesValid());
    auto *list = editor->findChild<StageList *>();
    ASSERT_TRUE(list);
    // Moves the filter to index 0, above the stage that adds x1. The rebuild callback is what lets
    // the editor work out the stage contexts again.
    test::awaitTask(reorderStages(list, editor->link(), 1, 0, [this] { editor->rebuild(); }));
    // Checked before settleWrites: the stage must turn invalid without waiting for the write.
    EXPECT_FALSE(editor->stagesValid());
    settleWrites();
    const Pipeline s = stored();
    ASSERT_EQ(s.stages.size(), 2);
    // The new order is stored even though it leaves a stage invalid.
    EXPECT_EQ(s.stages[0].name, QStringLiteral("Use it"));
}

TEST_F(EditorTest, TheAddMenuFollowsTheTab)
{
    open();
    // Indexed by tab, so the order of the rows matters.
    const QList<QStringList> expected = {
        {QStringLiteral("Add column"), QStringLiteral("Add variable"), QStringLiteral("Load columns from file")},
        {QStringLiteral("Add stage")},
        {QStringLiteral("Add output")}};
    for (int tab = 0; tab < 3; ++tab) {
        showTab(tab);
        QStringList labels;
        for (const AddAction &a : editor->scaffold()->fields().addActions)
            labels.append(a.label);
        EXPECT_EQ(labels, expected[tab]);
    }
}

TEST_F(EditorTest, TheBannerShowsTheTestInputUntilTheTabOrPipelineChanges)
{
    open();
    showTab(1);
    auto input = std::make_shared<TestInput>();
    // Two dots, to show that only the last one starts the extension: "orders.march" and ".csv".
    input->name = QStringLiteral("orders.march.csv");
    editor->setTestInput(input);
    settle();
    ASSERT_TRUE(editor->banner());
    EXPECT_EQ(editor->banner()->findChild<QLabel *>(QStringLiteral("test_input_name"))->toolTip(),
              QStringLiteral("orders.march"));
    EXPECT_EQ(editor->banner()->findChild<QLabel *>(QStringLiteral("test_input_extension"))->text(),
              QStringLiteral(".csv"));

    showTab(2);
    // Coming back to the tab must not bring the test input back: leaving it has cleared the input,
    // not just hidden the banner.
    showTab(1);
    EXPECT_FALSE(editor->testInput());
    EXPECT_FALSE(editor->banner());

    // Another pipeline selected: the tab stays, the test data goes.
    editor->setTestInput(input);
    // A copy that differs in nothing but its id, so the id alone must make it count as another
    // pipeline.
    auto other = std::make_shared<Pipeline>(*pipeline);
    other->id = QStringLiteral("other1");
    editor->setPipeline(other);
    settle();
    EXPECT_EQ(editor->currentTab(), 1);
    EXPECT_FALSE(editor->testInput());

    // The banner's own button clears it.
    editor->setTestInput(input);
    settle();
    auto *clear = editor->banner()->findChild<QAbstractButton *>(QStringLiteral("clear_test_input"));
    ASSERT_TRUE(clear);
    clear->click();
    settle();
    EXPECT_FALSE(editor->testInput());
}

TEST_F(EditorTest, EmptyTabsHintOnlyInTheNarrowLayout)
{
    // Without columns and variables the first tab is empty too, so each of the three has a hint to
    // look for.
    pipeline->input = {};
    for (bool wide : {false, true}) {
        open(wide);
        for (int tab = 0; tab < 3; ++tab) {
            showTab(tab);
            QLabel *hint = nullptr;
            // Several tabs may hold a label of this name; the visible one belongs to the tab on
            // show.
            for (QLabel *l : editor->findChildren<QLabel *>(QStringLiteral("empty_hint")))
                if (l->isVisible())
                    hint = l;
            ASSERT_TRUE(hint);
            // The wide layout keeps the label but leaves its text empty, so the text is tested and
            // not whether the label exists.
            EXPECT_EQ(hint->text().isEmpty(), wide);
        }
        EXPECT_EQ(editor->scaffold()->addButton() != nullptr, !wide);
        nav->pop();
        settle();
    }
}

// Each edit the editor makes on the spot, against a store that refuses the write: one dialog, and
// the editor shows what is stored, in memory and on screen.
TEST_F(EditorTest, AnEditTheStoreRefusesLeavesTheEditorShowingWhatIsStored)
{
    struct Case {
        const char *name;
        int tab;
        std::function<void()> edit;
    };
    // Captured by reference and set again after each open(), since the edits run later and need
    // the list of the editor then on screen.
    StageList *list = nullptr;
    // Each case refuses the pipeline's writes from its last step on: what comes before may write too.
    const auto refuseWrites = [this] { platform.failingKeys.insert(pipeline->id); };
    const Case cases[] = {
        {"reorder", 1,
         [&] {
             refuseWrites();
             // From 0 to 3 would give s1, s2, s0, an order that must show up neither in memory nor
             // on screen.
             test::awaitTask(reorderStages(list, editor->link(), 0, 3, [this] { editor->rebuild(); }));
         }},
        {"add below", 1,
         [&] {
             list->cards()[0]->addStageBelow();
             settle();
             qobject_cast<StageSettingsPage *>(nav->topRoute()->content())->pickType(StageType::filter);
             settle();
             // This name and the column refusedColumn below share the word "refused", which the
             // check of the visible labels searches for.
             type(QStringLiteral("stage_name_input"), QStringLiteral("refusedStage"));
             refuseWrites();
             click(QStringLiteral("saveButton"));
         }},
        {"columns from a file", 0,
         [&] {
             chooser->files.append(test::FakeFileChooser::File{QStringLiteral("new.csv"),
                                                               QByteArray("refusedColumn,other\n1,2\n")});
             editor->loadColumns();
             settle();
             click(QStringLiteral("run_local"));
             // In a lambda, a failed ASSERT leaves only the lambda: the case then goes on to the
             // checks below without having refused anything.
             ASSERT_TRUE(test::waitUntil([&] { return top(QStringLiteral("load_columns_form")) != nullptr; }));
             refuseWrites();
             click(QStringLiteral("saveButton"));
         }},
    };
    pipeline->stages = {sortStage(QStringLiteral("s0")), sortStage(QStringLiteral("s1")),
                        sortStage(QStringLiteral("s2"))};
    // The three stages must be in the store first, so that there is a stored state to fall back to
    // and to compare with after each case.
    test::awaitTask(store->updatePipeline(nullptr, *pipeline));
    const std::string storedText = pipelineToJson(*pipeline).dump();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        showTab(c.tab);
        list = editor->findChild<StageList *>();
        c.edit();
        settleWrites();
        EXPECT_TRUE(errorShown().contains(QStringLiteral("failing on purpose"))) << errorShown().toStdString();
        // Closes the one expected dialog. If the failure was reported twice, the second dialog is
        // now on top and the next line sees it.
        click(QStringLiteral("doneButton"));
        EXPECT_EQ(errorShown(), QString()) << "a second dialog";
        // Lifted before the next case, whose early steps may need to write.
        platform.failingKeys.clear();
        // What the platform holds, and what the editor holds.
        const QByteArray held = platform.preferences.value(pipeline->id).toString().toUtf8();
        // The held text is parsed and dumped again, so that only its content is compared with
        // storedText and not its formatting.
        EXPECT_EQ(pipelineToJson(pipelineFromJson(parseJsonDocument(held))).dump(), storedText);
        EXPECT_EQ(pipelineToJson(*pipeline).dump(), storedText);
        QStringList shown;
        for (QLabel *l : editor->findChildren<QLabel *>())
            if (l->isVisible())
                shown.append(l->text());
        const QString onScreen = shown.join(QLatin1Char('|'));
        EXPECT_FALSE(onScreen.contains(QStringLiteral("refused"))) << onScreen.toStdString();
        if (c.tab == 1) {
            // Looked up again because the edit may have rebuilt the tab and replaced the list
            // found before it.
            list = editor->findChild<StageList *>();
            ASSERT_TRUE(list);
            EXPECT_EQ(list->cards().size(), 3);
            // The bound keeps the loop inside the list when the size check above has failed, since
            // EXPECT does not stop the test.
            for (int i = 0; i < std::min<int>(3, list->cards().size()); ++i) {
                QStringList texts;
                for (QLabel *l : list->cards()[i]->findChildren<QLabel *>())
                    texts.append(l->text());
                EXPECT_TRUE(texts.contains(QStringLiteral("s%1").arg(i))) << i << texts.join(u',').toStdString();
            }
        }
        // Cases leave different pages open, such as the settings page after "add below". Going
        // down to the first route gives each the same start.
        while (nav->routes().size() > 1) {
            nav->pop();
            settle();
        }
    }
}

} // namespace
} // namespace qv
