// The "Input" tab: confirmed changes of columns and variables, and the column dialog.
#include "editor_fixture.h"

#include "app/editor/input_panel.h"
#include "core/model/group_config.h"
#include "ui/common/kit/card.h"

#include <QComboBox>

namespace qv {
namespace {

using InputTest = test::EditorFixture;
using test::awaitTask;

// Adds shortcuts for the panel and its column dialog. They search anew on each call, because a
// dialog opened later has its own widgets; save() is null when the topmost route has no save
// button.
class InputPanelTest : public InputTest {
protected:
    InputPanel *panel() { return editor->findChild<InputPanel *>(); }
    QPushButton *save() { return top<QPushButton>(QStringLiteral("saveButton")); }
    // Gives an empty string both when the dialog shows no error and when no such label exists.
    QString dialogError()
    {
        auto *l = top<QLabel>(QStringLiteral("column_error"));
        return l ? l->text() : QString();
    }
    // Calls the action straight from the scaffold's fields instead of clicking through a menu. A
    // label that matches nothing does nothing, and the test then fails at the dialog it expected.
    void runAction(const QString &label)
    {
        for (const AddAction &a : editor->scaffold()->fields().addActions)
            if (a.label == label)
                a.action(editor->scaffold());
        settle();
    }
};

// Covers both ends of the dialog: a cancelled column leaves the three stored ones alone, and a
// saved variable appears in the store and in the shared pipeline.
TEST_F(InputPanelTest, AddingAColumnOrVariableStoresItOnSaveAndNothingOnCancel)
{
    open();
    runAction(QStringLiteral("Add column"));
    // A new entry starts with an empty name, so the error shows and saving is blocked before
    // anything is typed.
    EXPECT_EQ(dialogError(), QStringLiteral("Column name is empty."));
    EXPECT_FALSE(save()->isEnabled());
    type(QStringLiteral("column_name"), QStringLiteral("d"));
    EXPECT_TRUE(save()->isEnabled());
    type(QStringLiteral("column_name"), QString());
    EXPECT_FALSE(save()->isEnabled());
    click(QStringLiteral("cancelButton"));
    // Waiting even after a cancel gives a wrongly started write the time to reach the store, where
    // the count would show it.
    settleWrites();
    EXPECT_EQ(stored().input.columns.size(), 3);

    runAction(QStringLiteral("Add variable"));
    type(QStringLiteral("column_name"), QStringLiteral("limit"));
    click(QStringLiteral("saveButton"));
    settleWrites();
    EXPECT_FALSE(overlayOpen());
    // The new variable is appended: "v" stays at index 0 and "limit" takes index 1.
    ASSERT_EQ(stored().input.variables.size(), 2);
    EXPECT_EQ(stored().input.variables[1].name, QStringLiteral("limit"));
    EXPECT_EQ(pipeline->input.variables.size(), 2);
}

// The fixture has columns a, b, c and variable v. So "v" is refused for a variable but accepted
// for a column, and "b" is refused for a new column but accepted for the column that already bears
// it.
TEST_F(InputPanelTest, NameChecksAreSeparatePerKindAndSkipTheEditedEntry)
{
    open();
    // A new variable may not take a variable's name; a column may.
    runAction(QStringLiteral("Add variable"));
    type(QStringLiteral("column_name"), QStringLiteral("v"));
    EXPECT_EQ(dialogError(), QStringLiteral("A variable named v already exists."));
    EXPECT_FALSE(save()->isEnabled());
    click(QStringLiteral("cancelButton"));
    runAction(QStringLiteral("Add column"));
    type(QStringLiteral("column_name"), QStringLiteral("v"));
    EXPECT_TRUE(save()->isEnabled());
    type(QStringLiteral("column_name"), QStringLiteral("b"));
    EXPECT_EQ(dialogError(), QStringLiteral("A column named b already exists."));
    click(QStringLiteral("cancelButton"));

    // Retyping the edited column's own name is no clash.
    editInputColumn(editor, editor->link(), editor->editorContext(), 1, [] {});
    settle();
    EXPECT_TRUE(save()->isEnabled());
    // Going through "bb" makes the return to "b" a real edit, so the name check runs on it.
    type(QStringLiteral("column_name"), QStringLiteral("bb"));
    type(QStringLiteral("column_name"), QStringLiteral("b"));
    EXPECT_TRUE(dialogError().isEmpty());
    EXPECT_TRUE(save()->isEnabled());
}

// With the group stage, "b" exists only before the stages and "avg_score" only after them. A check
// against the wrong table would accept the first and refuse the second, so the two names together
// tell which table is used.
TEST_F(InputPanelTest, NamesAreCheckedAgainstTheInputColumnsNotTheTableAfterTheStages)
{
    // After this stage the main table holds "a" and "avg_score" only.
    Stage group;
    group.name = QStringLiteral("Group");
    defaultStageConfig(group, StageType::group);
    auto &config = std::get<GroupConfig>(*group.config);
    config.byColumns = {QStringLiteral("a")};
    config.aggs = {
        Aggregation(QStringLiteral("avg_score"), GroupOperator::avg, QStringLiteral("b"), QStringLiteral("agg1"))};
    pipeline->stages = {group};
    // SetUp stored the pipeline without a stage, so the store is brought level with the shared
    // object before the editor opens.
    awaitTask(store->updatePipeline(nullptr, *pipeline));
    open();
    runAction(QStringLiteral("Add column"));
    type(QStringLiteral("column_name"), QStringLiteral("b"));
    EXPECT_EQ(dialogError(), QStringLiteral("A column named b already exists."));
    type(QStringLiteral("column_name"), QStringLiteral("avg_score"));
    EXPECT_TRUE(dialogError().isEmpty());
    EXPECT_TRUE(save()->isEnabled());
    click(QStringLiteral("cancelButton"));

    // Renaming through the tile of "a" meets the other input columns too.
    const QList<ColumnListTile *> tiles = panel()->findChildren<ColumnListTile *>();
    // One tile for each input column, in their order, so tiles[0] is "a". The group stage does not
    // reduce them.
    ASSERT_EQ(tiles.size(), 3);
    Q_EMIT tiles[0]->findChild<Card *>()->clicked();
    settle();
    type(QStringLiteral("column_name"), QStringLiteral("c"));
    EXPECT_EQ(dialogError(), QStringLiteral("A column named c already exists."));
    EXPECT_FALSE(save()->isEnabled());
}

// Switches the type from date to number and back. The type ends as it began, so an empty format
// and locale can come only from the changes in between, not from comparing the first type with the
// last.
TEST_F(InputPanelTest, ChangingTheTypeClearsFormatAndLocale)
{
    pipeline->input.columns[0].type = ColumnType::date;
    pipeline->input.columns[0].format = QStringLiteral("{::dd}.{::MM}.{::yyyy}");
    pipeline->input.columns[0].locale = QStringLiteral("de-DE");
    open();
    editInputColumn(editor, editor->link(), editor->editorContext(), 0, [] {});
    settle();
    auto *typeMenu = top<QComboBox>(QStringLiteral("column_type"));
    ASSERT_TRUE(typeMenu);
    // The menu's index is used as the enum's value. setCurrentIndex() does not emit activated(),
    // which Qt sends for a user's choice, so the test emits it by hand.
    for (int t : {int(ColumnType::number), int(ColumnType::date)}) {
        typeMenu->setCurrentIndex(t);
        emit typeMenu->activated(t);
        settle();
    }
    // An empty format is shown as "Unknown" on the button.
    EXPECT_EQ(top<QPushButton>(QStringLiteral("input_format"))->text(), QStringLiteral("Unknown"));
    click(QStringLiteral("saveButton"));
    settleWrites();
    const ColumnDefinition c = stored().input.columns[0];
    EXPECT_EQ(c.type, ColumnType::date);
    EXPECT_TRUE(c.format.isEmpty());
    EXPECT_TRUE(c.locale.isEmpty());
}

// The first half changes the options and cancels; the second switches them off and saves. The
// variable's value and format are not touched in either, and must survive the save.
TEST_F(InputPanelTest, OptionEditsOfAVariableLastOnlyUntilCancelAndEditingKeepsTheWholeVariable)
{
    pipeline->input.variables[0].options = QStringList{QStringLiteral("one")};
    pipeline->input.variables[0].value = QStringLiteral("kept");
    pipeline->input.variables[0].format = QStringLiteral("fmt");
    awaitTask(store->updatePipeline(nullptr, *pipeline));
    open();
    editVariable(editor, editor->link(), editor->editorContext(), 0, [] {});
    settle();
    // Removes "one", the single option, before "two" is added, so a leak into the pipeline would
    // show as a different list.
    click(QStringLiteral("delete_option"));
    click(QStringLiteral("add_option"));
    type(QStringLiteral("option_input"), QStringLiteral("two"));
    // Both dialogs have a button of this name; click() takes the one on the topmost route, so the
    // inner dialog has to be closed first.
    click(QStringLiteral("saveButton"));   // the option dialog
    click(QStringLiteral("cancelButton")); // the column dialog
    settleWrites();
    // Looks at the shared object, not the store: a dialog that edited the variable's own list in
    // place would show here even though nothing was written.
    EXPECT_EQ(pipeline->input.variables[0].options, QStringList{QStringLiteral("one")});

    editVariable(editor, editor->link(), editor->editorContext(), 0, [] {});
    settle();
    // The variable has options, so this click turns the selection off, and saving leaves `options`
    // absent rather than an empty list.
    click(QStringLiteral("enable_var_select"));
    click(QStringLiteral("saveButton"));
    settleWrites();
    const ColumnDefinition v = stored().input.variables[0];
    EXPECT_FALSE(v.options.has_value());
    EXPECT_EQ(v.value, QStringLiteral("kept"));
    EXPECT_EQ(v.format, QStringLiteral("fmt"));
}

// Calls the edit functions directly, with no dialog to save. Each is awaited before the next
// starts, and its callback tells the editor that the pipeline changed.
TEST_F(InputPanelTest, DeletesAndTheKeepSwitchAreStoredAtOnce)
{
    open();
    awaitTask(deleteInputColumn(panel(), editor->link(), 0, [this] { editor->onPipelineChanged(); }));
    awaitTask(deleteVariable(panel(), editor->link(), 0, [this] { editor->onPipelineChanged(); }));
    awaitTask(setKeepUnmapped(panel(), editor->link(), true, [this] { editor->onPipelineChanged(); }));
    settleWrites();
    const Pipeline s = stored();
    // Deleting index 0 removes "a", so "b" moves up to the front.
    EXPECT_EQ(s.input.columns.size(), 2);
    EXPECT_EQ(s.input.columns[0].name, QStringLiteral("b"));
    EXPECT_TRUE(s.input.variables.isEmpty());
    EXPECT_TRUE(s.input.keepUnmapped);
}

// Follows a refused delete through every place that could disagree: the overlay, the error
// message, the shared pipeline, the platform's raw text and the store. The edit that follows shows
// that the refused change is not kept back and written later.
TEST_F(InputPanelTest, AFailingWriteClosesTheOverlayShowsWhyAndShowsWhatIsStored)
{
    open();
    // From here each write of a string preference fails, until the set is cleared further down.
    platform.failing.insert(QStringLiteral("preferences/setString"));
    awaitTask(deleteInputColumn(panel(), editor->link(), 0, [this] { editor->onPipelineChanged(); }));
    settleWrites();
    EXPECT_FALSE(overlayOpen());
    EXPECT_TRUE(errorShown().contains(QStringLiteral("failing on purpose")));
    // A change the store refused is not shown as made: the editor goes back to what is stored.
    EXPECT_EQ(pipeline->input.columns.size(), 3);
    // What the platform holds is the pipeline before the change, and so is what a list reload reads.
    const QString text = platform.preferences.value(pipeline->id).toString();
    // Parses the text that the platform holds under the pipeline's id, so anything the store might
    // keep in memory cannot hide a difference.
    EXPECT_EQ(pipelineFromJson(parseJsonDocument(text.toUtf8())).input.columns.size(), 3);
    EXPECT_EQ(stored().input.columns.size(), 3);

    // Once writes go through again, the next edit keeps the column whose delete was refused.
    platform.failing.clear();
    awaitTask(setKeepUnmapped(panel(), editor->link(), true, [this] { editor->onPipelineChanged(); }));
    settleWrites();
    // The text under this id is the whole pipeline, so a delete left over in memory would have
    // been written along with the switch and left two columns.
    const QString later = platform.preferences.value(pipeline->id).toString();
    EXPECT_EQ(pipelineFromJson(parseJsonDocument(later.toUtf8())).input.columns.size(), 3);
}

// Compares the complete text, so any change of wording or line breaks in the help has to be made
// here as well.
TEST_F(InputPanelTest, TheHelpShowsTheWholeText)
{
    open();
    showKeepUnmappedHelp(editor, false);
    settle();
    auto *text = top<QLabel>(QStringLiteral("keep_unmapped_text"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(),
              QStringLiteral(
                  "Automatically include unmapped columns in your output files when you run the pipeline. This "
                  "allows you to:\n\n- Focus on data processing logic: By ignoring unused columns, you can "
                  "concentrate on the core transformations happening within your pipeline.\n\n- Build generic "
                  "pipelines: This functionality makes it easier to create pipelines that only require essential "
                  "input columns.\nFor example, imagine a pipeline that sorts and retrieves the top 10 records in "
                  "each group. You'd only need two generic input columns: \"sort_by\" and \"group_by.\" Simply "
                  "map these to the corresponding columns in your input file when running the pipeline.\n\n"
                  "Important note:\n\n- Unmapped columns are only included in output files. They will not be "
                  "displayed in stage test results because the stage test reflects Quorvellan's internal data "
                  "structure, not the final formatted output.\n\n- Keep in mind that unmapped columns will be "
                  "dropped entirely if your pipeline includes a group-aggregation stage. This is because "
                  "aggregation operations generate new columns and replace old ones entirely. "));
    // The help is only for reading, so its dialog offers nothing to save.
    EXPECT_FALSE(top<QPushButton>(QStringLiteral("saveButton")));
}

} // namespace
} // namespace qv
