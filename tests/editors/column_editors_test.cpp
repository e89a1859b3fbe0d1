/*
 * Drives the add-column and update-column stage editors through their widgets and checks the stage
 * config they write. Each test fills the context if it needs columns, hosts a config, acts on
 * named controls, and then compares the config with what the editor shows and whether Save is on.
 * Widget lookups and the settling of the UI come from the shared host, which also holds the
 * config, the context and the change counter.
 */
#include "core/model/add_column_config.h"
#include "core/model/update_column_config.h"
#include "core/model/value_source.h"
#include "stage_editor_host.h"
#include "ui/common/kit/segmented_button.h"
#include "ui/common/kit/toggle_switch.h"

namespace qv::test {
namespace {

class ColumnEditors : public StageEditorHost {
protected:
    // Looked up again at every call, since a change of column type rebuilds the segments. Null
    // while the editor shows none, as before an update stage has a column.
    SegmentedButton *segments() const { return find<SegmentedButton>(QStringLiteral("value_type")); }
    // Picks by label because the position depends on the column type. A label that isn't offered
    // gives index -1 rather than a failure here, and the assertion leaves only this helper, not
    // the calling test.
    void chooseSegment(const QString &label)
    {
        SegmentedButton *s = segments();
        ASSERT_TRUE(s);
        s->setCurrentIndex(int(s->segments().indexOf(label)));
        settle();
    }
};

TEST_F(ColumnEditors, AddColumnNameDecidesSave)
{
    host(newStageConfig(StageType::addColumn));
    EXPECT_FALSE(saveEnabled());
    ASSERT_TRUE(segments());
    EXPECT_EQ(segments()->segments(), (QStringList{"Text", "Formula", "API"}));
    EXPECT_EQ(segments()->currentIndex(), 0);
    typeInto(QStringLiteral("column_name"), QStringLiteral("Total"));
    EXPECT_EQ(typed<AddColumnConfig>().column.name, QStringLiteral("Total"));
    EXPECT_TRUE(saveEnabled());
    clearField(QStringLiteral("column_name"));
    EXPECT_TRUE(typed<AddColumnConfig>().column.name.isEmpty());
    EXPECT_FALSE(saveEnabled());
}

TEST_F(ColumnEditors, ValueTypeChoicesWriteTheirStartingState)
{
    host(newStageConfig(StageType::addColumn));
    // A reference into the hosted config, so each check below reads what the editor has just
    // written.
    ColumnDefinition &c = typed<AddColumnConfig>().column;
    chooseSegment(QStringLiteral("Formula"));
    EXPECT_EQ(c.value, QStringLiteral("="));
    EXPECT_TRUE(c.formula);
    chooseSegment(QStringLiteral("API"));
    ASSERT_TRUE(c.webhook);
    EXPECT_EQ(*c.webhook, defaultWebhookConfig());
    EXPECT_FALSE(c.formula);
    chooseSegment(QStringLiteral("Text"));
    EXPECT_FALSE(c.webhook);
    EXPECT_TRUE(c.value.isEmpty());

    // Changing the type rebuilds the segments; "Date" writes TODAY() without the formula flag.
    choose(QStringLiteral("column_type"), QStringLiteral("date"));
    EXPECT_EQ(c.type, ColumnType::date);
    EXPECT_EQ(segments()->segments(), (QStringList{"Date", "Formula"}));
    // Passing through "Formula" first puts "=" and the formula flag in place, so the checks show
    // that "Date" replaces the one and clears the other.
    chooseSegment(QStringLiteral("Formula"));
    chooseSegment(QStringLiteral("Date"));
    EXPECT_EQ(c.value, QStringLiteral("TODAY()"));
    EXPECT_FALSE(c.formula);
    EXPECT_GT(changes, 0);
}

TEST_F(ColumnEditors, AiSourceSelectsNoSegmentAndTypeChangeDropsUnshowableSources)
{
    // Starts with two sources at once, which gives the index -1 below: no segment stands for this
    // state.
    AddColumnConfig start;
    start.column.name = QStringLiteral("Summary");
    start.column.autofill = TextGenerationConfig();
    start.column.webhook = defaultWebhookConfig();
    host(start);
    EXPECT_EQ(segments()->currentIndex(), -1);
    // A number column cannot show the HTTP or AI sources: both go with the type change.
    choose(QStringLiteral("column_type"), QStringLiteral("number"));
    ColumnDefinition &c = typed<AddColumnConfig>().column;
    EXPECT_FALSE(c.autofill);
    EXPECT_FALSE(c.webhook);
    EXPECT_EQ(segments()->currentIndex(), 0);
    EXPECT_EQ(segments()->segments(), (QStringList{"Number", "Formula"}));

    choose(QStringLiteral("column_type"), QStringLiteral("text"));
    // Written straight into the config, past the editor, so the editor must be rebuilt before it
    // can show the AI source.
    c.autofill = TextGenerationConfig();
    editor->rebuild();
    settle();
    chooseSegment(QStringLiteral("Formula"));
    EXPECT_FALSE(c.autofill);
    EXPECT_TRUE(c.formula);
}

// Follows one config through choosing a column, switching the filter on and off, and choosing the
// column again.
TEST_F(ColumnEditors, UpdateColumnChoiceAndFilterSwitch)
{
    context.columns = {column("name"), column("price", ColumnType::number)};
    host(newStageConfig(StageType::updateColumn));
    EXPECT_FALSE(saveEnabled());
    EXPECT_FALSE(segments());
    chooseColumn(QStringLiteral("price"));
    UpdateColumnConfig &u = typed<UpdateColumnConfig>();
    EXPECT_EQ(u.updater.column.id, QStringLiteral("id_price"));
    EXPECT_EQ(u.updater.column.type, ColumnType::number);
    EXPECT_TRUE(saveEnabled());
    ASSERT_TRUE(segments());
    EXPECT_EQ(segments()->segments(), (QStringList{"Number", "Formula"}));

    find<ToggleSwitch>(QStringLiteral("with_filter"))->click();
    settle();
    // Must stop the test on failure, because the filter is dereferenced further down. A filter
    // with no conditions counts as valid.
    ASSERT_TRUE(u.updater.filter);
    EXPECT_TRUE(saveEnabled());
    EXPECT_EQ(visibleTexts(QStringLiteral("row_title")), QStringList());

    // A broken condition makes the stage invalid; switching the filter off makes it valid again.
    FilterCondition broken;
    // The context's ids have the form "id_price", so "gone" matches no column.
    broken.columnId = QStringLiteral("gone");
    broken.value = QStringLiteral("x");
    u.updater.filter->conditions.push_back(broken);
    editor->rebuild();
    settle();
    EXPECT_EQ(visibleTexts(QStringLiteral("row_title")), QStringList{"Column not found"});
    EXPECT_FALSE(validateStageConfig(*config, context));
    find<ToggleSwitch>(QStringLiteral("with_filter"))->click();
    settle();
    EXPECT_FALSE(u.updater.filter);
    EXPECT_TRUE(saveEnabled());

    // Choosing a column again resets the source and removes the filter.
    find<ToggleSwitch>(QStringLiteral("with_filter"))->click();
    settle();
    // Set by hand so that the reset has something to clear; choosing the same column again is
    // enough to trigger it.
    u.updater.column.formula = true;
    chooseColumn(QStringLiteral("price"));
    EXPECT_FALSE(u.updater.filter);
    EXPECT_FALSE(u.updater.column.formula);
}

TEST_F(ColumnEditors, UpdateColumnNarrowAddPanelOpensTheConditionDialog)
{
    context.columns = {column("name")};
    UpdateColumnConfig start;
    start.updater.column = ColumnDefinition(QString(), ColumnType::text, QStringLiteral("id_name"));
    start.updater.filter = FilterCondition(true);
    host(start);
    clickNamed(QStringLiteral("add_filter_entry"));
    ASSERT_TRUE(find<QWidget>(QStringLiteral("add_filter_panel")));
    clickNamed(QStringLiteral("add_condition"));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("add_filter_panel")));
    ASSERT_TRUE(find<QWidget>(QStringLiteral("condition_form")));
    chooseColumn(QStringLiteral("name"));
    typeInto(QStringLiteral("condition_value_input"), QStringLiteral("Ann"));
    press(QStringLiteral("Save"));
    // No operator was chosen, so the "contains" in the subtitle below is the starting operator for
    // a text column.
    ASSERT_EQ(typed<UpdateColumnConfig>().updater.filter->conditions.size(), 1u);
    EXPECT_EQ(visibleTexts(QStringLiteral("row_subtitle")), QStringList{"contains Ann"});
}

} // namespace
} // namespace qv::test
