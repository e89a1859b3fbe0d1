// The sign-up form's checks and the registration flow over the loopback identity service.
#include "screen_fixture.h"
#include "services/ui/login_page.h"
#include "services/ui/sign_up_page.h"
#include "services/ui/verification_code_dialog.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/navigation/dialogs.h"

namespace qv {
namespace {

using test::awaitTask;

using test::ScriptedAnswer;

// One message covers both the length and the missing kinds of characters, so every weak password
// in the table expects this same text.
const QString kRule = QStringLiteral("Password should include at least one upper case, one lower case and one digit, "
                                     "and at least 8 characters in length");

// Calls the check functions directly, with no page or service. In the table an empty error means
// that the field passes.
TEST(SignUpChecks, FieldsAreCheckedAsTheFormShowsThem)
{
    struct Case {
        const char *email;
        const char *password;
        const char *repeated;
        QString emailError, passwordError, repeatError;
    };
    // Each row breaks at most one rule, so a failure points at a single check. Abcdefg1 has
    // exactly eight characters and all three kinds, which makes it the shortest password that
    // passes, and the bad ones differ from it in one respect.
    const Case cases[] = {
        {"", "Abcdefg1", "Abcdefg1", QStringLiteral("Please enter email address"), {}, {}},
        {"not-an-address", "Abcdefg1", "Abcdefg1", QStringLiteral("Please enter a valid email address"), {}, {}},
        {"a@b", "Abcdefg1", "Abcdefg1", QStringLiteral("Please enter a valid email address"), {}, {}},
        {"a b@example.com", "Abcdefg1", "Abcdefg1", QStringLiteral("Please enter a valid email address"), {}, {}},
        {"a..b@example.com", "Abcdefg1", "Abcdefg1", QStringLiteral("Please enter a valid email address"), {}, {}},
        {"ada@example.com", "", "", {}, QStringLiteral("Please enter password"), {}},
        {"ada@example.com", "abcdefg1", "abcdefg1", {}, kRule, {}}, // eight, no upper case
        {"ada@example.com", "Abcdef1", "Abcdef1", {}, kRule, {}},   // seven with all three kinds
        {"ada@example.com", "ABCDEFG1", "ABCDEFG1", {}, kRule, {}}, // no lower case
        {"ada@example.com", "Abcdefgh", "Abcdefgh", {}, kRule, {}}, // no digit
        {"ada.l+x@mail.example.org", "Abcdefg1", "Abcdefg1", {}, {}, {}},
        {"ada@example.com", "Abcdefg1", "Abcdefg2", {}, {}, QStringLiteral("Password not match")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email + std::string(" / ") + c.password);
        EXPECT_EQ(signUpEmailError(QString::fromUtf8(c.email)), c.emailError);
        EXPECT_EQ(signUpPasswordError(QString::fromUtf8(c.password)), c.passwordError);
        // The repeated password is compared only with the first one. Two empty or two equally weak
        // passwords therefore give no error here, as the password's own check reports those.
        EXPECT_EQ(signUpRepeatError(QString::fromUtf8(c.password), QString::fromUtf8(c.repeated)), c.repeatError);
    }
}

// Reaches the sign-up form the way a user does, through the login page, because several tests
// check which of the two pages is left at the end.
class SignUpTest : public test::ScreenFixture {
protected:
    // The login page, then its "Sign up".
    void openFromLogin()
    {
        login = new LoginPage(session, false);
        // The outcome is done only when the login page itself closes, so it tells a closed login
        // page from one that is merely covered.
        loginClosed = test::track(openScreen(root, false, login));
        settle();
        find(QStringLiteral("login_sign_up"))->click();
        settle();
        form = nav->findChild<SignUpForm *>();
        // A failed ASSERT leaves only this helper, and the test goes on with a null form.
        ASSERT_NE(form, nullptr);
    }

    // Submits without settling, so each caller waits for the effect it expects: an error text, a
    // dialog or a request.
    void fill(const QString &email, const QString &password, const QString &repeated)
    {
        type(find<OutlinedField>(QStringLiteral("sign_up_email"))->lineEdit(), email);
        type(find<OutlinedField>(QStringLiteral("sign_up_password"))->lineEdit(), password);
        type(find<OutlinedField>(QStringLiteral("sign_up_repeat_password"))->lineEdit(), repeated);
        find(QStringLiteral("sign_up_submit"))->click();
    }

