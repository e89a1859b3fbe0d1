// Every user action that waits on the backend or the identity service, against the service failing
// in each way it can: one error dialog that says what happened in words, nothing reported or
// changed as if it had worked, and no request that may change something sent twice.
#include "screen_fixture.h"
#include "services/remote_pipeline_store.h"
#include "services/ui/account_actions.h"
#include "services/ui/login_page.h"
#include "services/ui/share_settings_form.h"
#include "services/ui/share_sheet.h"
#include "services/ui/shared_pipeline_page.h"
#include "services/ui/sign_up_page.h"
#include "services/ui/verification_code_dialog.h"
#include "ui/common/kit/outlined_field.h"
#include "ui/common/navigation/dialogs.h"
#include "ui/common/navigation/snack_bar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <tuple>

namespace qv {
namespace {

using test::awaitTask;
using test::FailureMode;

// The actions under test. The order matters in two places: onIdentity takes the values from logIn
// on as failing on the identity service, and caseName uses the value as an index, from
// shareWithCode at 0 to resendCode at 9. A new action needs a place in the right half, a name in
// caseName, a branch in start and in the closing checks, and an entry in the suite's Values.
enum class Action {
    shareWithCode,
    cloneShared,
    deleteAccount,
    saveShareSettings,
    // The backend's account registration (POST "/v1/accounts") after the identity service let in:
    registerAfterLogIn,
    registerAfterCode,
    // On the identity service:
    logIn,
    signUp,
    submitCode,
    resendCode,
};

// Picks which of a Mode's two texts a case expects. registerAfterCode is 5 and logIn is 6, so both
// registration actions count as backend failures although they begin at the identity service.
bool onIdentity(Action action)
{
    return action >= Action::logIn;
}

struct Mode {
    FailureMode failure;
    const char *shown;         // a part of the dialog's message
    const char *identityShown; // the same for the identity service
};

// The test parameter is an index into this table, and caseName lists its names in the same order.
// The two texts differ only for errorStatus: a backend case expects the fake's own message, an
// identity case a sentence with the status.
const Mode kModes[] = {
    {FailureMode::stopped, "No answer from 127.0.0.1", "No answer from 127.0.0.1"},
    {FailureMode::errorStatus, test::FakeHttpService::kFailureMessage, "could not answer (status 500)"},
    {FailureMode::html, "a web page instead of data", "a web page instead of data"},
    {FailureMode::silent, "did not answer within", "did not answer within"},
    {FailureMode::reset, "No answer from 127.0.0.1", "No answer from 127.0.0.1"},
};

// SetUp logs in while both services still answer, start brings in the failure just before the last
// step of the action, and the test body then judges the dialog and the state left behind.
class ServiceFailureTest : public test::ScreenFixture, public testing::WithParamInterface<std::tuple<Action, int>> {
protected:
    void SetUp() override
    {
        // Must come before ScreenFixture::SetUp, which builds both transports with this value.
        requestTimeout = std::chrono::milliseconds(1500);
        ScreenFixture::SetUp();
        Pipeline p;
        p.name = QStringLiteral("Orders");
        card = loggedInCard(p);
    }

    // The field must already exist under the navigator, as the result of find is used without a
    // null check.
    QLineEdit *field(const QString &name) { return find<OutlinedField>(name)->lineEdit(); }

    // The verification dialog of a flow that has sent a code, its countdown stopped.
    VerificationCodeDialog *openCodeDialog()
    {
        identity.addAccount(QStringLiteral("bob@example.com"), QStringLiteral("Secret123"), false);
        const QString flowId = identityFlowId(awaitTask(session->identityClient->createVerificationFlow()));
        awaitTask(session->identityClient->sendVerificationCode(flowId, QStringLiteral("bob@example.com")));
        // The session holds "tok-1" while the dialog is given "tok-7", so the token check at the
        // end can tell whether the dialog went on to use its own.
        done = test::track(showVerificationDialog(root, flowId, session, session->identityClient,
                                                  QStringLiteral("tok-7"), QStringLiteral("bob@example.com")));
        settle();
        auto *dialog = nav->findChild<VerificationCodeDialog *>();
        // With the timer stopped, the countdown does not depend on how long a run takes;
        // resendCode moves it on by calling tick().
        dialog->countdownTimer()->stop();
        return dialog;
    }

    // What came before the action is not counted among its requests.
    void clearLogs()
    {
        backend.clearLog();
        identity.clearLog();
    }

