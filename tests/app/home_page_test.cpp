/*
 * Checks how the home page loads, shows and reloads its list, how it changes layout with the width
 * and how it opens the settings. Tests about the timing or failure of a load put a GatedStore into
 * the session before open(); each list call then stays suspended until the test answers it by
 * index. The answer resumes the page's load inside the test's own call, and settle() lets the
 * widgets follow. The other tests use the fixture's real store.
 */
#include "home_fixture.h"

#include "app/pipeline_tile.h"
#include "services/ui/settings_page.h"
#include "ui/common/kit/floating_add_button.h"
#include "ui/common/navigation/loading_overlay.h"

#include <coroutine>

namespace qv::test {
namespace {

// A store whose list answers only when the test says so, in any order.
class GatedStore : public StubStore {
public:
    // Shared by the suspended call and the test: the call reads its result from here once resumed,
    // and the test reaches it through `lists`.
    struct Pending {
        std::coroutine_handle<> waiter;
        QList<Pipeline> answer;
        bool fail = false;
    };
    struct Gate {
        std::shared_ptr<Pending> pending;
        // Never ready, so each list call suspends, even if nothing else is pending.
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { pending->waiter = h; }
        void await_resume() const noexcept { }
    };

    // One entry for each call, in call order. Entries are never removed, so an index stays valid
    // for the whole test, also across several pages.
    std::vector<std::shared_ptr<Pending>> lists;

    // Each index can be answered once, and only after its call was made: the handle is empty
    // afterwards and must not be resumed again.
    void answer(std::size_t index, QList<Pipeline> pipelines, bool fail = false)
    {
        lists[index]->answer = std::move(pipelines);
        lists[index]->fail = fail;
        // The result is set before this line because the coroutine reads it as soon as it resumes.
        // The handle is taken out first, since the resumed page may start another load and make
        // `lists` reallocate.
        std::exchange(lists[index]->waiter, {}).resume();
    }

