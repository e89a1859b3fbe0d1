// The settings page: its entries, the appearance control, the web pages and the account actions.
#include "platform/channel/platform_exception.h"
#include "screen_fixture.h"
#include "services/local_pipeline_store.h"
#include "services/ui/sample_gallery_page.h"
#include "services/ui/settings_page.h"
#include "ui/common/kit/segmented_button.h"
#include "ui/common/navigation/dialogs.h"

#include <QPushButton>

namespace qv {
namespace {

using test::awaitTask;
using test::ScriptedAnswer;

// Opens the settings page with callbacks that record: applied takes the themes asked for,
// refreshes counts the home refreshes, and closed tells whether the page has gone.
class SettingsTest : public test::ScreenFixture {
protected:
    // GoogleTest runs the constructor before SetUp, where the transports take their time-out from
    // this field.
    SettingsTest() { requestTimeout = std::chrono::milliseconds(1500); }

    // Each call replaces page and closed, while applied and refreshes keep counting. The account
    // entries depend on the session, so a test that needs them logs in first.
    SettingsPage *open(const QString &theme = QStringLiteral("system"))
    {
        SettingsPage::Args args;
        args.onThemeChanged = [this](QString mode) -> QCoro::Task<void> {
            // Noted before the refusal is thrown, so a theme that was tried and refused still
            // counts.
            applied << mode;
            if (themeRefusal)
                throw PlatformException(QStringLiteral("write-failed"), *themeRefusal);
            co_return;
        };
        args.themeText = theme;
        args.session = session;
        args.refreshHome = [this] { ++refreshes; };
        args.version = QStringLiteral("1.4.2");
        args.links = links;
        page = new SettingsPage(args);
        closed = test::track(openScreen(root, false, page));
        settle();
        return page;
    }

    // The entries' texts, top to bottom.
    QStringList entries() const
    {
        QStringList out;
        for (QWidget *w : page->findChildren<QWidget *>()) {
            // isVisibleTo(page) leaves out hidden entries without depending on the window being on
            // screen. Buttons and labels give their text, other widgets their name, which is how
            // "settings_appearance" gets into the lists.
            if (w->objectName().startsWith(QStringLiteral("settings_")) && w->isVisibleTo(page)) {
                if (auto *b = qobject_cast<QPushButton *>(w))
                    out << b->text();
                else if (auto *l = qobject_cast<QLabel *>(w))
                    out << l->text();
                else
                    out << w->objectName();
            }
        }
        return out;
    }

    // Turns null once the page is destroyed, so it does not dangle after the navigator has closed
    // the page.
    QPointer<SettingsPage> page;
    std::shared_ptr<test::Outcome<QVariant>> closed;
    QStringList applied;
    std::optional<QString> themeRefusal; // what a refused theme write says
    int refreshes = 0;
};

// Six entries without a log-in, eight with one: "Delete account" and "Log out" come in before the
// version. The second page is built anew from the changed session.
TEST_F(SettingsTest, EntriesFollowTheLogin)
{
    open();
    EXPECT_EQ(
        entries(),
        (QStringList{"Live Demos", "settings_appearance", "Tutorials", "Release notes", "Discord", "Version: 1.4.2"}));
    EXPECT_EQ(events().count(QStringLiteral("OpenSettings")), 1);
    nav->pop();
    settle();
    awaitTask(setSessionToken(session, QStringLiteral("tok-1")));
    open();
    EXPECT_EQ(entries(),
              (QStringList{"Live Demos", "settings_appearance", "Tutorials", "Release notes", "Discord",
                           "Delete account", "Log out", "Version: 1.4.2"}));
}

// No settle() comes between the choice and the checks: the mode and the callback must both be up
// to date when setCurrentIndex returns.
TEST_F(SettingsTest, AppearanceSelectsAtOnceThenApplies)
{
    open();
    SegmentedButton *appearance = page->appearance();
    EXPECT_EQ(appearance->currentIndex(), 2); // "Auto" for "system"
    appearance->setCurrentIndex(1);
    EXPECT_EQ(page->themeMode(), QStringLiteral("dark"));
    EXPECT_EQ(applied, QStringList{QStringLiteral("dark")});
}

// Starts at "light" (index 0), tries "dark" (index 1) and must end at 0 again. Setting the control
// back must not count as a choice, which would add "light" to applied.
TEST_F(SettingsTest, AThemeThatCannotBeSavedSaysWhyAndTheControlShowsTheThemeInEffect)
{
    open(QStringLiteral("light"));
    themeRefusal = QStringLiteral("The settings could not be saved to /x/preferences.json: The disk is full.");
    page->appearance()->setCurrentIndex(1);
    settle();
    EXPECT_EQ(applied, QStringList{QStringLiteral("dark")}); // tried once, not again when shown back
    EXPECT_EQ(page->appearance()->currentIndex(), 0);
    EXPECT_EQ(page->themeMode(), QStringLiteral("light"));
    EXPECT_TRUE(errorShown().contains(QStringLiteral("The disk is full."))) << errorShown().toStdString();
    // The exception carries a code and a message, and only the message belongs in the dialog.
    EXPECT_FALSE(errorShown().contains(QStringLiteral("write-failed")));
    closeError();
    EXPECT_EQ(errorShown(), QString());

    themeRefusal.reset();
    page->appearance()->setCurrentIndex(2);
    settle();
    EXPECT_EQ(page->appearance()->currentIndex(), 2);
    EXPECT_EQ(errorShown(), QString());
}

TEST_F(SettingsTest, WebPagesGoToTheExternalBrowser)
{
    open();
    find(QStringLiteral("settings_tutorials"))->click();
    find(QStringLiteral("settings_release_notes"))->click();
    find(QStringLiteral("settings_community"))->click();
    // The addresses go through the platform channel and may arrive after the clicks, so the list
    // is indexed only once it holds three.
    ASSERT_TRUE(test::waitUntil([&] { return platform.launchedUrls.size() == 3; }));
    EXPECT_TRUE(platform.launchedUrls[0].path().endsWith(QStringLiteral("/tutorials/")));
    EXPECT_TRUE(platform.launchedUrls[1].path().endsWith(QStringLiteral("/release/")));
    EXPECT_FALSE(closed->done);
}

// Asks twice on one page: cancelling sends no DELETE and keeps the login, confirming sends exactly
// one with the session's token and closes the page. The single refresh at the end shows that the
// cancelled round caused none.
TEST_F(SettingsTest, DeletingTheAccountAsksFirst)
{
    awaitTask(setSessionToken(session, QStringLiteral("tok-1")));
    open();
    find(QStringLiteral("settings_delete_account"))->click();
    settle();
    ASSERT_NE(find(QStringLiteral("delete_account_cancel")), nullptr);
    find(QStringLiteral("delete_account_cancel"))->click();
    settle();
    EXPECT_TRUE(session->isLoggedIn);
    EXPECT_FALSE(closed->done);
    EXPECT_TRUE(backend.requests("DELETE", QStringLiteral("/v1/accounts/me")).isEmpty());

    find(QStringLiteral("settings_delete_account"))->click();
    settle();
    find(QStringLiteral("delete_account_confirm"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return closed->done; }));
    const auto deletes = backend.requests("DELETE", QStringLiteral("/v1/accounts/me"));
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes[0].header("Authorization").value_or(""), "Bearer tok-1");
    EXPECT_FALSE(session->isLoggedIn);
    EXPECT_NE(std::dynamic_pointer_cast<LocalPipelineStore>(session->store), nullptr);
    EXPECT_EQ(refreshes, 1);
}