    // Starts the action; the backend fails from its first request that can fail it on.
    void start(Action action, FailureMode failure)
    {
        // Where an action has a screen, it is opened and filled in while the services still
        // answer. Then come the failure, clearLogs and the click under test. A failure set earlier
        // could hit the preparation instead of the action. A failed ASSERT_TRUE leaves only this
        // function, not the test body.
        switch (action) {
        case Action::shareWithCode:
            // No screen comes first here: the call itself starts the action, so the failure has to
            // be in place before it.
            backend.fail(failure);
            clearLogs();
            done = test::track(shareWithCode(card, root));
            break;
        case Action::cloneShared: {
            SharedPipelinePage::Args args;
            args.session = session;
            args.shareCode = QStringLiteral("uid-orders");
            args.onCloned = [this] { ++cloned; };
            args.links = links;
            auto *page = new SharedPipelinePage(args);
            nav->push(page, RouteSpec{});
            // The shared pipeline must have loaded, or the failure would hit the loading and not
            // the clone.
            ASSERT_TRUE(test::waitUntil([&] { return !page->isLoading(); }));
            settle();
            backend.fail(failure);
            clearLogs();
            page->findChild<QAbstractButton *>(QStringLiteral("clone_share_pipeline"))->click();
            break;
        }
        case Action::deleteAccount:
            done = test::track(deleteAccountWithConfirm(root, session, [this] { ++refreshed; }));
            ASSERT_TRUE(test::waitUntil([&] { return find(QStringLiteral("delete_account_confirm")) != nullptr; }));
            settle();
            backend.fail(failure);
            clearLogs();
            find(QStringLiteral("delete_account_confirm"))->click();
            break;
        case Action::logIn:
            closed = test::track(openScreen(root, false, new LoginPage(session, false)));
            settle();
            type(field(QStringLiteral("login_username")), QStringLiteral("ada@example.com"));
            type(field(QStringLiteral("login_password")), QStringLiteral("Secret123"));
            // No account is added for these credentials, since the service fails before they could
            // matter. registerAfterLogIn needs the log-in to succeed and does add one.
            identity.fail(failure);
            clearLogs();
            find(QStringLiteral("login_submit"))->click();
            break;
        case Action::signUp:
            closed = test::track(openScreen(root, false, new SignUpPage(session, false)));
            settle();
            type(field(QStringLiteral("sign_up_email")), QStringLiteral("new@example.com"));
            type(field(QStringLiteral("sign_up_password")), QStringLiteral("Abcdefg1"));
            type(field(QStringLiteral("sign_up_repeat_password")), QStringLiteral("Abcdefg1"));
            identity.fail(failure);
            clearLogs();
            find(QStringLiteral("sign_up_submit"))->click();
            break;
        case Action::submitCode: {
            auto *code = openCodeDialog()->findChild<CodeField *>();
            // The last entry of the outbox is the code openCodeDialog has just sent, so the
            // service's failure, not a wrong code, is what stops the action.
            type(code, identity.outbox.last().code);
            identity.fail(failure);
            clearLogs();
            find(QStringLiteral("verification_submit"))->click();
            break;
        }
        case Action::resendCode: {
            VerificationCodeDialog *dialog = openCodeDialog();
            // Sixty calls stand in for sixty beats of the stopped timer, so the case gets to the
            // resend button without waiting in real time.
            for (int i = 0; i < 60; ++i)
                dialog->tick();
            identity.fail(failure);
            clearLogs();
            find(QStringLiteral("verification_resend"))->click();
            break;
        }
        case Action::registerAfterLogIn:
            identity.addAccount(QStringLiteral("ada@example.com"), QStringLiteral("Secret123"), true);
            closed = test::track(openScreen(root, false, new LoginPage(session, false)));
            settle();
            type(field(QStringLiteral("login_username")), QStringLiteral("ada@example.com"));
            type(field(QStringLiteral("login_password")), QStringLiteral("Secret123"));
            // Failing this one route leaves the identity service answering, so the case gets past
            // the log-in and expects the backend's text.
            backend.failRoute("POST", QStringLiteral("/v1/accounts"), failure);
            clearLogs();
            find(QStringLiteral("login_submit"))->click();
            break;
        case Action::registerAfterCode: {
            auto *code = openCodeDialog()->findChild<CodeField *>();
            type(code, identity.outbox.last().code);
            // The same click as in submitCode, but here the code is accepted and the registration
            // after it fails.
            backend.failRoute("POST", QStringLiteral("/v1/accounts"), failure);
            clearLogs();
            find(QStringLiteral("verification_submit"))->click();
            break;
        }
        case Action::saveShareSettings:
            done = test::track(openShareSettings(card, root));
            ASSERT_TRUE(test::waitUntil([&] { return nav->findChild<ShareSettingsForm *>() != nullptr; }));
            settle();
            backend.fail(failure);
            clearLogs();
            ASSERT_TRUE(button(QStringLiteral("Save")));
            button(QStringLiteral("Save"))->click();
            break;
        }
    }