    QCoro::Task<QList<Pipeline>> listPipelines(QObject *) override
    {
        auto pending = std::make_shared<Pending>();
        // Recorded before suspending, and QCoro tasks start at once, so the size of `lists` counts
        // a call as soon as it is made.
        lists.push_back(pending);
        Gate gate{pending};
        co_await gate;
        // Thrown after the suspension, so the error reaches the page through its co_await, as a
        // late failure.
        if (pending->fail)
            throw StoreError(QStringLiteral("the list is gone"));
        const QList<Pipeline> answer = pending->answer;
        co_return answer;
    }
};

using HomePageTest = HomeFixture;

TEST_F(HomePageTest, ShowsTheLandingUnderTheCoverUntilTheListArrives)
{
    auto gated = std::make_shared<GatedStore>();
    session->store = gated;
    // Waiting for the load here would time out, since the gate opens only further down.
    open(kNarrow, false);
    settle();
    EXPECT_TRUE(home->isLoading());
    EXPECT_TRUE(home->overlay()->cover()->isVisible());
    // The landing's button counts as visible although the cover lies over it, because only hidden
    // widgets are skipped.
    EXPECT_TRUE(visible(QStringLiteral("add_pipeline_l")));

    gated->answer(0, {pipelineNamed(QStringLiteral("p1"), QStringLiteral("Orders"))});
    settleLoad();
    EXPECT_FALSE(home->overlay()->cover()->isVisible());
    EXPECT_FALSE(visible(QStringLiteral("add_pipeline_l")));
    auto *tile = visible<PipelineTile>(QStringLiteral("p1"));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->title()->text(), QStringLiteral("Orders"));
}

TEST_F(HomePageTest, MarksOnlyInvalidPipelinesAndShowsDescriptionsWhenThereAreAny)
{
    store_(invalidPipeline(QStringLiteral("bad"), QStringLiteral("Broken")));
    // A QLabel on its automatic text format would take this markup as rich text and show it bold.
    store_(pipelineNamed(QStringLiteral("good"), QStringLiteral("Fine"), QStringLiteral("<b>not bold</b>")));
    store_(pipelineNamed(QStringLiteral("bare"), QStringLiteral("Bare")));
    // Each round opens a new page on the same three stored pipelines, so both layouts are held to
    // the same rules.
    for (const QSize size : {kNarrow, kWide}) {
        open(size);
        auto *bad = visible<PipelineTile>(QStringLiteral("bad"));
        auto *good = visible<PipelineTile>(QStringLiteral("good"));
        auto *bare = visible<PipelineTile>(QStringLiteral("bare"));
        ASSERT_TRUE(bad && good && bare) << size.width();
        EXPECT_TRUE(bad->errorIcon());
        EXPECT_FALSE(good->errorIcon());
        EXPECT_FALSE(bare->subtitle());
        ASSERT_TRUE(good->subtitle());
        // Descriptions are plain text.
        EXPECT_EQ(good->subtitle()->textFormat(), Qt::PlainText);
    }
}

TEST_F(HomePageTest, OnlyTheNewestLoadIsShown)
{
    auto gated = std::make_shared<GatedStore>();
    session->store = gated;
    open(kNarrow, false);
    // Starts load 1 while load 0 from open() is still pending. They are answered in reverse, so
    // the older list arrives last and must not replace the newer one.
    home->refreshHome();
    ASSERT_EQ(gated->lists.size(), 2u);
    gated->answer(1, {pipelineNamed(QStringLiteral("new"), QStringLiteral("Newest"))});
    settle();
    gated->answer(0, {pipelineNamed(QStringLiteral("old"), QStringLiteral("Older"))});
    settle();
    EXPECT_TRUE(visible<PipelineTile>(QStringLiteral("new")));
    EXPECT_FALSE(visible<PipelineTile>(QStringLiteral("old")));

    // A failing load leaves the message under the app bar; the next good one brings the list back.
    home->refreshHome();
    gated->answer(2, {}, true);
    settle();
    EXPECT_TRUE(home->hasFailed());
    EXPECT_TRUE(visible<QLabel>(QStringLiteral("home_error")));
    EXPECT_TRUE(visible(QStringLiteral("settings_button")));
    // The list shown before the failure is gone too, not left standing beside the message.
    EXPECT_FALSE(visible<PipelineTile>(QStringLiteral("new")));
    home->refreshHome();
    gated->answer(3, {pipelineNamed(QStringLiteral("new"), QStringLiteral("Newest"))});
    settle();
    EXPECT_TRUE(visible<PipelineTile>(QStringLiteral("new")));
}

TEST_F(HomePageTest, AFailedListOffersTryAgainAndLogOutAndAChangeOfStoreReloads)
{
    auto gated = std::make_shared<GatedStore>();
    session->store = gated;
    for (const bool loggedIn : {false, true}) {
        // Set before the page opens, so the page is built for this login state.
        session->isLoggedIn = loggedIn;
        open(kNarrow, false);
        // The load that open() has just started: 0 in the first round and 2 in the second, as each
        // round makes two calls.
        const std::size_t first = gated->lists.size() - 1;
        gated->answer(first, {}, true);
        settle();
        ASSERT_TRUE(home->hasFailed());
        // The failure's text, shown once over the page.
        EXPECT_TRUE(waitUntil([&] { return visible<QLabel>(QStringLiteral("errorMessage")) != nullptr; }));
        EXPECT_EQ(visible<QLabel>(QStringLiteral("errorMessage"))->text(), QStringLiteral("the list is gone"));
        // The message is closed first, so that the page's own buttons are tried without it.
        click(visible<QAbstractButton>(QStringLiteral("doneButton")));
        EXPECT_EQ(visible(QStringLiteral("home_log_out")) != nullptr, loggedIn);
        auto *retry = visible<QAbstractButton>(QStringLiteral("home_retry"));
        ASSERT_TRUE(retry);
        click(retry);
        ASSERT_EQ(gated->lists.size(), first + 2);
        gated->answer(first + 1, {pipelineNamed(QStringLiteral("p1"), QStringLiteral("Orders"))});
        settleLoad();
        EXPECT_TRUE(visible<PipelineTile>(QStringLiteral("p1")));
    }
    // A login, a logout or an expired token switches the store: the list is loaded from the new one.
    session->storeChanged();
    settle();
    // Nobody answers this load, so the page stays in the loading state.
    EXPECT_TRUE(home->isLoading());
    // Two rounds of two calls make 4, and the change of store adds one. A page left over from the
    // first round that still listened would make it 6.
    EXPECT_EQ(gated->lists.size(), 5u);
}

TEST_F(HomePageTest, TheFloatingAddButtonIsNarrowOnly)
{
    store_(pipelineNamed(QStringLiteral("p1"), QStringLiteral("Orders")));
    open(kNarrow);
    // Both layouts name their button "add_pipeline", so the widget's type is what tells them
    // apart.
    auto *fab = visible<FloatingAddButton>(QStringLiteral("add_pipeline"));
    ASSERT_TRUE(fab);
    EXPECT_EQ(fab->toolTip(), QStringLiteral("Increment"));
    resize(kWide);
    EXPECT_FALSE(visible<FloatingAddButton>(QStringLiteral("add_pipeline")));
    EXPECT_TRUE(visible<QPushButton>(QStringLiteral("add_pipeline")));
}

TEST_F(HomePageTest, WideningSwitchesToMasterDetailAndTellsTheRestClient)
{
    store_(pipelineNamed(QStringLiteral("p1"), QStringLiteral("Orders")));
    store_(pipelineNamed(QStringLiteral("p2"), QStringLiteral("Sales")));
    open(kNarrow);
    EXPECT_FALSE(api->wide());
    EXPECT_FALSE(home->masterDetail());

    resize(kWide);
    EXPECT_TRUE(api->wide());
    PipelineMasterDetail *view = home->masterDetail();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->editor());
    // The first pipeline is selected without a click, so the editor has something to show.
    EXPECT_EQ(view->editor()->pipeline()->id, QStringLiteral("p1"));