// The account is still there after any failed deletion: the user stays logged in and one dialog
// says why, whether the backend refuses, answers a web page, never answers or is not there.
TEST_F(SettingsTest, AFailedAccountDeletionKeepsTheUserLoggedInAndSaysWhy)
{
    // One page serves all four rounds, so each round also shows that the failure before it left
    // the page usable.
    awaitTask(setSessionToken(session, QStringLiteral("tok-1")));
    open();
    const QString path = QStringLiteral("/v1/accounts/me");
    // The stopped mode goes last because the fake's port does not open again after it.
    for (const test::FailureMode mode : {test::FailureMode::errorStatus, test::FailureMode::html,
                                         test::FailureMode::silent, test::FailureMode::stopped}) {
        SCOPED_TRACE(int(mode));
        // Drops the failure of the round before, so that the current mode alone decides the answer
        // to the DELETE.
        backend.clearScripts();
        backend.failRoute("DELETE", path, mode);
        find(QStringLiteral("settings_delete_account"))->click();
        settle();
        find(QStringLiteral("delete_account_confirm"))->click();
        ASSERT_TRUE(test::waitUntil([&] { return !errorShown().isEmpty(); }, 10000));
        closeError();
        EXPECT_EQ(errorShown(), QString()); // one dialog
        EXPECT_TRUE(session->isLoggedIn);
        EXPECT_EQ(api->token(), QStringLiteral("tok-1"));
        EXPECT_FALSE(closed->done);
        EXPECT_EQ(refreshes, 0);
    }
}

TEST_F(SettingsTest, LogOutSwitchesToTheLocalStoreAndRefreshes)
{
    awaitTask(setSessionToken(session, QStringLiteral("tok-1")));
    open();
    find(QStringLiteral("settings_log_out"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return closed->done; }));
    EXPECT_FALSE(session->isLoggedIn);
    EXPECT_EQ(api->token(), QString());
    EXPECT_EQ(refreshes, 1);
    // Logging out sends the identity service no request.
    EXPECT_TRUE(identity.log().isEmpty());
}

TEST_F(SettingsTest, LiveDemosClosesTheSettingsOnceTheGalleryCloses)
{
    open();
    find(QStringLiteral("settings_live_demos"))->click();
    settle();
    EXPECT_EQ(events().count(QStringLiteral("OpenSettingsDemos")), 1);
    // The gallery may be the route's content or a widget inside it. Either gives a non-null
    // pointer; if it is neither, the cast gives null.
    ASSERT_NE(top()->findChild<SampleGalleryPage *>() ? top() : qobject_cast<SampleGalleryPage *>(top()), nullptr);
    EXPECT_FALSE(closed->done);
    // This pops the gallery alone; the settings page must then close without a further step, which
    // may take some turns of the event loop.
    nav->pop();
    ASSERT_TRUE(test::waitUntil([&] { return closed->done; }));
}

} // namespace
} // namespace qv
