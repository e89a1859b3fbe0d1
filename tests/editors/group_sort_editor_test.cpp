#include "core/model/group_config.h"
#include "core/model/sort_config.h"
#include "editors/group_editor.h"
#include "stage_editor_host.h"
#include "ui/common/kit/card.h"

namespace qv::test {
namespace {

class GroupSortEditors : public StageEditorHost {
protected:
    void SetUp() override
    {
        StageEditorHost::SetUp();
        context.columns = {column("artist"), column("plays", ColumnType::number)};
    }
};

TEST_F(GroupSortEditors, GroupModesAndAddActions)
{
    host(newStageConfig(StageType::group));
    EXPECT_EQ(visibleTexts(QStringLiteral("current_mode")), QStringList{"Current mode: Aggregation"});
    EXPECT_TRUE(find<QLabel>(QStringLiteral("group_columns_hint")));
    EXPECT_EQ(addActionLabels(), (QStringList{"Add group column", "Add aggregation"}));

    clickNamed(QStringLiteral("change_mode"));
    ASSERT_TRUE(find<QWidget>(QStringLiteral("group_mode_chooser")));
    const int before = changes;
    find<QWidget>(QStringLiteral("topn"))->setFocus();
    emit static_cast<Card *>(find<QWidget>(QStringLiteral("topn")))->clicked();
    settle();
    GroupConfig &g = typed<GroupConfig>();
    EXPECT_EQ(g.mode, GroupMode::topn);
    EXPECT_GT(changes, before);
    EXPECT_EQ(addActionLabels(), QStringList{"Add group column"});
    // Digits only; past 32 bits clamps; an emptied field keeps the number.
    typeInto(QStringLiteral("limit"), QStringLiteral("12"));
    EXPECT_EQ(g.limit, 12);
    clearField(QStringLiteral("limit"));
    EXPECT_EQ(g.limit, 12);
    typeInto(QStringLiteral("limit"), QStringLiteral("x99999999999"));
    EXPECT_EQ(g.limit, 2147483647);
}

TEST_F(GroupSortEditors, GroupColumnsAndAggregations)
{
    GroupConfig start;
    start.byColumns = {QStringLiteral("id_artist")};
    host(start);
    // The list offers only the columns not yet grouped by.
    runAddAction(QStringLiteral("Add group column"));
    QStringList offered;
    for (QAbstractButton *b : nav->findChildren<QAbstractButton *>(QStringLiteral("column_row")))
        if (b->isVisible())
            offered << b->accessibleName();
    EXPECT_EQ(offered, QStringList{"plays"});
    clickNamed(QStringLiteral("column_row"), QStringLiteral("plays"));
    GroupConfig &g = typed<GroupConfig>();
    EXPECT_EQ(g.byColumns, (QStringList{"id_artist", "id_plays"}));

    // A new aggregation has "first" and is valid once a source is chosen, name or not.
    runAddAction(QStringLiteral("Add aggregation"));
    EXPECT_FALSE(dialogSaveEnabled());
    chooseColumn(QStringLiteral("artist"));
    EXPECT_EQ(find<QComboBox>(QStringLiteral("aggregate_function"))->currentText(), QStringLiteral("first"));
    EXPECT_TRUE(dialogSaveEnabled());
    press(QStringLiteral("Save"));
    ASSERT_EQ(g.aggs.size(), 1);
    EXPECT_EQ(g.aggs[0].operator_, GroupOperator::first);
    const QString id = g.aggs[0].id;

    // "sum" does not take a text column: "Invalid function", Save off until a fitting one.
    g.aggs[0].operator_ = GroupOperator::sum;
    editor->rebuild();
    settle();
    EXPECT_EQ(visibleTexts(QStringLiteral("row_subtitle")), QStringList{"SUM(artist)"});
    clickNamed(QStringLiteral("aggregation_row"), QString());
    EXPECT_TRUE(find<QLabel>(QStringLiteral("invalid_function")));
    EXPECT_FALSE(dialogSaveEnabled());
    choose(QStringLiteral("aggregate_function"), QStringLiteral("count unique"));
    typeInto(QStringLiteral("aggregation_name"), QStringLiteral("Artists"));
    press(QStringLiteral("Save"));
    EXPECT_EQ(g.aggs[0].id, id);
    EXPECT_EQ(g.aggs[0].name, QStringLiteral("Artists"));
    EXPECT_EQ(visibleTexts(QStringLiteral("row_subtitle")), QStringList{"COUNTUNIQUE(artist)"});
}

// The empty list names the way to add a key that the wide dialog has: its button, not a "+".
TEST_F(GroupSortEditors, AnEmptySortListInTheWideLayoutNamesItsAddButton)
{
    host(newStageConfig(StageType::sort), true);
    EXPECT_EQ(visibleTexts(QString()).count(QStringLiteral("Click \"Add condition\" to add a sort condition.")), 1);
    EXPECT_EQ(visibleTexts(QString()).count(QStringLiteral("Tap + to add a sort condition.")), 0);
}

TEST_F(GroupSortEditors, SortKeys)
{
    host(newStageConfig(StageType::sort));
    EXPECT_EQ(visibleTexts(QString()).count(QStringLiteral("Tap + to add a sort condition.")), 1);
    runAddAction(QStringLiteral("Add condition"));
    EXPECT_FALSE(find<QComboBox>(QStringLiteral("sort_order")));
    EXPECT_FALSE(dialogSaveEnabled());
    press(QStringLiteral("Cancel"));
    EXPECT_TRUE(typed<SortConfig>().conditions.isEmpty());

    runAddAction(QStringLiteral("Add condition"));
    chooseColumn(QStringLiteral("plays"));
    choose(QStringLiteral("sort_order"), QStringLiteral("9 -> 1"));
    // Another column keeps the direction; the labels follow its type.
    chooseColumn(QStringLiteral("artist"));
    EXPECT_EQ(find<QComboBox>(QStringLiteral("sort_order"))->currentText(), QStringLiteral("Z -> A"));
    press(QStringLiteral("Save"));
    SortConfig &s = typed<SortConfig>();
    ASSERT_EQ(s.conditions.size(), 1);
    EXPECT_FALSE(s.conditions[0].ascending);
    EXPECT_EQ(visibleTexts(QStringLiteral("row_subtitle")), QStringList{"Z -> A"});

    // A key on a removed column: "Column not found" and "Unknown"; the stage is invalid.
    s.conditions << SortCondition{QStringLiteral("gone"), true};
    editor->rebuild();
    scaffold->rebuild();
    settle();
    EXPECT_TRUE(visibleTexts(QStringLiteral("row_title")).contains(QStringLiteral("Column not found")));
    EXPECT_TRUE(visibleTexts(QStringLiteral("row_subtitle")).contains(QStringLiteral("Unknown")));
    EXPECT_FALSE(saveEnabled());
}

} // namespace
} // namespace qv::test