    // A resize within the wide layout keeps the view and its selection.
    view->select(1);
    resize(QSize(1300, 820));
    // Comparing the pointers shows that the view was kept, not rebuilt with the same selection.
    EXPECT_EQ(home->masterDetail(), view);
    EXPECT_EQ(view->selectedIndex(), 1);
    EXPECT_EQ(view->editor()->pipeline()->id, QStringLiteral("p2"));
    EXPECT_FALSE(home->isLoading());

    resize(kNarrow);
    EXPECT_FALSE(api->wide());
    EXPECT_FALSE(home->masterDetail());
}

TEST_F(HomePageTest, SettingsOfALoggedOutUserOpenAtOnce)
{
    open(kNarrow);
    bool progressShown = false;
    // Notes a progress route at the moment it appears. One that came and went during the click
    // would be gone by the time the test could look.
    QObject::connect(nav.get(), &Navigator::routesChanged, nav.get(),
                     [&] { progressShown = progressShown || routeOfKind(RouteKind::Progress); });
    click(visible(QStringLiteral("settings_button")));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SettingsPage *>(top()); }));
    EXPECT_FALSE(progressShown);
    EXPECT_FALSE(api->isLoginOpen());
}

TEST_F(HomePageTest, SettingsOpenWithoutAnAccountWhenItCannotBeFetched)
{
    // Logged in against a host that does not answer: the overlay closes and the page still opens.
    session->isLoggedIn = true;
    open(kNarrow);
    click(visible(QStringLiteral("settings_button")));
    // The limit is longer because the account request has to fail on a real socket before the page
    // opens.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SettingsPage *>(top()) != nullptr; }, 20000));
    EXPECT_FALSE(routeOfKind(RouteKind::Progress));
}

} // namespace
} // namespace qv::test
