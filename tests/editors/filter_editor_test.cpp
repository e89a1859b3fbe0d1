/*
 * Drives the filter stage editor: adding, editing, linking and deleting conditions and groups, and
 * the effect on Save. A condition is edited in a dialog with its own Save, while the stage has
 * another, so the tests check the two separately. The dialog's edits reach the stored root group
 * only through its Save; linking and deleting rows act on that group directly. Tests that change
 * the config by hand rebuild the editor before looking at it again.
 */
#include "core/model/filter_config.h"
#include "stage_editor_host.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/kit/segmented_button.h"
#include "ui/common/kit/toggle_switch.h"

namespace qv::test {
namespace {

class FilterEditor : public StageEditorHost {
protected:
    // The base is set up first, then the columns are filled in before any test hosts an editor.
    // Two text columns allow a change of column without a change of type.
    void SetUp() override
    {
        StageEditorHost::SetUp();
        context.columns = {column("name"), column("city"), column("qty", ColumnType::number),
                           column("day", ColumnType::date)};
    }
    FilterCondition &root() { return typed<FilterConfig>().condition; }
    // Null when the dialog has no plain value field, so tests dereference it only while a text or
    // number column with a typed value is chosen.
    QLineEdit *valueEdit() const
    {
        auto *f = find<OutlinedField>(QStringLiteral("condition_value_input"));
        return f ? f->lineEdit() : nullptr;
    }
};

TEST_F(FilterEditor, NumberConditionTakesOnlyNumbers)
{
    host(newStageConfig(StageType::filter));
    runAddAction(QStringLiteral("Add condition"));
    chooseColumn(QStringLiteral("qty"));
    EXPECT_EQ(find<QComboBox>(QStringLiteral("condition_operator"))->currentText(), QStringLiteral("="));
    EXPECT_FALSE(dialogSaveEnabled());
    // Letters never reach the field. The "1,5" further down does, yet leaves Save off: what may be
    // typed is wider than what counts as a number.
    typeInto(QStringLiteral("condition_value_input"), QStringLiteral("abc"));
    EXPECT_EQ(valueEdit()->text(), QString());
    EXPECT_FALSE(dialogSaveEnabled());
    typeInto(QStringLiteral("condition_value_input"), QStringLiteral("1,5"));
    EXPECT_EQ(valueEdit()->text(), QStringLiteral("1,5"));
    EXPECT_FALSE(dialogSaveEnabled());
    // The error text is checked after a value has been entered and removed, not on the untouched
    // field.
    clearField(QStringLiteral("condition_value_input"));
    EXPECT_FALSE(find<OutlinedField>(QStringLiteral("condition_value_input"))->errorText().isEmpty());
    typeInto(QStringLiteral("condition_value_input"), QStringLiteral("12"));
    EXPECT_TRUE(dialogSaveEnabled());
    press(QStringLiteral("Save"));
    ASSERT_EQ(root().conditions.size(), 1u);
    EXPECT_EQ(root().conditions[0].operator_, Operator::numEq);
    EXPECT_EQ(root().conditions[0].value, QStringLiteral("12"));
    EXPECT_TRUE(saveEnabled());
    EXPECT_EQ(visibleTexts(QStringLiteral("row_subtitle")), QStringList{"= 12"});
}

TEST_F(FilterEditor, ColumnTypeChangeResetsOperatorAndValue)
{
    FilterConfig start;
    FilterCondition leaf;
    leaf.columnId = QStringLiteral("id_name");
    // Operator and case flag are set explicitly, so the dialog has to load them from the stored
    // condition.
    leaf.operator_ = Operator::textStartsWith;
    leaf.value = QStringLiteral("A");
    leaf.caseSensitive = false;
    start.condition.conditions.push_back(leaf);
    host(start);
    clickNamed(QStringLiteral("condition_row"), QStringLiteral("name"));
    EXPECT_FALSE(find<ToggleSwitch>(QStringLiteral("case_sensitive"))->isChecked());
    // Both columns are text, so operator and value are kept. The move to "day" below changes the
    // type, which puts the operator back to "is" and swaps in the date field.
    chooseColumn(QStringLiteral("city"));
    EXPECT_EQ(find<QComboBox>(QStringLiteral("condition_operator"))->currentText(), QStringLiteral("starts with"));
    EXPECT_EQ(valueEdit()->text(), QStringLiteral("A"));
    chooseColumn(QStringLiteral("day"));
    EXPECT_EQ(find<QComboBox>(QStringLiteral("condition_operator"))->currentText(), QStringLiteral("is"));
    EXPECT_TRUE(find<QWidget>(QStringLiteral("date_value_field")));
    // Cancel keeps the stored condition as it was.
    press(QStringLiteral("Cancel"));
    // Compares the whole condition, so no edit made in the dialog may have leaked into the config
    // before Save.
    EXPECT_EQ(root().conditions[0], leaf);
}

TEST_F(FilterEditor, BlankTestsAndVariables)
{
    // The only variable is a number, so it is offered for "qty" but not for the text column
    // "name".
    context.variables = {column("limit", ColumnType::number)};
    host(newStageConfig(StageType::filter));
    runAddAction(QStringLiteral("Add condition"));
    chooseColumn(QStringLiteral("name"));
    // No text variable: the list is empty and Save stays off.
    find<ToggleSwitch>(QStringLiteral("use_variable"))->click();
    settle();
    EXPECT_EQ(find<QComboBox>(QStringLiteral("condition_variable"))->count(), 0);
    EXPECT_FALSE(dialogSaveEnabled());
    // "is blank" hides the value and both switches; the hidden variable flag keeps it invalid.
    choose(QStringLiteral("condition_operator"), QStringLiteral("is blank"));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("use_variable")));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("case_sensitive")));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("condition_variable")));
    EXPECT_FALSE(dialogSaveEnabled());
    // Going back to "is" brings the switch into view again, so that it can be turned off. After
    // that "is blank" is complete without a value.
    choose(QStringLiteral("condition_operator"), QStringLiteral("is"));
    find<ToggleSwitch>(QStringLiteral("use_variable"))->click();
    settle();
    choose(QStringLiteral("condition_operator"), QStringLiteral("is blank"));
    EXPECT_TRUE(dialogSaveEnabled());
    press(QStringLiteral("Cancel"));
    EXPECT_TRUE(root().conditions.empty());

    // A number column lists the number variable.
    runAddAction(QStringLiteral("Add condition"));
    chooseColumn(QStringLiteral("qty"));
    find<ToggleSwitch>(QStringLiteral("use_variable"))->click();
    settle();
    // The chosen variable takes the place of a typed value, so Save turns on with nothing entered,
    // and the row shows the variable's name after the operator.
    choose(QStringLiteral("condition_variable"), QStringLiteral("limit"));
    EXPECT_TRUE(dialogSaveEnabled());
    press(QStringLiteral("Save"));
    EXPECT_EQ(visibleTexts(QStringLiteral("row_subtitle")), QStringList{"= limit"});
}

