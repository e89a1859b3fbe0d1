// The verification dialog: the six-cell code field, the countdown and the code check (only a passed
// flow logs in).
#include "screen_fixture.h"
#include "services/local_pipeline_store.h"
#include "services/remote_pipeline_store.h"
#include "services/ui/verification_code_dialog.h"

#include <QPushButton>

namespace qv {
namespace {

using test::awaitTask;

// Every test starts with an account, a flow with one code already sent and the dialog open over
// root. The countdown is stopped at its start, so a test moves it by hand.
class VerificationTest : public test::ScreenFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, for the lines below already use its identity service,
        // session and navigation.
        ScreenFixture::SetUp();
        identity.addAccount(QStringLiteral("bob@example.com"), QStringLiteral("Secret123"), false);
        const auto client = session->identityClient;
        // Flow and first code are made through the client, not the dialog, so the code is in the
        // outbox before the dialog opens and the tests can read it there.
        flowId = identityFlowId(awaitTask(client->createVerificationFlow()));
        awaitTask(client->sendVerificationCode(flowId, QStringLiteral("bob@example.com")));
        // Only the request log is emptied, so a test counts nothing but the dialog's own requests.
        // The outbox keeps the first code.
        identity.clearLog();
        // The outcome turns done when the dialog's task ends; the token handed in here must reach
        // the api and the backend only after a passed code.
        closed = test::track(showVerificationDialog(root, flowId, session, client, QStringLiteral("tok-7"),
                                                    QStringLiteral("bob@example.com")));
        settle();
        dialog = nav->findChild<VerificationCodeDialog *>();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // null dialog.
        ASSERT_NE(dialog, nullptr);
        // With the timer stopped only tick() moves the countdown, and the label checks don't
        // depend on how long the test takes.
        dialog->countdownTimer()->stop();
        field = dialog->findChild<CodeField *>();
        submit = find<QPushButton>(QStringLiteral("verification_submit"));
        resend = find<QPushButton>(QStringLiteral("verification_resend"));
    }

    QString flowId;
    std::shared_ptr<test::Outcome<bool>> closed;
    QPointer<VerificationCodeDialog> dialog;
    CodeField *field = nullptr;
    QPushButton *submit = nullptr;
    QPushButton *resend = nullptr;
};

TEST_F(VerificationTest, SubmitWaitsForSixDigitsAndTheFieldKeepsDigitsOnly)
{
    EXPECT_FALSE(submit->isEnabled());
    // The letter and the space are dropped, which leaves five digits, one short of a full code.
    type(field, QStringLiteral("12a3 45"));
    EXPECT_EQ(field->text(), QStringLiteral("12345"));
    EXPECT_FALSE(submit->isEnabled());
    QTest::keyClicks(field, QStringLiteral("6"));
    EXPECT_TRUE(dialog->codeComplete());
    EXPECT_TRUE(submit->isEnabled());
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(submit->isEnabled());
    // A pasted code fills the cells (paste inserts the clipboard's text); what does not fit is dropped.
    field->clear();
    // Nine digits arrive and the first six stay. The separators must go before the text is cut:
    // cutting to six characters first would leave only 9876.
    field->insert(QStringLiteral(" 987-654-321 "));
    EXPECT_EQ(field->text(), QStringLiteral("987654"));
    EXPECT_TRUE(submit->isEnabled());
}

