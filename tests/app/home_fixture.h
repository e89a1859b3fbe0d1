/*
 * Builds a fresh session for each test and lets the test drive the home page by widget name. A
 * test first fills the store, or swaps the session's store, and then calls open(), which puts a
 * page into a new navigator; the lookups and actions after that work on this navigator. click(),
 * typeName() and resize() end by draining the event loop, so assertions see the widgets after the
 * reaction, not before it. The platform, the store and the REST client are shared with the page,
 * so a test can read back what the page saved, logged or set.
 */
#pragma once

// A home page in a window on a real local store over the in-memory platform, with an initialised
// analytics logger whose events the platform records, a REST client that never reaches a host and
// a fake file chooser. The window is narrow (800 x 900) unless a test widens it.

#include "app/editor/pipeline_editor.h"
#include "app/home_page.h"
#include "app/pipeline_master_detail.h"
#include "core/model/filter_config.h"
#include "platform/clients/analytics_client.h"
#include "platform/clients/preferences_client.h"
#include "services/account_service.h"
#include "services/analytics_logger.h"
#include "services/api_client.h"
#include "services/app_session.h"
#include "services/local_pipeline_store.h"
#include "services/retrying_http_client.h"
#include "support/await_task.h"
#include "support/fake_platform.h"
#include "support/services/fake_file_chooser.h"
#include "support/widget_test_helpers.h"
#include "ui/common/navigation/navigator.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace qv::test {

inline Pipeline pipelineNamed(const QString &id, const QString &name, const QString &description = {})
{
    Pipeline p;
    p.id = id;
    p.name = name;
    p.description = description;
    return p;
}

// A pipeline whose filter names a column it does not have.
inline Pipeline invalidPipeline(const QString &id, const QString &name)
{
    Pipeline p = pipelineNamed(id, name);
    Stage s;
    s.name = QStringLiteral("Broken");
    // The filter config has to be in place before the condition is added: below, s.config is
    // dereferenced and std::get throws if it holds another stage's config.
    defaultStageConfig(s, StageType::filter);
    FilterCondition leaf;
    leaf.columnId = QStringLiteral("gone");
    leaf.value = QStringLiteral("x");
    std::get<FilterConfig>(*s.config).condition.conditions.push_back(leaf);
    p.stages.push_back(s);
    return p;
}

// A store that takes every write and holds nothing; tests override what they watch.
class StubStore : public PipelineStore {
public:
    QCoro::Task<QList<Pipeline>> listPipelines(QObject *) override { co_return QList<Pipeline>(); }
    // Hands back the caller's own id although nothing is kept, so a create succeeds and the next
    // list is still empty.
    QCoro::Task<QString> createPipeline(QObject *, Pipeline p) override { co_return p.id; }
    QCoro::Task<bool> updatePipeline(QObject *, Pipeline) override { co_return true; }
    QCoro::Task<bool> deletePipeline(QObject *, QString) override { co_return true; }
    QCoro::Task<RuntimeRecord> loadRuntime(QObject *, QString) override { co_return RuntimeRecord(); }
    QCoro::Task<bool> saveRuntime(QObject *, QString, RuntimeRecord) override { co_return true; }
    QCoro::Task<SharedPipeline> loadSharedPipeline(QObject *, QString) override { co_return SharedPipeline(); }
    QCoro::Task<QString> createShareCode(QObject *, QString) override { co_return QString(); }
    // The one bool call that answers false: a test that needs a redeemed code has to override it.
    QCoro::Task<bool> redeemShareCode(QObject *, QString) override { co_return false; }
    QCoro::Task<ShareSettings> loadShareSettings(QObject *, QString) override { co_return ShareSettings(); }
    QCoro::Task<bool> saveShareSettings(QObject *, QString, ShareSettings) override { co_return true; }
};

class HomeFixture : public ::testing::Test {
protected:
    static constexpr QSize kNarrow{800, 900};
    static constexpr QSize kWide{1280, 800};

    void SetUp() override
    {
        applyAppTheme(buildAppTheme(Brightness::Light));
        awaitTask(analytics->initAnalytics());
        // Port 9 on the loopback address: nothing listens, nothing leaves the machine.
        api = ApiClient::create(QStringLiteral("http://127.0.0.1:9"),
                                RetryingHttpClient(std::make_shared<NetworkTransport>(),
                                                   [](std::chrono::milliseconds) { return noWait(); }));
        // The account service and the session get the same client, so a test can read through
        // `api` what the page sets on it, such as wide().
        session = createAppSession(store, nullptr, std::make_shared<AccountService>(api), preferences, api, nullptr,
                                   chooser, analytics);
    }