    // Both pointers turn null when their page is deleted, so comparing them with what is on top
    // never touches a dead page.
    QPointer<LoginPage> login;
    QPointer<SignUpForm> form;
    std::shared_ptr<test::Outcome<QVariant>> loginClosed;
};

TEST_F(SignUpTest, AFailingCheckSendsNothing)
{
    openFromLogin();
    fill(QString(), QStringLiteral("Abcdefg1"), QStringLiteral("Abcdefg1"));
    settle();
    EXPECT_EQ(find<OutlinedField>(QStringLiteral("sign_up_email"))->errorText(),
              QStringLiteral("Please enter email address"));
    // The log is empty for the whole test, so merely opening the two pages sends nothing either.
    EXPECT_TRUE(identity.log().isEmpty());
}

TEST_F(SignUpTest, ATakenAddressShowsTheServicesMessageUnderTheFields)
{
    identity.addAccount(QStringLiteral("ada@example.com"), QStringLiteral("Secret123"), true);
    openFromLogin();
    fill(QStringLiteral("ada@example.com"), QStringLiteral("Abcdefg1"), QStringLiteral("Abcdefg1"));
    // The refusal comes from the service, after the form's own checks have passed, so it has to be
    // waited for.
    ASSERT_TRUE(test::waitUntil([&] { return !form->errorText().isEmpty(); }));
    EXPECT_TRUE(form->errorText().startsWith(QStringLiteral("An account with the same identifier")));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("sign_up_error"))->isVisibleTo(form));
    settle();
    EXPECT_EQ(top()->findChild<SignUpForm *>(), form.data()); // the page stays, no overlay
}

TEST_F(SignUpTest, ARegistrationShowsTheCodeDialogAndClosingItClosesBothPages)
{
    openFromLogin();
    fill(QStringLiteral("new@example.com"), QStringLiteral("Abcdefg1"), QStringLiteral("Abcdefg1"));
    ASSERT_TRUE(test::waitUntil([&] { return nav->findChild<VerificationCodeDialog *>() != nullptr; }));
    // Exactly one code was sent, so the registration went through before the dialog was dismissed.
    ASSERT_EQ(identity.outbox.size(), 1);
    nav->pop(); // dismissed without a code
    ASSERT_TRUE(test::waitUntil([&] { return loginClosed->done; }));
    settle();
    // Only the root is left. The account exists but its address is unverified, so the session must
    // not count as logged in.
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_FALSE(session->isLoggedIn);
}

// The answer holds a session token but an empty continue_with, so there is no verification flow to
// show. The token alone must not log the user in.
TEST_F(SignUpTest, AnAnswerWithoutAVerificationItemLeavesThePageOpenWithoutAMessage)
{
    ScriptedAnswer plain;
    plain.status = 200;
    plain.body = R"({"session_token": "tok-1", "continue_with": []})";
    identity.script("POST", QStringLiteral("/self-service/registration"), plain);
    openFromLogin();
    fill(QStringLiteral("new@example.com"), QStringLiteral("Abcdefg1"), QStringLiteral("Abcdefg1"));
    // Nothing visible changes in this case, so the test waits for the request to reach the service
    // instead.
    ASSERT_TRUE(test::waitUntil(
        [&] { return identity.requests("POST", QStringLiteral("/self-service/registration")).size() == 1; }));
    EXPECT_TRUE(test::waitUntil([&] { return top()->findChild<SignUpForm *>() == form.data(); }));
    settle();
    // Checked again after settling, because the first check can pass before the page has handled
    // the answer.
    EXPECT_EQ(top()->findChild<SignUpForm *>(), form.data());
    EXPECT_TRUE(form->errorText().isEmpty());
    EXPECT_FALSE(session->isLoggedIn);
}

// Without a session token a passed code cannot log in: the session stays and the login page stays.
TEST_F(SignUpTest, APassedCodeAfterARegistrationWithoutATokenKeepsTheLoginPage)
{
    // The scripted answer further down stands in for the service's own handling of the
    // registration, which would have made the account and sent the code. The test therefore does
    // both beforehand.
    identity.addAccount(QStringLiteral("new@example.com"), QStringLiteral("Abcdefg1"), false);
    const auto client = session->identityClient;
    // The order matters: the code is sent for this flow, and the same id goes into the scripted
    // answer, so that the dialog submits the code to the flow it belongs to.
    const QString flowId = identityFlowId(awaitTask(client->createVerificationFlow()));
    awaitTask(client->sendVerificationCode(flowId, QStringLiteral("new@example.com")));
    ASSERT_EQ(identity.outbox.size(), 1);
    ScriptedAnswer noToken;
    noToken.status = 200;
    noToken.body = QStringLiteral(R"({"continue_with": [{"action": "show_verification_ui", "flow": {"id": "%1"}}]})")
                       .arg(flowId)
                       .toUtf8();
    identity.script("POST", QStringLiteral("/self-service/registration"), noToken);
    openFromLogin();
    fill(QStringLiteral("new@example.com"), QStringLiteral("Abcdefg1"), QStringLiteral("Abcdefg1"));
    ASSERT_TRUE(test::waitUntil([&] { return nav->findChild<VerificationCodeDialog *>() != nullptr; }));
    type(nav->findChild<CodeField *>(), identity.outbox[0].code);
    find(QStringLiteral("verification_submit"))->click();
    // The passed code closes the sign-up form but not the login page beneath it, which the checks
    // below confirm.
    ASSERT_TRUE(test::waitUntil([&] { return nav->findChild<SignUpForm *>() == nullptr; }));
    settle();
    EXPECT_FALSE(loginClosed->done);
    EXPECT_EQ(top(), login.data());
    EXPECT_FALSE(session->isLoggedIn);
    EXPECT_EQ(api->token(), QString());
    // The address did get verified, so the code was accepted and only the missing token kept the
    // user logged out.
    EXPECT_TRUE(identity.account(QStringLiteral("new@example.com"))->verified);
}

} // namespace
} // namespace qv
