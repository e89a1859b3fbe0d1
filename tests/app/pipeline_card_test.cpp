/*
 * Drives the home page through its widgets and compares what the screen shows with what the store
 * holds after running, renaming, deleting, adding or reordering. In the narrow layout an action
 * starts from the sheet a tile opens; in the wide one it starts from a button in the list's row. A
 * test first seeds the store, then calls open() with a size, clicks and types, and waits until the
 * page is idle before it checks the result. Widgets are found by object name, so renaming one in
 * the UI breaks the lookup here.
 */
#include "home_fixture.h"

#include "app/pipeline_tile.h"
#include "core/model/add_column_config.h"
#include "ui/common/tab_controller.h"

#include <QPushButton>
#include <QToolButton>

namespace qv::test {
namespace {

class PipelineCardTest : public HomeFixture {
protected:
    // The narrow action sheet of the pipeline with this id.
    QWidget *openSheet(const QString &id)
    {
        auto *tile = visible<PipelineTile>(id);
        // EXPECT and an explicit return, because gtest's ASSERT macros return void and cannot be
        // used in a function that returns a value.
        EXPECT_TRUE(tile);
        if (!tile)
            return nullptr;
        // The signal is emitted directly instead of simulating a mouse click. settle() has to run
        // before top() is read, or the sheet may not be there yet.
        emit tile->clicked();
        settle();
        // Gives null when something other than the sheet is on top, so a caller can stop at its
        // own ASSERT.
        return top()->objectName() == QStringLiteral("pipeline_actions") ? top() : nullptr;
    }

    // The row button `key` of the wide list's row for `id`.
    QToolButton *rowButton(const QString &id, const QString &key)
    {
        // The search is limited to the wide view. The row's buttons are QToolButtons, while the
        // sheet uses the same object names for QPushButtons, so the two lookups are not
        // interchangeable.
        auto *row = visible<PipelineTile>(id, home->masterDetail());
        return row ? row->findChild<QToolButton *>(key) : nullptr;
    }

