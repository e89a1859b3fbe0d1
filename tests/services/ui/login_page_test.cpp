// The login page and its flow over the loopback identity service and backend, and the 401 rule's page.
#include "screen_fixture.h"
#include "services/remote_pipeline_store.h"
#include "services/ui/login_page.h"
#include "services/ui/verification_code_dialog.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/navigation/dialogs.h"

#include <QKeyEvent>

namespace qv {
namespace {

using test::awaitTask;

using test::ScriptedAnswer;

// Each test opens the login page on the fixture's navigator, types into its real fields and
// presses its button, while the fake identity service and backend answer over loopback. The login
// runs on the event loop, so the tests wait for `closed`, for a dialog or for an error before they
// look at the session and at what the fakes recorded.
class LoginTest : public test::ScreenFixture {
protected:
    // `closed` tracks the task behind the opened screen and becomes done when the page has closed.
    // Settling comes last, so that the fields can be found and typed into as soon as this returns.
    LoginPage *open(bool wide = false)
    {
        page = new LoginPage(session, wide);
        closed = test::track(openScreen(root, wide, page));
        settle();
        return page;
    }

    void fill(const QString &user, const QString &password)
    {
        type(find<OutlinedField>(QStringLiteral("login_username"))->lineEdit(), user);
        type(find<OutlinedField>(QStringLiteral("login_password"))->lineEdit(), password);
    }

    void submit() { find(QStringLiteral("login_submit"))->click(); }