    PipelineCard card;
    // Filled for sharing, deletion, share settings and the code dialog; the log-in and sign-up
    // pages fill closed instead, and cloneShared fills neither. A check may read only the one its
    // action has set, as the other is null.
    std::shared_ptr<test::Outcome<bool>> done;
    std::shared_ptr<test::Outcome<QVariant>> closed;
    int cloned = 0;
    int refreshed = 0;
};

TEST_P(ServiceFailureTest, ShowsOneDialogInWordsAndNothingAsDone)
{
    const auto [action, modeIndex] = GetParam();
    const Mode &mode = kModes[modeIndex];
    start(action, mode.failure);
    // Six time-outs of 1.5 s make 9 s, so 10 s leave room for repeated tries against a silent
    // service.
    ASSERT_TRUE(test::waitUntil([&] { return !errorShown().isEmpty(); }, 10000)) << "no error dialog";
    const QString message = errorShown();
    EXPECT_TRUE(message.contains(QString::fromUtf8(onIdentity(action) ? mode.identityShown : mode.shown)))
        << message.toStdString();
    // Traces of a raw reply: markup from a web page, JSON from an error body, or a text that names
    // no cause.
    for (const char *raw : {"<", "{", "Unknown"})
        EXPECT_FALSE(message.contains(QString::fromUtf8(raw))) << message.toStdString();
    closeError();
    // A second dialog for the same failure would come from the action going on: it is over once,
    // with everything queued delivered, no request of it is under way and no spinner of it is up.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Settling inside the condition delivers what is queued before each look, so an action
            // that has its reply but has not yet gone on is not taken for finished. The count can
            // also be 0 between two requests, hence the look for a spinner.
            settle();
            return requestsUnderWay() == 0 && !(top() && top()->findChild<QWidget *>(QStringLiteral("progressSpinner")));
        },
        10000))
        << "the action did not end";
    EXPECT_EQ(errorShown(), QString());
    // The logs start at clearLogs, so the code sent while preparing the dialog cannot pass for a
    // repeat of the resend.
    const QStringList repeated = backend.repeatedChanges() + identity.repeatedChanges();
    EXPECT_TRUE(repeated.isEmpty()) << repeated.join(", ").toStdString();

    // A dialog alone does not prove that the action stopped, so each branch looks for a trace that
    // success would have left.
    switch (action) {
    case Action::shareWithCode:
        EXPECT_EQ(find<QLabel>(QStringLiteral("share_code_value")), nullptr);
        break;
    case Action::cloneShared:
        EXPECT_EQ(cloned, 0);
        EXPECT_EQ(nav->findChild<SnackBar *>(), nullptr);
        break;
    case Action::deleteAccount:
        EXPECT_TRUE(session->isLoggedIn);
        EXPECT_EQ(refreshed, 0);
        break;
    case Action::saveShareSettings: {
        auto *form = nav->findChild<ShareSettingsForm *>();
        EXPECT_TRUE(form && form->isVisible()) << "the form closed with its edits";
        break;
    }
    case Action::logIn:
    case Action::registerAfterLogIn:
        // The session from SetUp must survive. In registerAfterLogIn the identity service has
        // already accepted the log-in, yet "tok-1" must stay because the backend's registration
        // failed.
        EXPECT_FALSE(closed->done) << "the page closed";
        EXPECT_EQ(api->token(), QStringLiteral("tok-1"));
        EXPECT_TRUE(session->isLoggedIn);
        break;
    case Action::signUp: {
        EXPECT_FALSE(closed->done) << "the page closed";
        auto *form = top()->findChild<SignUpForm *>();
        ASSERT_TRUE(form);
        // The dialog has told the user, so the form's own error text must stay empty.
        EXPECT_EQ(form->errorText(), QString()) << "said twice";
        break;
    }
    case Action::submitCode:
    case Action::resendCode:
    case Action::registerAfterCode: {
        EXPECT_FALSE(done->done) << "the dialog closed";
        auto *dialog = top()->findChild<VerificationCodeDialog *>();
        ASSERT_TRUE(dialog);
        EXPECT_FALSE(find<QLabel>(QStringLiteral("verification_message"), dialog)->isVisibleTo(dialog)) << "said twice";
        EXPECT_EQ(api->token(), QStringLiteral("tok-1"));
        break;
    }
    }
}

// Turns (registerAfterCode, 3) into "RegisterAfterCodeSilent", from actions[5] and modes[3].
// GoogleTest needs unique names without spaces or punctuation. A list out of step with Action or
// kModes would label cases wrongly without failing them.
std::string caseName(const testing::TestParamInfo<std::tuple<Action, int>> &info)
{
    static const char *actions[] = {"ShareWithCode",      "CloneShared",       "DeleteAccount", "SaveShareSettings",
                                    "RegisterAfterLogIn", "RegisterAfterCode", "LogIn",         "SignUp",
                                    "SubmitCode",         "ResendCode"};
    static const char *modes[] = {"Stopped", "ErrorStatus", "Html", "Silent", "Reset"};
    return std::string(actions[int(std::get<0>(info.param))]) + modes[std::get<1>(info.param)];
}

// Ten actions times five modes give 50 cases. The range follows the size of kModes, so a new row
// there runs at once and needs its name in caseName too.
INSTANTIATE_TEST_SUITE_P(
    ActionsByFailure, ServiceFailureTest,
    testing::Combine(testing::Values(Action::shareWithCode, Action::cloneShared, Action::deleteAccount,
                                     Action::saveShareSettings, Action::registerAfterLogIn, Action::registerAfterCode,
                                     Action::logIn, Action::signUp, Action::submitCode, Action::resendCode),
                     testing::Range(0, int(std::size(kModes)))),
    caseName);

} // namespace
} // namespace qv