TEST_F(FilterEditor, LinkRowRemovedColumnsAndGroups)
{
    FilterConfig start;
    FilterCondition ok;
    ok.columnId = QStringLiteral("id_name");
    ok.value = QStringLiteral("x");
    // Differs from the valid condition only in its column id, so the missing column alone makes
    // the stage invalid.
    FilterCondition gone = ok;
    gone.columnId = QStringLiteral("removed");
    start.condition.conditions = {ok};
    host(start);
    // A single condition has nothing to be joined with, so the link control appears only once the
    // second one is added.
    EXPECT_FALSE(find<SegmentedButton>(QStringLiteral("condition_link")));
    EXPECT_TRUE(saveEnabled());

    // This goes past the editor, so the editor and the scaffold around it are both rebuilt by hand
    // before rows and Save are checked.
    root().conditions.push_back(gone);
    editor->rebuild();
    scaffold->rebuild();
    settle();
    EXPECT_FALSE(saveEnabled());
    EXPECT_TRUE(visibleTexts(QStringLiteral("row_subtitle")).contains(QStringLiteral("Invalid operator")));
    auto *link = find<SegmentedButton>(QStringLiteral("condition_link"));
    ASSERT_TRUE(link);
    // Taken just before the click, so the check counts only changes reported from here on.
    const int before = changes;
    link->setCurrentIndex(1);
    settle();
    EXPECT_EQ(root().op, QStringLiteral("OR"));
    EXPECT_GT(changes, before);

    // Deleting the broken row turns Save on.
    const QList<QWidget *> rows = nav->findChildren<QWidget *>(QStringLiteral("condition_row"));
    // All rows share one object name, so the broken one is picked by its accessible name, and
    // hidden rows are passed over.
    QWidget *broken = nullptr;
    for (QWidget *r : rows)
        if (r->isVisible() && r->accessibleName() == QLatin1String("Column not found"))
            broken = r;
    ASSERT_TRUE(broken);
    broken->findChild<QAbstractButton *>(QStringLiteral("delete_row"))->click();
    settle();
    EXPECT_EQ(root().conditions.size(), 1u);
    EXPECT_TRUE(saveEnabled());

    // A new group closed with going back is still appended, empty and valid.
    runAddAction(QStringLiteral("Add condition group"));
    ASSERT_TRUE(find<QWidget>(QStringLiteral("condition_group_page")));
    // Leaves the group page by navigation alone, without pressing any Save.
    nav->pop();
    settle();
    ASSERT_EQ(root().conditions.size(), 2u);
    EXPECT_TRUE(root().conditions[1].group);
    EXPECT_TRUE(saveEnabled());
}

TEST_F(FilterEditor, EmptyHintOnlyInTheNarrowLayout)
{
    host(newStageConfig(StageType::filter));
    EXPECT_EQ(visibleTexts(QString()).count(QStringLiteral("Tap + to add a filter condition.")), 1);
    // The first host is closed before the second, so the count of 0 can't be upset by the hint
    // still showing in the earlier editor.
    closeAll();
    host(newStageConfig(StageType::filter), true);
    EXPECT_EQ(visibleTexts(QString()).count(QStringLiteral("Tap + to add a filter condition.")), 0);
}

} // namespace
} // namespace qv::test