    // The page can be destroyed when its route closes; the QPointer then turns null instead of
    // dangling.
    QPointer<LoginPage> page;
    std::shared_ptr<test::Outcome<QVariant>> closed;
};

TEST_F(LoginTest, AVerifiedAccountLogsInAndRegistersTheNewToken)
{
    identity.addAccount(QStringLiteral("ada@example.com"), QStringLiteral("Secret123"), true);
    open();
    fill(QStringLiteral("ada@example.com"), QStringLiteral("Secret123"));
    submit();
    ASSERT_TRUE(test::waitUntil([&] { return closed->done; }));
    EXPECT_TRUE(session->isLoggedIn);
    // The login also exchanges the session's pipeline store for the remote one.
    EXPECT_NE(std::dynamic_pointer_cast<RemotePipelineStore>(session->store), nullptr);
    ASSERT_EQ(identity.issuedTokens.size(), 1);
    EXPECT_EQ(backend.registeredTokens, identity.issuedTokens);
    // The token is set before it is registered.
    const auto posts = backend.requests("POST", QStringLiteral("/v1/accounts"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].header("Authorization").value_or(""), "Bearer " + identity.issuedTokens[0].toUtf8());
    // The account is already verified, so no code is mailed and no dialog stands between the
    // submit and the end of the login.
    EXPECT_TRUE(identity.outbox.isEmpty());
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(LoginTest, AnUnverifiedAccountGetsACodeAndIsLoggedInWhenTheDialogCloses)
{
    identity.addAccount(QStringLiteral("bob@example.com"), QStringLiteral("Secret123"), false);
    open();
    fill(QStringLiteral("bob@example.com"), QStringLiteral("Secret123"));
    submit();
    ASSERT_TRUE(test::waitUntil([&] { return nav->findChild<VerificationCodeDialog *>() != nullptr; }));
    ASSERT_EQ(identity.outbox.size(), 1);
    EXPECT_EQ(identity.outbox[0].email, QStringLiteral("bob@example.com"));
    // The code is already mailed, but the login is held until the dialog closes, so the session
    // must not count as logged in yet.
    EXPECT_FALSE(session->isLoggedIn);
    // Dismissed without a code (a click outside): the login still goes on.
    nav->pop();
    ASSERT_TRUE(test::waitUntil([&] { return closed->done; }));
    EXPECT_TRUE(session->isLoggedIn);
    EXPECT_EQ(backend.registeredTokens.size(), 1);
}

TEST_F(LoginTest, AWrongPasswordShowsTheServicesMessageAndKeepsTheFields)
{
    identity.addAccount(QStringLiteral("ada@example.com"), QStringLiteral("Secret123"), true);
    open();
    fill(QStringLiteral("ada@example.com"), QStringLiteral("wrong"));
    submit();
    ASSERT_TRUE(test::waitUntil([&] { return !errorShown().isEmpty(); }));
    EXPECT_TRUE(errorShown().startsWith(QStringLiteral("The provided credentials are invalid")));
    closeError();
    EXPECT_FALSE(closed->done);
    EXPECT_FALSE(session->isLoggedIn);
    // Both fields keep their text, so the user can correct the password without typing the name
    // again.
    EXPECT_EQ(page->username(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(find<OutlinedField>(QStringLiteral("login_password"))->text(), QStringLiteral("wrong"));
    EXPECT_EQ(nav->topRoute()->content(), page.data()); // no progress overlay left behind
}

TEST_F(LoginTest, AnAnswerWithoutASessionTokenNeverLogsOutOrIn)
{
    ScriptedAnswer noToken;
    noToken.status = 200;
    // The answer has status 200 and a verified address, so neither an error status nor the code
    // dialog can end the login early: only the absent token is left to do it.
    noToken.body = R"({"session": {"identity": {"verifiable_addresses": [{"verified": true}]}}})";
    identity.script("POST", QStringLiteral("/self-service/login"), noToken);
    // An earlier token is set so that the check below can tell a token left alone from one that
    // was cleared or replaced.
    awaitTask(setSessionToken(session, QStringLiteral("tok-before")));
    open();
    fill(QStringLiteral("ada@example.com"), QStringLiteral("Secret123"));
    submit();
    ASSERT_TRUE(test::waitUntil([&] { return !errorShown().isEmpty(); }));
    EXPECT_EQ(errorShown(), QStringLiteral("Something went wrong, please try again later"));
    closeError();
    EXPECT_EQ(api->token(), QStringLiteral("tok-before"));
    EXPECT_TRUE(backend.registeredTokens.isEmpty());
    EXPECT_FALSE(closed->done);
}

// The failure is the service's, not the user's: the dialog says what happened to the request.
TEST_F(LoginTest, NoConnectionSaysSoInTheErrorDialog)
{
    // The client is exchanged before the page opens, so the login goes to a loopback port where no
    // server is expected to listen.
    session->identityClient =
        IdentityClient::create(QStringLiteral("http://127.0.0.1:1"), std::make_shared<NetworkTransport>());
    open();
    fill(QStringLiteral("ada@example.com"), QStringLiteral("Secret123"));
    submit();
    ASSERT_TRUE(test::waitUntil([&] { return !errorShown().isEmpty(); }));
    EXPECT_TRUE(errorShown().startsWith(QStringLiteral("No answer from 127.0.0.1"))) << errorShown().toStdString();
    closeError();
    EXPECT_FALSE(closed->done);
}

// The page the 401 rule pushes closes by Escape or by its close button, and the request repeats.
TEST_F(LoginTest, TheUnauthorizedRulesPageAlwaysClosesAndTheRequestRepeats)
{
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        // The log is emptied for each width, so the two DELETE requests counted at the end belong
        // to this pass alone.
        backend.clearLog();
        backend.accountExists = true; // the repeat's answer is checked too: a 404 would show a dialog
        api->setWide(wide);
        ScriptedAnswer unauthorized;
        unauthorized.status = 401;
        unauthorized.body = "log in first";
        // One 401 is scripted, so the first DELETE is refused and the repeated one gets the
        // backend's ordinary answer.
        backend.script("DELETE", QStringLiteral("/v1/accounts/me"), unauthorized);
        // The deletion is tracked and not awaited here: it can't finish until the login page it
        // brings up has been closed further down.
        auto deleted = test::track(session->accountService->deleteAccount(root));
        ASSERT_TRUE(test::waitUntil([&] { return nav->findChild<LoginPage *>() != nullptr; }));
        auto *login = nav->findChild<LoginPage *>();
        // The route is a page at both widths. The wide form draws its own dialog frame, which the
        // property on the login page tells.
        EXPECT_EQ(nav->topRoute()->kind(), RouteKind::Page);
        EXPECT_EQ(login->property("qvOwnDialogFrame").toBool(), wide);
        settle();
        // One way to close it: the page form's back arrow, or the dialog form's close button.
        int closeControls = 0;
        // Only visible widgets count, so a control that exists but is hidden does not add to the
        // sum. Two visible controls, or none, would fail the check.
        for (const char *name : {"backButton", "login_close"})
            for (QWidget *w : login->findChildren<QWidget *>(QString::fromLatin1(name)))
                closeControls += w->isVisible() ? 1 : 0;
        EXPECT_EQ(closeControls, 1);
        if (wide) {
            find(QStringLiteral("login_close"))->click();
        } else {
            // The key goes straight to the line edit, where a typing user's focus would be, so
            // Escape has to work from inside a field and the test needs no active window.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(find<OutlinedField>(QStringLiteral("login_username"))->lineEdit(), &escape);
        }
        ASSERT_TRUE(test::waitUntil([&] { return deleted->done; }));
        EXPECT_EQ(backend.requests("DELETE", QStringLiteral("/v1/accounts/me")).size(), 2);
        settle();
        // Only the bottom route is left, so neither the login page nor an error dialog is carried
        // into the next pass.
        EXPECT_EQ(nav->depth(), 1);
    }
}

} // namespace
} // namespace qv
