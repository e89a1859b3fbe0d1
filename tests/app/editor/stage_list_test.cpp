// The "Stages" tab and the stage settings page.
#include "editor_fixture.h"

#include "app/editor/stage_list.h"
#include "app/editor/stage_settings_page.h"
#include "platform/channel/detached_task.h"
#include "support/print_qstring.h"
#include "ui/common/kit/card.h"
#include "ui/common/kit/floating_add_button.h"

#include <QTest>

namespace qv {
namespace {

using test::awaitTask;
using test::sortStage;

// Covers the life of a stage in the "Stages" tab: adding, editing, moving and deleting it, and the
// settings page and type chooser on the way. SetUp puts three sort stages, s0 to s2, both in
// memory and in the store, so a test can tell a change that was written from one that stayed in
// the editor. Tests reach a stage through list() and its cards, edit it in page() and compare
// names() of the pipeline or of stored(). Both lookups are made afresh on each call, because pages
// come and go and the list may be rebuilt; page() needs the settings page on top.
class StageTest : public test::EditorFixture {
protected:
    void SetUp() override
    {
        // Has to run first: the lines below use the pipeline and the store.
        EditorFixture::SetUp();
        pipeline->stages = {sortStage(QStringLiteral("s0")), sortStage(QStringLiteral("s1")),
                            sortStage(QStringLiteral("s2"))};
        awaitTask(store->updatePipeline(nullptr, *pipeline));
    }
    QStringList names(const QList<Stage> &stages) const
    {
        QStringList out;
        for (const Stage &s : stages)
            out.append(s.name);
        return out;
    }
    StageList *list() { return editor->findChild<StageList *>(); }
    StageSettingsPage *page() { return qobject_cast<StageSettingsPage *>(nav->topRoute()->content()); }
};

TEST_F(StageTest, ReorderCountsTheNewIndexBeforeTheRemoval)
{
    struct Case {
        int from, to;
        QStringList order;
    };
    // The target is a slot counted with the moved stage still in place. From 0 to 3 the removal
    // shifts the slot to 2, giving s1, s2, s0; from 2 to 0 nothing before the slot moves; from 1
    // to 1 the order stays.
    const Case cases[] = {{0, 3, {"s1", "s2", "s0"}}, {2, 0, {"s2", "s0", "s1"}}, {1, 1, {"s0", "s1", "s2"}}};
    for (const Case &c : cases) {
        open();
        showTab(1);
        awaitTask(reorderStages(list(), editor->link(), c.from, c.to, [this] { editor->rebuild(); }));
        settleWrites();
        EXPECT_EQ(names(stored().stages), c.order) << c.from << "->" << c.to;
        // Resets the pipeline in memory only. The store still holds the last round's order, so the
        // 1 to 1 round passes only if the original order is written again.
        pipeline->stages = {sortStage(QStringLiteral("s0")), sortStage(QStringLiteral("s1")),
                            sortStage(QStringLiteral("s2"))};
        nav->pop();
        settle();
    }
}

TEST_F(StageTest, AddBelowInsertsAfterTheCardAndLogsNothing)
{
    open();
    showTab(1);
    // From the bottom up, so that the first insertion does not shift the second: new2 goes after
    // s2 and card 0 is still s0. The other way round, card 2 would be s1.
    for (int card : {2, 0}) {
        list()->cards()[card]->addStageBelow();
        settle();
        page()->pickType(StageType::filter);
        settle();
        type(QStringLiteral("stage_name_input"), QStringLiteral("new%1").arg(card));
        click(QStringLiteral("saveButton"));
        settleWrites();
    }
    EXPECT_EQ(names(stored().stages), (QStringList{"s0", "new0", "s1", "s2", "new2"}));
    // These two events belong to adding from the menu, as the next test shows; "add below" must
    // log neither.
    EXPECT_FALSE(events().contains(QStringLiteral("AddingStage")));
    EXPECT_FALSE(events().contains(QStringLiteral("StageAdded")));
}

TEST_F(StageTest, AddStageLogsBothEventsAndNamesAnUnnamedStageAfterItsType)
{
    open();
    showTab(1);
    editor->addStage();
    settle();
    EXPECT_EQ(events().count(QStringLiteral("AddingStage")), 1);
    // "Stage settings" cannot show before a type is chosen.
    page()->tabController()->setIndex(1);
    settle();
    EXPECT_EQ(page()->tabController()->index(), 0);
    EXPECT_FALSE(page()->canSave());
    page()->pickType(StageType::filter);
    settle();
    // Picking a type moves on to the settings tab by itself.
    EXPECT_EQ(page()->tabController()->index(), 1);
    click(QStringLiteral("saveButton"));
    settleWrites();
    ASSERT_EQ(stored().stages.size(), 4);
    // No name was typed, so the stage takes the label of its type. It is appended after s0 to s2,
    // at index 3.
    EXPECT_EQ(stored().stages[3].name, QStringLiteral("Filter"));
    // Guards the calls to last() below, which need a list that is not empty.
    ASSERT_FALSE(platform.events.isEmpty());
    EXPECT_EQ(platform.events.last().name, QStringLiteral("StageAdded"));
    EXPECT_EQ(platform.events.last().parameters.value(QStringLiteral("type")).toString(),
              QStringLiteral("StageType.filter"));
}

// A stage the store refuses keeps its settings page open with what was typed, whether it is new
// (from the add menu or "add below") or edited; nothing of it reaches the list.
TEST_F(StageTest, ARefusedSaveKeepsTheStagePageOpenWithItsEdits)
{
    // Kept as functions because list() must be evaluated when the page is opened: the editor does
    // not exist yet at this point.
    const std::vector<std::pair<const char *, std::function<void()>>> openings{
        {"add", [this] { editor->addStage(); }},
        {"add below", [this] { list()->cards()[0]->addStageBelow(); }},
        {"edit", [this] { list()->cards()[1]->editStage(); }},
    };
    open();
    showTab(1);
    for (const auto &[name, openPage] : openings) {
        SCOPED_TRACE(name);
        openPage();
        settle();
        // A new stage has no type yet, while the edited one already has its configuration and must
        // keep it.
        if (!page()->workingCopy().config)
            page()->pickType(StageType::filter);
        settle();
        // The name field is on the first tab, and picking a type has just left it.
        page()->tabController()->setIndex(0);
        settle();
        type(QStringLiteral("stage_name_input"), QStringLiteral("typed"));
        // Fails the platform call itself and not one key, so whatever preference is written next
        // is refused.
        platform.failing.insert(QStringLiteral("preferences/setString"));
        StageSettingsPage *opened = page();
        click(QStringLiteral("saveButton"));
        settleWrites();
        EXPECT_TRUE(errorShown().contains(QStringLiteral("failing on purpose")));
        nav->pop(); // the error dialog
        settle();
        // The same object as before the click, so the page was kept and not closed and opened
        // again with a copy.
        ASSERT_EQ(page(), opened);
        EXPECT_EQ(page()->workingCopy().name, QStringLiteral("typed"));
        EXPECT_TRUE(top<QPushButton>(QStringLiteral("saveButton"))->isEnabled());
        // Cleared before the page is left, so that the next opening starts with a store that
        // accepts writes.
        platform.failing.clear();
        nav->pop();
        settle();
        EXPECT_EQ(names(pipeline->stages), (QStringList{"s0", "s1", "s2"}));
    }
    EXPECT_EQ(names(stored().stages), (QStringList{"s0", "s1", "s2"}));
}

TEST_F(StageTest, ChangingTheTypeDropsTheConfigurationAndCancelKeepsTheStage)
{
    SortCondition byA;
    byA.columnId = QStringLiteral("a");
    // std::get returns a reference into the pipeline's own stage, so this adds a real condition
    // for the edit to lose.
    std::get<SortConfig>(*pipeline->stages[0].config).conditions.append(byA);
    open();
    showTab(1);
    list()->cards()[0]->editStage();
    settle();
    EXPECT_EQ(page()->tabController()->index(), 1);
    // The stage is a sort already. Picking the same type again must still start from an empty
    // configuration.
    page()->pickType(StageType::sort);
    settle();
    EXPECT_TRUE(std::get<SortConfig>(*page()->workingCopy().config).conditions.isEmpty());
    click(QStringLiteral("cancelButton"));
    settleWrites();
    // The page edits a copy: its conditions were dropped there, and after Cancel the pipeline
    // still has its one condition.
    EXPECT_EQ(std::get<SortConfig>(*pipeline->stages[0].config).conditions.size(), 1);
}

TEST_F(StageTest, SaveAsRefusesAnEmptyOrTakenTableName)
{
    // Set before open(), so that the editor knows the name when it decides which ones are taken.
    pipeline->stages[1].saveAs = QStringLiteral("taken");
    open();
    showTab(1);
    list()->cards()[0]->editStage();
    settle();
    page()->tabController()->setIndex(0);
    settle();
    // Turning the option on leaves the table name empty, which must block saving at once.
    click(QStringLiteral("save_as"));
    QPushButton *save = top<QPushButton>(QStringLiteral("saveButton"));
    EXPECT_FALSE(save->isEnabled());
    // Two ways for a name to be taken: by what another stage saves, and by the main table itself.
    for (const QString &name : {QStringLiteral("taken"), mainTableName()}) {
        type(QStringLiteral("save_as_name"), name);
        EXPECT_FALSE(save->isEnabled()) << name.toStdString();
    }
    type(QStringLiteral("save_as_name"), QStringLiteral("fresh"));
    EXPECT_TRUE(save->isEnabled());
}

TEST_F(StageTest, TheChooserListsTheFiveTypesInOrder)
{
    open();
    // Detached because the chooser stays open until something is picked or it is closed, and the
    // test has to look at it meanwhile.
    runDetached(showStageTypeSelector(editor, false, [](StageType) {}));
    settle();
    QStringList labels;
    for (auto *tile : top(QStringLiteral("stage_type_selector"))->findChildren<StageTypeTile *>())
        labels.append(tile->text());
    EXPECT_EQ(labels, (QStringList{"Filter", "Sort", "Add Column", "Update Column", "Group"}));
}

// A tile reached with Tab is picked with Return or Enter as with Space.
TEST_F(StageTest, AFocusedTypeTileIsPickedWithReturnEnterAndSpace)
{
    open();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        // Fresh for each key, so that a key that does nothing leaves it empty and cannot pass on
        // an earlier pick.
        std::optional<StageType> picked;
        runDetached(showStageTypeSelector(editor, true, [&](StageType type) { picked = type; }));
        settle();
        const QList<StageTypeTile *> tiles = top(QStringLiteral("stage_type_selector"))->findChildren<StageTypeTile *>();
        ASSERT_EQ(tiles.size(), 5);
        // Tile 1 is Sort, the second in the order the test above fixes.
        tiles[1]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tiles[1], key);
        settle();
        EXPECT_EQ(picked, StageType::sort) << key;
        // The key must also close the chooser, not just report the type.
        EXPECT_FALSE(top(QStringLiteral("stage_type_selector"))) << key;
    }
}