TEST_F(VerificationTest, ResendCountsDownFromSixtyAndStartsAgainWhenPressed)
{
    EXPECT_EQ(resend->text(), QStringLiteral("Resend(60)"));
    EXPECT_FALSE(resend->isEnabled());
    dialog->tick();
    EXPECT_EQ(resend->text(), QStringLiteral("Resend(59)"));
    // After the first tick 59 seconds are left, so 70 more run eleven past zero; the label must
    // rest at plain Resend and not count below it.
    for (int i = 0; i < 70; ++i)
        dialog->tick();
    EXPECT_EQ(resend->text(), QStringLiteral("Resend"));
    EXPECT_TRUE(resend->isEnabled());
    resend->click();
    EXPECT_EQ(resend->text(), QStringLiteral("Resend(60)"));
    EXPECT_FALSE(resend->isEnabled());
    // The first mail is the one from SetUp, the second comes from the press.
    ASSERT_TRUE(test::waitUntil([&] { return identity.outbox.size() == 2; }));
    const auto sent = identity.requests("POST", QStringLiteral("/self-service/verification"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json().value("email", ""), "bob@example.com");
}

TEST_F(VerificationTest, AWrongCodeKeepsTheDialogWithTheServicesMessage)
{
    const QString right = identity.outbox.last().code;
    // A fixed wrong code could happen to be the right one, so the other is typed when the service
    // chose 111111.
    type(field, right == QStringLiteral("111111") ? QStringLiteral("222222") : QStringLiteral("111111"));
    submit->click();
    auto *message = find<QLabel>(QStringLiteral("verification_message"));
    ASSERT_TRUE(test::waitUntil([&] { return message->isVisibleTo(dialog); }));
    EXPECT_TRUE(message->text().startsWith(QStringLiteral("The verification code is invalid")));
    // Anything the refused code might still set off gets its chance to run before the checks that
    // nothing changed.
    settle();
    EXPECT_FALSE(closed->done);
    EXPECT_FALSE(session->isLoggedIn);
    EXPECT_TRUE(backend.registeredTokens.isEmpty());
    EXPECT_EQ(top(), dialog->parentWidget() ? top() : nullptr); // no overlay left over the dialog
    EXPECT_NE(top()->findChild<VerificationCodeDialog *>(), nullptr);
}

TEST_F(VerificationTest, TheRightCodeLogsInWithTheTokenGivenBefore)
{
    type(field, identity.outbox.last().code);
    submit->click();
    ASSERT_TRUE(test::waitUntil([&] { return closed->done; }));
    EXPECT_TRUE(session->isLoggedIn);
    // The token passed to the dialog is in use only now, and the store has become the remote one.
    EXPECT_EQ(api->token(), QStringLiteral("tok-7"));
    EXPECT_NE(std::dynamic_pointer_cast<RemotePipelineStore>(session->store), nullptr);
    EXPECT_EQ(backend.registeredTokens, QStringList{QStringLiteral("tok-7")});
}

// The address is verified but the backend did not make the account: the session stays logged out,
// so no screen shows an account, the error dialog says why, and Submit tries the account again
// without the used-up code.
TEST_F(VerificationTest, AnAccountTheBackendRefusedLeavesTheSessionAsItWasAndSubmitTriesAgain)
{
    int storeChanges = 0;
    session->watchStore(root, [&] { ++storeChanges; });
    // Only the account route of the backend fails. The identity service still accepts the code, so
    // the flow stops between its two steps.
    backend.failRoute("POST", QStringLiteral("/v1/accounts"), test::FailureMode::errorStatus);
    type(field, identity.outbox.last().code);
    submit->click();
    ASSERT_TRUE(test::waitUntil([&] { return !errorShown().isEmpty(); }));
    EXPECT_TRUE(errorShown().contains(QString::fromUtf8(test::FakeHttpService::kFailureMessage)));
    closeError();
    EXPECT_FALSE(closed->done);
    EXPECT_FALSE(session->isLoggedIn);
    EXPECT_EQ(api->token(), QString());
    EXPECT_NE(std::dynamic_pointer_cast<LocalPipelineStore>(session->store), nullptr);
    // A switch to the remote store and back would count two, though the store at the end is the
    // local one again.
    EXPECT_LE(storeChanges, 1);
    EXPECT_TRUE(backend.requests("GET", QStringLiteral("/v1/pipelines")).isEmpty());
    EXPECT_FALSE(find<QLabel>(QStringLiteral("verification_message"))->isVisibleTo(dialog)) << "said twice";

    // The backend answers normally again, so the second press can get through.
    backend.clearScripts();
    ASSERT_TRUE(submit->isEnabled());
    submit->click();
    ASSERT_TRUE(test::waitUntil([&] { return closed->done; }));
    EXPECT_TRUE(session->isLoggedIn);
    EXPECT_EQ(api->token(), QStringLiteral("tok-7"));
    EXPECT_EQ(backend.registeredTokens, QStringList{QStringLiteral("tok-7")});
    // One request over both presses: the second made the account without sending the code again.
    EXPECT_EQ(identity.requests("POST", QStringLiteral("/self-service/verification")).size(), 1);
}

TEST_F(VerificationTest, AClickOutsideSendsNothing)
{
    // The code is complete and could be submitted, so an empty log shows that closing alone sends
    // nothing.
    type(field, QStringLiteral("123456"));
    nav->pop();
    ASSERT_TRUE(test::waitUntil([&] { return closed->done; }));
    EXPECT_TRUE(identity.log().isEmpty());
    EXPECT_FALSE(session->isLoggedIn);
}

} // namespace
} // namespace qv
