#include "app/app_main.h"
#include "app/home_page.h"
#include "app/root_app.h"
#include "runtime/sources/column_fill_sources.h"
#include "runtime/ui/run_platform.h"
#include "services/app_session.h"
#include "services/remote_pipeline_store.h"
#include "services/service_ui.h"
#include "services/ui/shared_run_hooks.h"

#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qv {
namespace {

// A start installs the program's hooks for the whole process: the service dialogs, the run screens'
// hooks and the AI fill sources. Each test puts back those it found, so that the tests after it in
// the process (whose own screens would meet an error dialog where they expect a printed line) start
// from them.
class AppMain : public ::testing::Test {
protected:
    void TearDown() override
    {
        installServiceUi(m_serviceUi);
        installSharedRunHooks(m_runHooks);
        setAiFillSources(m_aiFillSources);
    }

private:
    const ServiceUi m_serviceUi = serviceUi();
    const SharedRunHooks m_runHooks = sharedRunHooks();
    const AiFillSources m_aiFillSources = aiFillSources();
};

// The start clears what ended copies of the program staged: the folder of older versions and the
// folders no copy holds any more, never the files of a copy still running.
TEST_F(AppMain, ClearsTheStagingFolderAndFillsTheRootView)
{
    QTemporaryDir temp;
    for (const char *path : {"data/run/out.csv", "run-Ab12Cd/data/out.csv"}) {
        ASSERT_TRUE(QDir(temp.path()).mkpath(QFileInfo(QString::fromLatin1(path)).path()));
        QFile staged(temp.filePath(QString::fromLatin1(path)));
        ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
    }
    QString running; // a file this copy staged after its start, as a run does
    for (const bool first : {true, false}) {
        test::FakePlatform platform;
        platform.temporaryDirectory = temp.path();
        QWidget root;
        test::awaitTask(appMain(platform.messenger(), &root, QStringLiteral("/")));
        EXPECT_FALSE(QFileInfo::exists(temp.path() + QStringLiteral("/data"))) << first;
        EXPECT_FALSE(QFileInfo::exists(temp.path() + QStringLiteral("/run-Ab12Cd"))) << first;
        EXPECT_NE(root.findChild<HomePage *>(), nullptr) << first;
        if (first) {
            const QString staging = test::awaitTask(stagingDirectory());
            ASSERT_TRUE(QDir().mkpath(staging));
            running = staging + QStringLiteral("/out.csv");
            QFile staged(running);
            ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
        } else {
            // The second start is another copy's on the same profile.
            EXPECT_TRUE(QFileInfo::exists(running)) << running.toStdString();
        }
    }
}

TEST_F(AppMain, ShowsWhyItCouldNotStart)
{
    test::FakePlatform platform;
    platform.failing.insert(QStringLiteral("paths/getTemporaryDirectory"));
    QWidget root;
    test::awaitTask(appMain(platform.messenger(), &root, QStringLiteral("/")));
    const auto *failure = root.findChild<QLabel *>(QStringLiteral("startFailure"));
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->text().contains(QStringLiteral("failing on purpose"))) << failure->text().toStdString();
    EXPECT_EQ(root.findChild<HomePage *>(), nullptr);
}

// Settings the host could not read and replaced by defaults: the start goes on to the home page
// and says so once.
TEST_F(AppMain, ANoticeOfTheHostsPreferencesIsShownOnce)
{
    test::FakePlatform platform;
    platform.preferencesNotice = QStringLiteral("The saved settings could not be read.");
    QWidget root;
    test::awaitTask(appMain(platform.messenger(), &root, QStringLiteral("/")));
    test::waitUntil([&] { return root.findChild<QLabel *>(QStringLiteral("errorMessage")) != nullptr; });
    EXPECT_NE(root.findChild<HomePage *>(), nullptr);
    QStringList shown;
    for (const QLabel *label : root.findChildren<QLabel *>())
        if (label->text() == QStringLiteral("The saved settings could not be read."))
            shown << label->objectName();
    EXPECT_EQ(shown.size(), 1);
    EXPECT_FALSE(platform.preferencesNotice);
}

