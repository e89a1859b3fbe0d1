// The identity client against the loopback identity service: each flow's request as the service
// got it, the answers the flows read, and the message rule.
#include "services/identity_client.h"

#include "support/await_task.h"
#include "support/services/fake_identity.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::awaitTask;
using test::FakeJson;
using test::ScriptedAnswer;

// Drives the identity client over real HTTP against a loopback service and checks both sides: the
// request the service logged and what the helper functions read from the answer. A flow is created
// first, and its id is then passed to each later step of the login, registration or verification.
// Failed requests surface as IdentityError, from which identityErrorMessage picks the text to
// show. The service's log, outbox and accounts are shared by all steps of a test, so the log
// indexes follow the order of the calls.
struct IdentityTest : testing::Test {
    test::FakeIdentity identity;
    std::shared_ptr<IdentityClient> client =
        IdentityClient::create(identity.url(), std::make_shared<NetworkTransport>());

    // The failure of a task that must fail.
    template <typename T>
    IdentityError failureOf(QCoro::Task<T> task)
    {
        // Only IdentityError is caught; an exception of another type leaves the helper and fails
        // the test by itself.
        try {
            awaitTask(std::move(task));
        } catch (const IdentityError &e) {
            return e;
        }
        ADD_FAILURE() << "the request did not fail";
        // The failure is already recorded, so this only gives the caller a value to go on with.
        return IdentityError(0, nullptr, QString());
    }
};

TEST_F(IdentityTest, LoginSendsThePasswordMethodToTheFlow)
{
    // The last argument marks the address as verified, which firstAddressVerified reads back from
    // the login answer below.
    identity.addAccount("ada@example.com", "Secret123", true);
    const Json flow = awaitTask(client->createLoginFlow());
    const QString flowId = identityFlowId(flow);
    ASSERT_FALSE(flowId.isEmpty());
    EXPECT_EQ(flow["type"], "api");
    EXPECT_TRUE(flow["ui"]["action"].is_string());
    EXPECT_TRUE(flow["ui"]["nodes"].is_array());

    const Json answer = awaitTask(client->updateLoginFlow(flowId, "ada@example.com", "Secret123"));
    EXPECT_EQ(identitySessionToken(answer), identity.issuedTokens.value(0));
    EXPECT_EQ(firstAddressVerified(answer), true);

    ASSERT_EQ(identity.log().size(), 2);
    const test::LoggedRequest &created = identity.log()[0];
    EXPECT_EQ(created.method, "GET");
    EXPECT_EQ(created.path, "/self-service/login/api");
    const test::LoggedRequest &updated = identity.log()[1];
    EXPECT_EQ(updated.method, "POST");
    EXPECT_EQ(updated.path, "/self-service/login");
    EXPECT_EQ(updated.queryValue("flow"), flowId);
    // The body is compared byte for byte, so the order of the fields counts as well as their
    // values. The address is sent twice, as identifier and as password_identifier.
    EXPECT_EQ(updated.body,
              R"({"method":"password","identifier":"ada@example.com","password":"Secret123",)"
              R"("csrf_token":"","password_identifier":"ada@example.com"})");
    for (const test::LoggedRequest &r : identity.log()) {
        EXPECT_EQ(r.header("Accept"), QByteArray("application/json"));
        EXPECT_FALSE(r.header("Authorization")); // never the backend's token
    }
}

TEST_F(IdentityTest, RegistrationThenVerificationPassesOnlyWithTheRightCode)
{
    const QString flowId = identityFlowId(awaitTask(client->createRegistrationFlow()));
    const Json answer = awaitTask(client->updateRegistrationFlow(flowId, "new@example.com", "Passw0rd!"));
    EXPECT_EQ(identity.log()[1].body,
              R"({"method":"password","password":"Passw0rd!","csrf_token":"","traits":{"email":"new@example.com"}})");
    EXPECT_FALSE(identitySessionToken(answer).isEmpty());
    // Registering also opens a verification flow and mails its code. The id read from the answer
    // must be the one the mail belongs to, since the code is submitted under it.
    const QString verificationId = verificationFlowIdOf(answer);
    ASSERT_FALSE(verificationId.isEmpty());
    ASSERT_EQ(identity.outbox.size(), 1);
    EXPECT_EQ(identity.outbox[0].flowId, verificationId);

    // A wrong code does not throw: it comes back as a normal answer whose state is still
    // sent_email, so a caller has to look at the state. The flow stays usable, and the right code
    // passes under the same id below.
    const Json wrong = awaitTask(client->submitVerificationCode(verificationId, "000000"));
    EXPECT_EQ(identityFlowState(wrong), "sent_email");
    EXPECT_EQ(identityErrorMessage(wrong),
              "The verification code is invalid or has already been used. Please try again.");
    EXPECT_FALSE(identity.account("new@example.com")->verified);

    const Json passed = awaitTask(client->submitVerificationCode(verificationId, identity.outbox[0].code));
    EXPECT_EQ(identityFlowState(passed), "passed_challenge");
    EXPECT_TRUE(identity.account("new@example.com")->verified);
    EXPECT_EQ(identity.log().last().body,
              QByteArray(R"({"method":"code","code":")") + identity.outbox[0].code.toUtf8() + "\"}");
}

