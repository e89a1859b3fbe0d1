// The session switching stores with the token, its copies and the account requests.
#include "core/model/json_read_error.h"
#include "services/account_service.h"
#include "services/ai_service.h"
#include "services/app_session.h"
#include "services/local_pipeline_store.h"
#include "services/pipeline_store.h"
#include "services/remote_pipeline_store.h"

#include "platform/clients/preferences_client.h"
#include "service_harness.h"
#include "support/event_loop.h"
#include "support/fake_platform.h"
#include "support/services/fake_file_chooser.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::awaitTask;
using test::FakeJson;
using test::namedPipeline;
using test::ScriptedAnswer;

// Drives an AppSession through login, logout, copying and account requests against a fake backend
// and fake preferences. Each test starts logged out, with one pipeline in the backend and a
// differently named one in the local store, so the names a listing returns show which store
// answered. setSessionToken swaps session->store, while h.api points back at the session it
// currently serves, which decides who is logged in after a 401. The harness's request log,
// scripted answers and recorded logins and errors are the evidence the tests read, so the order of
// calls inside a test matters.
struct SessionTest : testing::Test {
    test::ServiceHarness h;
    test::FakePlatform platform;
    std::shared_ptr<PreferencesClient> preferences = std::make_shared<PreferencesClient>(platform.messenger());
    // Members are built in declaration order, so h, platform and preferences must stay above the
    // session that takes them. The local store and the session share one preferences client.
    std::shared_ptr<AppSession> session =
        createAppSession(LocalPipelineStore::create(preferences), std::make_shared<AiService>(h.api),
                         std::make_shared<AccountService>(h.api), preferences, h.api, nullptr,
                         std::make_shared<test::FakeFileChooser>(), nullptr);

    void SetUp() override
    {
        h.backend.addPipeline("remote", pipelineToJson(namedPipeline("x", "In the backend")));
        // The session is still logged out here, so this pipeline lands in the local store; after a
        // login the same call would go to the backend.
        awaitTask(session->store->createPipeline(nullptr, namedPipeline("locall", "On this machine")));
    }

    // Asks whichever store the session holds at the moment of the call, so one helper reads the
    // local list before a login and the backend's list after it.
    QStringList names()
    {
        QStringList out;
        for (const Pipeline &p : awaitTask(session->store->listPipelines(&h.context)))
            out.append(p.name);
        return out;
    }

    static ScriptedAnswer unauthorized()
    {
        ScriptedAnswer a;
        a.status = 401;
        a.body = "log in first";
        return a;
    }
};

TEST_F(SessionTest, TheTokenSwitchesBetweenTheLocalAndTheRemoteStore)
{
    EXPECT_FALSE(session->isLoggedIn);
    EXPECT_EQ(h.api->session(), session);
    EXPECT_EQ(names(), QStringList{"On this machine"});

    awaitTask(setSessionToken(session, QStringLiteral("tok-9")));
    EXPECT_TRUE(session->isLoggedIn);
    EXPECT_NE(std::dynamic_pointer_cast<RemotePipelineStore>(session->store), nullptr);
    EXPECT_EQ(names(), QStringList{"In the backend"});
    // Index 0 is the first request the backend received: the listing before the login ran on the
    // local store and sent none.
    EXPECT_EQ(h.authorization(0), "Bearer tok-9");
    // The token lives in memory only.
    for (const QCborValue &v : std::as_const(platform.preferences))
        EXPECT_FALSE(v.toString().contains(QStringLiteral("tok-9")));

    // Holding the remote store keeps its address in use, so a new store cannot be allocated there
    // and make the comparison below fail by chance.
    const std::shared_ptr<PipelineStore> before = session->store;
    // The second pass clears a token that is already cleared, which must still leave a local store
    // and a logged-out session.
    for (int i = 0; i < 2; ++i) {
        awaitTask(setSessionToken(session, QString()));
        EXPECT_FALSE(session->isLoggedIn);
        EXPECT_NE(std::dynamic_pointer_cast<LocalPipelineStore>(session->store), nullptr);
        EXPECT_NE(session->store, before);
    }
    EXPECT_EQ(names(), QStringList{"On this machine"});
    EXPECT_EQ(h.api->token(), "");
}