TEST_F(StageTest, DeleteIsStoredAtOnce)
{
    open();
    showTab(1);
    awaitTask(list()->cards()[1]->deleteStage());
    settleWrites();
    EXPECT_EQ(names(stored().stages), (QStringList{"s0", "s2"}));
}

// The add menu follows the group mode: "Add aggregation" leaves with the aggregation mode and
// comes back with it, in the narrow "+" and in the wide row of buttons.
TEST_F(StageTest, TheAddMenuFollowsTheGroupMode)
{
    for (bool wide : {false, true}) {
        // The page is pushed directly, without an editor around it, so the test fills in the
        // context that it needs itself.
        Stage group;
        group.name = QStringLiteral("g");
        // The default configuration is in aggregation mode, which is why both entries are expected
        // before any mode is chosen.
        defaultStageConfig(group, StageType::group);
        StageSettingsPage::Fields f;
        f.stage = group;
        f.initialTab = 1;
        f.stageContext.columns = pipeline->input.columns;
        f.stageContext.wideLayout = wide;
        // The wide round comes second, so the enlarged window does not reach into the narrow one.
        if (wide)
            nav->resize(1400, 900);
        nav->push(new StageSettingsPage(f), RouteSpec{});
        settle();
        StageSettingsPage *settings = page();
        ASSERT_TRUE(settings);
        auto entries = [&] {
            QStringList out;
            // The wide row is read from its visible buttons, since a hidden one is no entry. In
            // the narrow layout the labels come from the "+" button's object name, joined with
            // "/"; with no such button the list is empty.
            if (wide) {
                for (auto *b : settings->scaffold()->findChildren<QPushButton *>())
                    if (b->isVisible() && b->text().startsWith(QLatin1String("Add ")))
                        out << b->text();
            } else if (FloatingAddButton *fab = settings->scaffold()->addButton()) {
                out = fab->objectName().split(QLatin1Char('/'));
            }
            return out;
        };
        const QStringList both{"Add group column", "Add aggregation"};
        EXPECT_EQ(entries(), both) << wide;
        auto chooseMode = [&](const char *mode) {
            click(QStringLiteral("change_mode"));
            auto *card = top<Card>(QString::fromLatin1(mode));
            ASSERT_TRUE(card) << mode;
            emit card->clicked();
            settle();
        };
        chooseMode("topn");
        // Compared as a whole list, so "Add group column" has to survive the change while the
        // other entry goes.
        EXPECT_EQ(entries(), QStringList{"Add group column"}) << wide;
        chooseMode("aggregation");
        EXPECT_EQ(entries(), both) << wide;
        // The entry that came back works: it opens the aggregation dialog.
        if (wide) {
            click(QStringLiteral("Add aggregation"));
        } else {
            // In the narrow layout the entry exists only once the "+" menu is open, hence the
            // extra click and settle.
            settings->scaffold()->addButton()->click();
            settle();
            click(QStringLiteral("Add aggregation"));
        }
        EXPECT_NE(nav->topRoute()->content(), settings) << wide;
        // Closes the dialog as well as the settings page, so that the next layout starts from the
        // first route.
        while (nav->depth() > 1) {
            nav->pop();
            settle();
        }
    }
}

} // namespace
} // namespace qv