TEST_F(AppMain, TheStartLocationDecidesTheMode)
{
    EXPECT_EQ(shareCodeOf(QStringLiteral("/share/abcde")), QStringLiteral("abcde"));
    EXPECT_EQ(shareCodeOf(QStringLiteral("/share/abcde/x")), QStringLiteral("abcde"));
    EXPECT_EQ(shareCodeOf(QStringLiteral("/share/abc")), QStringLiteral("abc"));
    for (const char *normal : {"/share/ab", "/share", "/share/", "/shared/abcde", "/", "", "/x/share/abcde"})
        EXPECT_EQ(shareCodeOf(QString::fromLatin1(normal)), std::nullopt) << normal;
}

TEST_F(AppMain, TheHostsArgumentOpensTheSharedModeOnlyForAShareLocationOrAShareHostLink)
{
    const QString host = QStringLiteral("https://share.quorvellan.example");
    struct Case {
        const char *argument;
        std::optional<QString> code;
    };
    const Case cases[] = {
        {"share/abcde", QStringLiteral("abcde")},
        {"/share/abcde", QStringLiteral("abcde")},
        {"https://share.quorvellan.example/share/abcde", QStringLiteral("abcde")},
        {"https://share.quorvellan.example:443/share/abcde?x=1", QStringLiteral("abcde")},
        {"share/ab", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
        {"orders.csv", std::nullopt},
        {"/home/ada/share/abcde", std::nullopt},
        {"file:///share/abcde", std::nullopt},
        {"http://share.quorvellan.example/share/abcde", std::nullopt},
        {"https://other.example/share/abcde", std::nullopt},
        {"https://share.quorvellan.example:8443/share/abcde", std::nullopt},
        {"https://ada@share.quorvellan.example/share/abcde", std::nullopt},
        {"https://share.quorvellan.example/x/share/abcde", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(startShareCode(QString::fromLatin1(c.argument), host), c.code) << c.argument;
    // A share host under a path: links carry it before "/share/".
    EXPECT_EQ(startShareCode(QStringLiteral("https://h.example/app/share/abcde"), QStringLiteral("https://h.example/app")),
              QStringLiteral("abcde"));
    EXPECT_EQ(startShareCode(QStringLiteral("https://h.example/share/abcde"), QStringLiteral("https://h.example/app")),
              std::nullopt);
}

TEST_F(AppMain, AStepThatFailsShowsWhyAndLeavesThePreferencesAlone)
{
    for (const char *step : {"analytics_core/initializeApp", "paths/getTemporaryDirectory", "preferences/getAll"}) {
        QTemporaryDir temp;
        test::FakePlatform platform;
        platform.temporaryDirectory = temp.path();
        platform.preferences.insert(QStringLiteral("themeMode"), QStringLiteral("light"));
        platform.failing.insert(QString::fromLatin1(step));
        QWidget root;
        test::awaitTask(appMain(platform.messenger(), &root, QStringLiteral("/")));
        const auto *failure = root.findChild<QLabel *>(QStringLiteral("startFailure"));
        ASSERT_NE(failure, nullptr) << step;
        EXPECT_TRUE(failure->text().contains(QStringLiteral("failing on purpose"))) << step;
        EXPECT_EQ(root.findChild<RootApp *>(), nullptr) << step;
        EXPECT_EQ(platform.preferences.size(), 1) << step;
        EXPECT_EQ(platform.preferences.value(QStringLiteral("themeMode")).toString(), QStringLiteral("light")) << step;
    }
}

TEST_F(AppMain, ASharedLocationStartsLoggedOutOnTheRemoteStore)
{
    // The shared page asks the backend at once: a loopback port where nothing listens.
    qputenv("QV_BACKEND_URL", "http://127.0.0.1:9");
    QTemporaryDir temp;
    test::FakePlatform platform;
    platform.temporaryDirectory = temp.path();
    QWidget root;
    test::awaitTask(appMain(platform.messenger(), &root, QStringLiteral("/share/abcde")));
    auto *app = root.findChild<RootApp *>();
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->sharedPage());
    EXPECT_FALSE(app->homePage());
    EXPECT_TRUE(std::dynamic_pointer_cast<RemotePipelineStore>(app->session()->store));
    EXPECT_FALSE(app->session()->isLoggedIn);
    QStringList events;
    test::waitUntil([&] {
        events.clear();
        for (const auto &e : platform.events)
            events << e.name;
        return events.contains(QStringLiteral("OpenShared"));
    });
    EXPECT_TRUE(events.contains(QStringLiteral("OpenShared")));
    EXPECT_FALSE(events.contains(QStringLiteral("OpenEditor")));
}

} // namespace
} // namespace qv