TEST_F(IdentityTest, AVerificationFlowSendsAndResendsCodes)
{
    identity.addAccount("ada@example.com", "Secret123", false);
    const Json flow = awaitTask(client->createVerificationFlow());
    EXPECT_EQ(identityFlowState(flow), "choose_method");
    const QString id = identityFlowId(flow);
    EXPECT_EQ(identityFlowState(awaitTask(client->sendVerificationCode(id, "ada@example.com"))), "sent_email");
    // Resending goes to the same flow and mails a new code. Its body differs from the first send
    // only in leaving out csrf_token, as the log entries 1 and 2 show.
    awaitTask(client->resendVerificationCode(id, "ada@example.com"));
    EXPECT_EQ(identity.log()[0].path, "/self-service/verification/api");
    EXPECT_EQ(identity.log()[1].path, "/self-service/verification");
    EXPECT_EQ(identity.log()[1].body, R"({"method":"code","email":"ada@example.com","csrf_token":""})");
    EXPECT_EQ(identity.log()[2].body, R"({"method":"code","email":"ada@example.com"})");
    EXPECT_EQ(identity.outbox.size(), 2);
    EXPECT_NE(identity.outbox[0].code, identity.outbox[1].code);
}

TEST_F(IdentityTest, TheFlowIdIsPercentEncoded)
{
    // Sent raw, the "&" would end the value after "a b" and start a second parameter c. Encoded,
    // the space becomes %20, "&" becomes %26 and "=" becomes %3D, and the service decodes the same
    // id again. It knows no such flow, hence the 404.
    const IdentityError e = failureOf(client->updateLoginFlow("a b&c=d", "x", "y"));
    EXPECT_EQ(e.status(), 404);
    ASSERT_EQ(identity.log().size(), 1);
    EXPECT_EQ(identity.log()[0].query, "flow=a%20b%26c%3Dd");
    EXPECT_EQ(identity.log()[0].queryValue("flow"), "a b&c=d");
}

TEST_F(IdentityTest, ErrorsShowTheServicesFirstMessage)
{
    identity.addAccount("ada@example.com", "Secret123", true);
    const QString fallback = kIdentityFallbackMessage;
    // Opens a new flow for each attempt, so no attempt depends on the state a failed one left
    // behind.
    const auto loginFlow = [&] { return identityFlowId(awaitTask(client->createLoginFlow())); };

    // A flow with a message of its own: the wrong password.
    IdentityError e = failureOf(client->updateLoginFlow(loginFlow(), "ada@example.com", "wrong"));
    EXPECT_EQ(e.status(), 400);
    EXPECT_TRUE(identityErrorMessage(e).startsWith("The provided credentials are invalid"));
    // A flow whose message sits on a node: the missing identifier.
    e = failureOf(client->updateLoginFlow(loginFlow(), "", "Secret123"));
    EXPECT_EQ(identityErrorMessage(e), "Property identifier is missing.");
    // An error object: a flow the service does not know.
    e = failureOf(client->updateLoginFlow("no-such-flow", "ada@example.com", "Secret123"));
    EXPECT_EQ(identityErrorMessage(e), "The requested resource could not be found");

    // Shapes other services in the way answer with.
    const std::pair<QByteArray, QString> shapes[] = {
        {R"([{"text": "first"}, {"text": "second"}])", "first"},
        {R"("plain words")", "plain words"},
        {R"([])", fallback},
        {R"({"unexpected": true})", fallback},
        {"<html>Bad gateway</html>", fallback},
    };
    for (const auto &[body, message] : shapes) {
        ScriptedAnswer a;
        a.status = 400;
        a.body = body;
        // The scripted answer replaces the service's own, so the made-up flow id "f" does not
        // matter here.
        identity.script("POST", "/self-service/login", a);
        EXPECT_EQ(identityErrorMessage(failureOf(client->updateLoginFlow("f", "u", "p"))), message) << body.data();
    }

    // No answer at all.
    quint16 closedPort = 0;
    {
        // Listening lets the system pick a free port. The probe closes at the end of this block,
        // so the port is known and nothing answers on it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    auto unreachable = IdentityClient::create(QStringLiteral("http://127.0.0.1:%1").arg(closedPort),
                                              std::make_shared<NetworkTransport>());
    e = failureOf(unreachable->createLoginFlow());
    // Status 0 means that no HTTP answer came. The reason is kept in cause(), while the message
    // for the user stays the general fallback.
    EXPECT_EQ(e.status(), 0);
    EXPECT_FALSE(e.cause().isEmpty());
    EXPECT_EQ(identityErrorMessage(e), fallback);
}

} // namespace
} // namespace qv