TEST_F(SessionTest, ACopyIsLoggedOutAndLogsInOnItsOwnUntilItEnds)
{
    awaitTask(setSessionToken(session, QStringLiteral("tok-main")));
    // The copy shares the store pointer but not the login, and it takes the original's place as
    // the session the API serves.
    std::shared_ptr<AppSession> copy = copySession(*session);
    EXPECT_FALSE(copy->isLoggedIn);
    EXPECT_EQ(copy->store, session->store);
    EXPECT_EQ(h.api->session(), copy);

    // The target is passed by value, so the coroutine keeps the session alive across its co_await.
    // The handler stays installed for the second 401 below, where it logs in the original session
    // instead.
    h.ui.onLogin = [](std::shared_ptr<AppSession> target) -> QCoro::Task<void> {
        co_await setSessionToken(target, QStringLiteral("tok-copy"));
    };
    h.backend.script("GET", "/v1/pipelines", unauthorized());
    awaitTask(copy->store->listPipelines(&h.context));
    ASSERT_EQ(h.ui.logins.size(), 1);
    // The recorded login is locked before use, because the record does not own the session;
    // otherwise copy.reset() below could not end the copy.
    EXPECT_EQ(h.ui.logins[0].session.lock(), copy);
    EXPECT_TRUE(copy->isLoggedIn);
    EXPECT_NE(copy->store, session->store); // the copy changed, not the session it came from

    // Once the demo's page is gone, the 401 rule serves the visible session again.
    copy.reset();
    h.backend.script("GET", "/v1/pipelines", unauthorized());
    awaitTask(session->store->listPipelines(&h.context));
    ASSERT_EQ(h.ui.logins.size(), 2);
    EXPECT_EQ(h.ui.logins[1].session.lock(), session);
}

TEST_F(SessionTest, LoggingOutWhileAListIsPendingKeepsThatListsStoreAlive)
{
    awaitTask(setSessionToken(session, QStringLiteral("tok-9")));
    ScriptedAnswer slow;
    slow.delayMs = 150; // the backend's own answer, late
    h.backend.script("GET", "/v1/pipelines", slow);
    // The task starts running when it is called, so the request goes out now although the answer
    // is awaited only further down.
    auto pending = session->store->listPipelines(&h.context);
    // Waits until the backend has logged the request; logging out earlier might not catch the list
    // under way.
    ASSERT_TRUE(test::waitUntil([&] { return !h.backend.log().isEmpty(); }));
    // The session drops its reference to the remote store while the listing is suspended inside
    // it, so the pending task itself has to keep that store alive.
    awaitTask(setSessionToken(session, QString()));
    const QList<Pipeline> listed = awaitTask(std::move(pending));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].name, "In the backend");
    EXPECT_EQ(names(), QStringList{"On this machine"});
}

TEST_F(SessionTest, AccountRequests)
{
    awaitTask(setSessionToken(session, QStringLiteral("tok-5")));
    EXPECT_TRUE(awaitTask(session->accountService->registerSessionToken(&h.context, QStringLiteral("tok-5"))));
    EXPECT_EQ(h.backend.registeredTokens, QStringList{"tok-5"});
    // value(0) gives an empty request when none was logged, so a missing request fails the
    // comparison instead of reading past the end of the list.
    EXPECT_EQ(h.backend.requests("POST", "/v1/accounts").value(0).header("Authorization"), QByteArray("Bearer tok-5"));

    h.backend.accountEmail = QStringLiteral("ada@example.com");
    h.backend.accountPro = true;
    EXPECT_EQ(awaitTask(session->accountService->fetchAccount(&h.context)), (AccountInfo{"ada@example.com", true}));

    // One body lacks "pro", one has it as a string instead of a boolean, and one is not JSON. All
    // are sent with status 200, so the failure comes from reading the body and not from the
    // status.
    const QByteArray broken[] = {R"({"email": "ada@example.com"})", R"({"email": "ada@example.com", "pro": "yes"})",
                                 "Not Found"};
    for (const QByteArray &body : broken) {
        ScriptedAnswer a;
        a.status = 200;
        a.body = body;
        h.backend.script("GET", "/v1/accounts/me", a);
        // Shown once as an unreadable answer; the caller only stops.
        EXPECT_THROW(awaitTask(session->accountService->fetchAccount(&h.context)), StoreError) << body.data();
    }
    ASSERT_EQ(h.ui.errors.size(), 3);
    for (const QString &shown : h.ui.errors)
        EXPECT_TRUE(shown.startsWith("The backend's answer could not be read:")) << shown.toStdString();
    // Cleared so that the last check sees only what the deletions show.
    h.ui.errors.clear();

    EXPECT_TRUE(awaitTask(session->accountService->deleteAccount(&h.context)));
    EXPECT_FALSE(h.backend.accountExists);
    // The account is already gone, so the second deletion shows the backend's message and returns
    // false; unlike fetchAccount above, it does not throw.
    EXPECT_FALSE(awaitTask(session->accountService->deleteAccount(&h.context)));
    EXPECT_EQ(h.ui.errors, QStringList{"Not Found"});
}

} // namespace
} // namespace qv