    // Waits for the moment when no progress route is open and the page is not loading, both at
    // once, then lets the remaining events run. Call it after an action that writes or reloads,
    // before reading stored() or the tiles.
    void awaitIdle()
    {
        waitUntil([&] { return !routeOfKind(RouteKind::Progress) && !home->isLoading(); });
        settle();
    }
};

TEST_F(PipelineCardTest, AnInvalidPipelineCannotRunButCanBeEditedRenamedAndDeleted)
{
    store_(invalidPipeline(QStringLiteral("bad"), QStringLiteral("Broken")));
    open(kNarrow);
    QWidget *sheet = openSheet(QStringLiteral("bad"));
    ASSERT_TRUE(sheet);
    auto *run = sheet->findChild<QPushButton *>(QStringLiteral("run_button"));
    ASSERT_TRUE(run);
    EXPECT_FALSE(run->isEnabled());
    for (const char *key : {"edit_button", "rename_button", "delete_button"})
        EXPECT_TRUE(sheet->findChild<QPushButton *>(QString::fromLatin1(key))->isEnabled()) << key;
    // Logged out: sharing asks for a login and does nothing.
    auto *share = sheet->findChild<QPushButton *>(QStringLiteral("share_button"));
    EXPECT_FALSE(share->isEnabled());
    EXPECT_EQ(share->findChild<QLabel *>(QStringLiteral("share_button_label"))->text(),
              QStringLiteral("Share (login required)"));

    click(sheet->findChild<QPushButton *>(QStringLiteral("edit_button")));
    ASSERT_TRUE(qobject_cast<PipelineEditor *>(top()));
    // Leaves the editor so that the home page is on top again before the layout changes.
    nav->pop();
    settleLoad();

    // Resizes the open page instead of opening it anew, so the wide row is checked for the same
    // invalid pipeline after a layout switch.
    resize(kWide);
    EXPECT_FALSE(rowButton(QStringLiteral("bad"), QStringLiteral("run_button"))->isEnabled());
    EXPECT_FALSE(rowButton(QStringLiteral("bad"), QStringLiteral("share_button"))->isEnabled());
    EXPECT_TRUE(rowButton(QStringLiteral("bad"), QStringLiteral("rename_button"))->isEnabled());
    click(rowButton(QStringLiteral("bad"), QStringLiteral("delete_button")));
    awaitIdle();
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(PipelineCardTest, RunChoosesTheInputAndStartsTheRun)
{
    store_(pipelineNamed(QStringLiteral("p1"), QStringLiteral("Orders")));
    open(kNarrow);
    QWidget *sheet = openSheet(QStringLiteral("p1"));
    ASSERT_TRUE(sheet);
    click(sheet->findChild<QPushButton *>(QStringLiteral("run_button")));
    auto *empty = inTop(QStringLiteral("run_empty"));
    ASSERT_TRUE(empty) << "the input source chooser is open";
    click(empty);
    // The run entry takes over from here (the error dialog until the run screens are there).
    ASSERT_TRUE(waitUntil([&] { return !errorShown().isEmpty() || !qobject_cast<HomePage *>(top()); }));
}

TEST_F(PipelineCardTest, DeletingInTheWideListReloadsAndSelectsTheFirst)
{
    for (const char *id : {"p1", "p2", "p3"})
        store_(pipelineNamed(QString::fromLatin1(id), QString::fromLatin1(id).toUpper()));
    open(kWide);
    // Selects p2, so that index 0 after the delete can only come from a changed selection.
    home->masterDetail()->select(1);
    settle();
    click(rowButton(QStringLiteral("p2"), QStringLiteral("delete_button")));
    awaitIdle();
    ASSERT_EQ(home->loadedPipelines().size(), 2);
    EXPECT_EQ(home->masterDetail()->selectedIndex(), 0);
    // The index alone would not show that the editor on the right followed the selection.
    EXPECT_EQ(home->masterDetail()->editor()->pipeline()->id, QStringLiteral("p1"));

    // Each pass looks its button up again, since the previous delete reloaded the list. After p1
    // one pipeline is left, after p3 none.
    for (const char *id : {"p1", "p3"}) {
        click(rowButton(QString::fromLatin1(id), QStringLiteral("delete_button")));
        awaitIdle();
    }
    // No list on the left, the landing buttons on the right.
    EXPECT_FALSE(home->masterDetail()->list());
    EXPECT_TRUE(visible(QStringLiteral("add_pipeline"), home->masterDetail()));
    EXPECT_EQ(visible(QStringLiteral("add_pipeline"), home->masterDetail())->text(),
              QStringLiteral("Create a New Pipeline"));
}

// A stage dragged above the stage that adds its column makes the pipeline invalid: the row's error
// mark and its disabled Run follow at once, without a reload.
TEST_F(PipelineCardTest, DraggingAStageOutOfPlaceMarksTheRowAndDisablesRunAtOnce)
{
    Pipeline p = pipelineNamed(QStringLiteral("p1"), QStringLiteral("Orders"));
    Stage add;
    add.name = QStringLiteral("Add");
    defaultStageConfig(add, StageType::addColumn);
    // std::get throws if the config holds another type, so defaultStageConfig must have set the
    // addColumn config first.
    std::get<AddColumnConfig>(*add.config).column =
        ColumnDefinition(QStringLiteral("extra"), ColumnType::text, QStringLiteral("x1"));
    // Borrows the filter stage of the invalid pipeline and points its condition at x1, the column
    // the first stage adds. In the order add, use the column exists when the filter needs it; in
    // the order use, add it does not.
    Stage use = invalidPipeline(QStringLiteral("x"), QStringLiteral("x")).stages[0];
    std::get<FilterConfig>(*use.config).condition.conditions[0].columnId = QStringLiteral("x1");
    p.stages = {add, use};
    store_(p);
    open(kWide);
    EXPECT_FALSE(visible<PipelineTile>(QStringLiteral("p1"), home->masterDetail())->errorIcon());
    EXPECT_TRUE(rowButton(QStringLiteral("p1"), QStringLiteral("run_button"))->isEnabled());

    // The handles are filtered by visibility below, so their tab has to be shown and settled
    // first.
    home->masterDetail()->editor()->tabController()->setIndex(1);
    settle();
    QList<QWidget *> handles;
    // isVisibleTo asks whether a handle would show if the navigator did, which leaves out handles
    // on hidden tabs.
    for (QWidget *h : home->masterDetail()->editor()->findChildren<QWidget *>(QStringLiteral("drag_handle")))
        if (h->isVisibleTo(nav.get()))
            handles << h;
    ASSERT_EQ(handles.size(), 2);
    // Pressing on the second handle and releasing on the first moves the filter stage from
    // position 1 to 0.
    QTest::mousePress(handles[1], Qt::LeftButton);
    QTest::mouseRelease(handles[0], Qt::LeftButton);
    settle();

    // Checked right after settling, without waiting for the store. The write is awaited separately
    // at the end, where the filter stage is recognised by its name.
    EXPECT_TRUE(visible<PipelineTile>(QStringLiteral("p1"), home->masterDetail())->errorIcon());
    EXPECT_FALSE(rowButton(QStringLiteral("p1"), QStringLiteral("run_button"))->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return stored()[0].stages[0].name == QStringLiteral("Broken"); }));
}

TEST_F(PipelineCardTest, CancellingARenameStillStoresThePipelineAndRefreshes)
{
    store_(pipelineNamed(QStringLiteral("p1"), QStringLiteral("Orders")));
    open(kNarrow);
    // An edit in memory that the store has not seen yet.
    home->loadedPipelines().first()->description = QStringLiteral("changed in memory");
    QWidget *sheet = openSheet(QStringLiteral("p1"));
    click(sheet->findChild<QPushButton *>(QStringLiteral("rename_button")));
    typeName(QStringLiteral("Never saved"));
    click(inTop(QStringLiteral("cancelButton")));
    awaitIdle();
    ASSERT_EQ(stored().size(), 1);
    // The old name shows that the typed text was dropped, and the new description shows that the
    // cancel still wrote the pipeline held in memory.
    EXPECT_EQ(stored().first().name, QStringLiteral("Orders"));
    EXPECT_EQ(stored().first().description, QStringLiteral("changed in memory"));
    EXPECT_EQ(visible<PipelineTile>(QStringLiteral("p1"))->subtitle()->text(), QStringLiteral("changed in memory"));
}

// A store that lists one pipeline and refuses every update (its refusal shown, as a store does).
class RefusingStore : public StubStore {
public:
    // Counts attempts, refused ones included, so a test can tell whether a rename reached this
    // store.
    int updates = 0;
    QCoro::Task<QList<Pipeline>> listPipelines(QObject *) override
    {
        co_return QList<Pipeline>{pipelineNamed(QStringLiteral("p1"), QStringLiteral("Orders"))};
    }
    QCoro::Task<bool> updatePipeline(QObject *, Pipeline) override
    {
        ++updates;
        co_return false;
    }
};

TEST_F(PipelineCardTest, ARenameGoesToTheListsOwnStoreAndAFailedOneShowsWhatIsStored)
{
    store_(pipelineNamed(QStringLiteral("p1"), QStringLiteral("Orders")));
    // The session moves to another store (a login from a prompt) while the list is shown.
    const auto elsewhere = std::make_shared<RefusingStore>();
    for (const QSize size : {kNarrow, kWide}) {
        open(size);
        // Swapped only after open(), when the list has already been loaded from the fixture's
        // store. The rename must still go there.
        session->store = elsewhere;
        if (size == kNarrow)
            click(openSheet(QStringLiteral("p1"))->findChild<QPushButton *>(QStringLiteral("rename_button")));
        else
            click(rowButton(QStringLiteral("p1"), QStringLiteral("rename_button")));
        typeName(size == kNarrow ? QStringLiteral("Kept") : QStringLiteral("Kept too"));
        click(inTop(QStringLiteral("saveButton")));
        awaitIdle();
        EXPECT_EQ(elsewhere->updates, 0);
        EXPECT_EQ(stored().first().name, size == kNarrow ? QStringLiteral("Kept") : QStringLiteral("Kept too"));
        // Put back so that the next open() lists from the fixture's store again.
        session->store = store;
    }

    // A refused rename leaves the tile with the stored name, not one stored nowhere.
    session->store = elsewhere;
    // This time the page opens after the swap, so the refusing store is the list's own.
    open(kNarrow);
    click(openSheet(QStringLiteral("p1"))->findChild<QPushButton *>(QStringLiteral("rename_button")));
    typeName(QStringLiteral("Lost"));
    click(inTop(QStringLiteral("saveButton")));
    awaitIdle();
    // The first attempt to arrive here, as both passes above left the count at 0.
    EXPECT_EQ(elsewhere->updates, 1);
    // The fixture's store holds "Kept too" by now, so "Orders" can only come from the refusing
    // store's list.
    EXPECT_EQ(home->loadedPipelines().first()->name, QStringLiteral("Orders"));
}

// A refused rename shows its failure and keeps the dialog; a Cancel then asks the store nothing
// more, so the one failure gives one dialog in either layout.
TEST_F(PipelineCardTest, ARefusedRenameThenCancelShowsItsFailureOnce)
{
    store_(pipelineNamed(QStringLiteral("p1"), QStringLiteral("Orders")));
    for (const QSize size : {kNarrow, kWide}) {
        open(size);
        // Set after open(), so the failure hits the rename and not the loading of the page.
        platform.failingKeys = {QStringLiteral("p1")};
        // The calls add up over seeding and earlier passes, so only the difference counts: one for
        // the refused save, none for the Cancel.
        const qsizetype writesBefore = platform.calls.count(QStringLiteral("preferences/setString"));
        if (size == kNarrow)
            click(openSheet(QStringLiteral("p1"))->findChild<QPushButton *>(QStringLiteral("rename_button")));
        else
            click(rowButton(QStringLiteral("p1"), QStringLiteral("rename_button")));
        typeName(QStringLiteral("Lost"));
        click(inTop(QStringLiteral("saveButton")));
        ASSERT_TRUE(waitUntil([&] { return !errorShown().isEmpty(); }));
        EXPECT_TRUE(errorShown().contains(QStringLiteral("failing on purpose: p1"))) << errorShown().toStdString();
        // Closes the error dialog, which brings the rename dialog beneath it back to the top.
        click(inTop(QStringLiteral("doneButton")));
        ASSERT_TRUE(nameInput()) << "the rename dialog stays with what was typed";
        click(inTop(QStringLiteral("cancelButton")));
        awaitIdle();
        EXPECT_EQ(errorShown().toStdString(), "") << "a second dialog for the same failure";
        EXPECT_EQ(platform.calls.count(QStringLiteral("preferences/setString")) - writesBefore, 1);
        platform.failingKeys.clear();
        EXPECT_EQ(stored().first().name, QStringLiteral("Orders"));
    }
}

TEST_F(PipelineCardTest, RenamingInTheWideListKeepsTheSelection)
{
    store_(pipelineNamed(QStringLiteral("p1"), QStringLiteral("Orders")));
    store_(pipelineNamed(QStringLiteral("p2"), QStringLiteral("Sales")));
    open(kWide);
    // The pointer is kept to check below that the rename refreshed this same view instead of
    // replacing it.
    PipelineMasterDetail *view = home->masterDetail();
    view->select(1);
    settle();
    click(rowButton(QStringLiteral("p2"), QStringLiteral("rename_button")));
    typeName(QStringLiteral("@ab1c2"));
    click(inTop(QStringLiteral("saveButton")));
    awaitIdle();
    EXPECT_EQ(home->masterDetail(), view);
    EXPECT_EQ(view->selectedIndex(), 1);
    // A name of the share-code form is only a name when renaming.
    EXPECT_EQ(visible<PipelineTile>(QStringLiteral("p2"))->title()->text(), QStringLiteral("@ab1c2"));
    EXPECT_EQ(stored()[1].name, QStringLiteral("@ab1c2"));
}

TEST_F(PipelineCardTest, AddInTheWideListReloadsAndSelectsTheFirst)
{
    store_(pipelineNamed(QStringLiteral("p1"), QStringLiteral("Orders")));
    store_(pipelineNamed(QStringLiteral("p2"), QStringLiteral("Sales")));
    open(kWide);
    // Moves the selection off the first row, so that index 0 at the end shows a reset.
    home->masterDetail()->select(1);
    settle();
    click(visible<QPushButton>(QStringLiteral("add_pipeline"), home->masterDetail()));
    typeName(QStringLiteral("Third"));
    click(inTop(QStringLiteral("saveButton")));
    awaitIdle();
    EXPECT_EQ(home->loadedPipelines().size(), 3);
    EXPECT_EQ(home->masterDetail()->selectedIndex(), 0);
    // The wide layout opens no editor page: the new pipeline is in the list.
    EXPECT_TRUE(qobject_cast<HomePage *>(top()));
}

} // namespace
} // namespace qv::test