    void TearDown() override
    {
        // The window goes first, while the session and stores it uses still exist; the deferred
        // deletes are then sent by hand because no event loop runs after the test to deliver them.
        nav.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Takes the place of the retry delay and completes at once, so repeated attempts cost no
    // waiting time.
    static QCoro::Task<void> noWait() { co_return; }

    // Blocks until the write is done, so a page opened next finds the pipeline. It writes to the
    // fixture's store even if the test has given the session another one.
    void store_(const Pipeline &p) { awaitTask(store->createPipeline(nullptr, p)); }

    // Opens the home page in a window of `size` and, unless told not to, waits for its first load.
    HomePage *open(QSize size = kNarrow, bool waitForLoad = true)
    {
        // A second call replaces the earlier navigator but keeps the session and store, so one
        // test can open the same data at 800 and then at 1280 wide.
        nav = std::make_unique<Navigator>();
        nav->resize(size);
        // Sized and shown before the page is pushed, so the page meets its final width from the
        // start.
        nav->show();
        HomePage::Args args;
        args.themeText = QStringLiteral("dark");
        args.session = session;
        home = new HomePage(args);
        nav->push(home, RouteSpec{});
        if (waitForLoad)
            settleLoad();
        return home;
    }

    // A handler can post more events or call deleteLater, so one pass is not enough.
    // processEvents() alone does not deliver deferred deletes, hence the explicit send. Four
    // rounds are a fixed limit: anything that depends on a timer or a socket needs waitUntil().
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    void settleLoad()
    {
        EXPECT_TRUE(waitUntil([&] { return home && !home->isLoading(); }));
        settle();
    }

    void resize(QSize size)
    {
        nav->resize(size);
        settle();
    }

    QWidget *top() const { return nav->topRoute() ? nav->topRoute()->content() : nullptr; }

    template <typename T = QAbstractButton>
    T *inTop(const QString &name) const
    {
        QWidget *t = top();
        if (!t)
            return nullptr;
        // Two widgets can share a name, one of them hidden, so the first that is not hidden within
        // the page wins. Being covered by another widget does not count as hidden.
        for (T *w : t->findChildren<T *>(name))
            if (w->isVisibleTo(t))
                return w;
        return nullptr;
    }

    // The visible widget of this name anywhere in the window.
    template <typename T = QAbstractButton>
    T *visible(const QString &name, QWidget *in = nullptr) const
    {
        // `in` narrows only the search; visibility is still judged up to the window, so a widget
        // inside a hidden page is passed over.
        QWidget *where = in ? in : nav.get();
        for (T *w : where->findChildren<T *>(name))
            if (w->isVisibleTo(nav.get()))
                return w;
        return nullptr;
    }

    void click(QAbstractButton *b)
    {
        // Accepts the null of a failed lookup and reports it. An ASSERT here leaves only click(),
        // so the calling test runs on with the failure recorded.
        ASSERT_TRUE(b);
        // QAbstractButton::click() does nothing on a disabled button, which would otherwise pass
        // unnoticed.
        ASSERT_TRUE(b->isEnabled());
        b->click();
        settle();
    }

    QLineEdit *nameInput() const
    {
        QWidget *field = inTop<QWidget>(QStringLiteral("pipeline_name_input"));
        return field ? field->findChild<QLineEdit *>() : nullptr;
    }

    void typeName(const QString &text)
    {
        QLineEdit *edit = nameInput();
        ASSERT_TRUE(edit);
        edit->setFocus();
        // With the old text selected, the first key replaces it. Real key events also emit
        // textEdited, which setText() does not.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        settle();
    }

    // Empty when no message is on the top page, so an empty result does not tell a missing label
    // from a blank one.
    QString errorShown() const
    {
        auto *label = inTop<QLabel>(QStringLiteral("errorMessage"));
        return label ? label->text() : QString();
    }

    // Searches the whole stack, so a route below the top one is found too.
    bool routeOfKind(RouteKind kind) const
    {
        for (Route *r : nav->routes())
            if (r->kind() == kind)
                return true;
        return false;
    }

    QList<Pipeline> stored() { return awaitTask(store->listPipelines(nullptr)); }

    QStringList events() const
    {
        QStringList names;
        for (const auto &e : platform.events)
            names << e.name;
        return names;
    }

    // Declared first because the members below are built from its messenger, and so destroyed
    // last.
    FakePlatform platform;
    std::shared_ptr<PreferencesClient> preferences = std::make_shared<PreferencesClient>(platform.messenger());
    std::shared_ptr<LocalPipelineStore> store = LocalPipelineStore::create(preferences);
    std::shared_ptr<AnalyticsLogger> analytics =
        std::make_shared<AnalyticsLogger>(std::make_shared<AnalyticsClient>(platform.messenger()), AnalyticsOptions{});
    std::shared_ptr<FakeFileChooser> chooser = std::make_shared<FakeFileChooser>();
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<AppSession> session;
    std::unique_ptr<Navigator> nav;
    // Turns null when the page is deleted, which settleLoad() checks before it asks the page
    // anything.
    QPointer<HomePage> home;
};

} // namespace qv::test
