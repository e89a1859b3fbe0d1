// The REST client against the loopback backend: status rules, repeats of 503, transport failures,
// redirects and the 401 rule.
#include "service_harness.h"
#include "services/account_service.h"
#include "services/api_client.h"
#include "services/pipeline_store.h"
#include "support/event_loop.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <tuple>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::awaitTask;
using test::ScriptedAnswer;
using test::ServiceHarness;

// The answer is given the stated number of times, after which the backend goes back to its own
// answer, a 200 for the paths used here. The tests pass -1 where an answer has to hold for every
// request.
ScriptedAnswer answerWith(int status, QByteArray body = "backend says no", int times = 1)
{
    ScriptedAnswer a;
    a.status = status;
    a.body = std::move(body);
    a.contentType = "text/plain";
    a.times = times;
    return a;
}

enum class Verb { get, post, del };

QCoro::Task<HttpResponse> call(ApiClient &api, Verb verb, QObject *context, const QString &path)
{
    switch (verb) {
    case Verb::get: return api.apiGet(context, path);
    case Verb::post: return api.apiPost(context, path, QStringLiteral("{}"));
    case Verb::del: return api.apiDelete(context, path);
    }
    // Reached only by a value outside the enumeration, as each named verb has returned above.
    return api.apiGet(context, path);
}

QByteArray verbName(Verb verb)
{
    return verb == Verb::get ? "GET" : verb == Verb::post ? "POST" : "DELETE";
}

// One row of the table below. A failure is reported in one place at most: in the dialog when there
// is a context to show it over, otherwise on the standard output.
struct StatusCase {
    Verb verb;
    int status;
    bool withContext;
    bool dialog;  // the error dialog shows the body
    bool printed; // "[status, body]" on the standard output
};

TEST(ApiClient, StatusRulesPerVerb)
{
    // With a context, a GET leaves 400 and 404 to its caller and shows only the 500, while POST
    // and DELETE show a 400 or 404 too. Without one, failures are printed, and a 401 neither opens
    // a login nor is repeated.
    const StatusCase cases[] = {
        {Verb::get, 404, true, false, false},  {Verb::get, 400, true, false, false},
        {Verb::get, 500, true, true, false},   {Verb::get, 200, true, false, false},
        {Verb::del, 404, true, true, false},   {Verb::del, 500, true, true, false},
        {Verb::post, 400, true, true, false},  {Verb::post, 400, false, false, true},
        {Verb::post, 401, false, false, true}, {Verb::post, 200, false, false, false},
        {Verb::get, 500, false, false, true},
    };
    for (const StatusCase &c : cases) {
        SCOPED_TRACE(verbName(c.verb).toStdString() + " " + std::to_string(c.status)
                     + (c.withContext ? " with context" : " without context"));
        // A new harness for each row keeps the request log, dialogs and logins of one case out of
        // the next.
        ServiceHarness h;
        h.backend.script(verbName(c.verb), QStringLiteral("/v1/x"), answerWith(c.status));
        testing::internal::CaptureStdout();
        const HttpResponse r = awaitTask(call(*h.api, c.verb, c.withContext ? &h.context : nullptr, "/v1/x"));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r.statusCode, c.status);
        // The caller gets the status and body unchanged, whether or not they were also shown or
        // printed.
        EXPECT_EQ(r.body, "backend says no");
        EXPECT_EQ(h.ui.errors, c.dialog ? QStringList{"backend says no"} : QStringList());
        EXPECT_EQ(printed, c.printed ? "[" + std::to_string(c.status) + ", backend says no]\n" : "");
        EXPECT_TRUE(h.ui.logins.isEmpty());
        // None of these statuses is sent again; repeats are for 503, and for a 401 that leads to a
        // login.
        EXPECT_EQ(h.backend.log().size(), 1);
    }
}

TEST(ApiClient, EveryRequestCarriesTheTokenAndTheJsonContentType)
{
    ServiceHarness h;
    // Sent before setToken(), to see the header as it is without a token.
    awaitTask(h.api->apiGet(&h.context, "/v1/pipelines"));
    h.api->setToken(QStringLiteral("tok-1"));
    awaitTask(h.api->apiPost(&h.context, "/v1/pipelines/abc", QStringLiteral(R"({"a":1})")));
    ASSERT_EQ(h.backend.log().size(), 2);
    // Before a login the scheme goes alone (the wire may drop the blank after it).
    EXPECT_EQ(h.authorization(0).trimmed(), "Bearer");
    EXPECT_EQ(h.authorization(1), "Bearer tok-1");
    for (const auto &r : h.backend.log())
        EXPECT_EQ(r.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(h.backend.log()[1].body, R"({"a":1})");
}

TEST(ApiClient, Repeats503AfterGrowingWaitsThenGivesTheLastAnswer)
{
    {
        ServiceHarness h;
        // Three 503s and then the backend's own 200 make four requests. Each wait is one and a
        // half times the one before: 500, 750, 1125 ms.
        h.backend.script("GET", "/v1/pipelines", answerWith(503, "busy", 3));
        const HttpResponse r = awaitTask(h.api->apiGet(&h.context, "/v1/pipelines"));
        EXPECT_EQ(r.statusCode, 200);
        EXPECT_EQ(h.backend.log().size(), 4);
        EXPECT_EQ(h.waits, (std::vector<std::chrono::milliseconds>{500ms, 750ms, 1125ms}));
        EXPECT_TRUE(h.ui.errors.isEmpty());
    }
    {
        ServiceHarness h;
        // A fourth 503 uses up the last repeat, so it is handed to the caller. The number of
        // requests stays at four, with three waits between them.
        h.backend.script("GET", "/v1/pipelines", answerWith(503, "busy", 4));
        const HttpResponse r = awaitTask(h.api->apiGet(&h.context, "/v1/pipelines"));
        EXPECT_EQ(r.statusCode, 503);
        EXPECT_EQ(h.backend.log().size(), 4);
        EXPECT_EQ(h.waits.size(), 3u);
        EXPECT_EQ(h.ui.errors, QStringList{"busy"}); // the rules see the final answer only
    }
}

TEST(ApiClient, Repeats503OnTheClock)
{
    test::FakeBackend backend;
    backend.script("GET", "/v1/pipelines", answerWith(503, "busy", 3));
    // Built without the harness, which only records the waits, so here they really take place.
    auto api = ApiClient::create(backend.url(), RetryingHttpClient(std::make_shared<NetworkTransport>()));
    QElapsedTimer clock;
    clock.start();
    // The time limit has to leave room for the 2.375 s of waiting as well as the four requests.
    const HttpResponse r = awaitTask(api->apiGet(nullptr, "/v1/pipelines"), 15000);
    EXPECT_EQ(r.statusCode, 200);
    // 500 + 750 + 1125 ms; Qt's coarse timers may fire up to 5% early.
    EXPECT_GE(clock.elapsed(), 2375 * 95 / 100);
}

TEST(ApiClient, NoAnswerIsShownOverTheCallerOnceAndIsNotRepeated)
{
    // A refused connection: a port that was free a moment ago.
    quint16 closedPort = 0;
    {
        // The probe lives only in this block. Its end closes the listener, so the port is known
        // but nobody answers on it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    auto refused = ApiClient::create(QStringLiteral("http://127.0.0.1:%1").arg(closedPort),
                                     RetryingHttpClient(std::make_shared<NetworkTransport>()));
    // With no context to show the failure over, the transport's own error reaches the caller.
    EXPECT_THROW(awaitTask(refused->apiGet(nullptr, "/v1/pipelines")), TransportError);

    // A server that reads the request and never answers, behind a short deadline.
    ServiceHarness h(300ms);
    ScriptedAnswer silence;
    silence.silent = true;
    h.backend.script("GET", "/v1/pipelines", silence);
    QElapsedTimer clock;
    clock.start();
    try {
        awaitTask(h.api->apiGet(&h.context, "/v1/pipelines"));
        ADD_FAILURE() << "no failure";
    } catch (const StoreError &e) {
        EXPECT_TRUE(e.message().isEmpty()) << "the caller would show it a second time";
    }
    // Far above the 300 ms deadline to allow for a slow machine, yet low enough to notice a client
    // that goes on waiting.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(h.backend.log().size(), 1);
    // A missing answer is not treated like a 503: one request, no wait, no repeat.
    EXPECT_TRUE(h.waits.empty());
    EXPECT_EQ(h.ui.errors, QStringList{"127.0.0.1 did not answer within 0.3 s"});
}

TEST(ApiClient, ErrorDialogsSayTheBodysMessageOrNameTheStatusNeverMarkup)
{
    // The text comes from "message", from "error.message" or from "error" when it is a string; a
    // plain text body is used as it stands. If the body is empty, has no such text or contains
    // markup, even inside a JSON message, a sentence with the status takes its place: "refused"
    // for the 4xx rows, "could not answer" for the 5xx rows.
    const std::tuple<int, QByteArray, const char *> cases[] = {
        {500, R"({"message": "internal failure"})", "internal failure"},
        {400, R"({"error": {"message": "bad id"}})", "bad id"},
        {409, R"({"error": "taken"})", "taken"},
        {403, "Forbidden", "Forbidden"},
        {502, "<html><body><h1>502 Bad Gateway</h1></body></html>",
         "The backend could not answer (status 502). Please try again later."},
        {400, R"({"message": "<b>bold</b>"})", "The backend refused the request (status 400)."},
        {500, R"({"detail": 1})", "The backend could not answer (status 500). Please try again later."},
        {404, "", "The backend refused the request (status 404)."},
    };
    for (const auto &[status, body, shown] : cases) {
        HttpResponse r;
        r.statusCode = status;
        r.body = body;
        EXPECT_EQ(failedAnswerText(r), QString::fromUtf8(shown)) << body.toStdString();
    }
}

TEST(ApiClient, ARedirectWithoutATargetSaysSo)
{
    ServiceHarness h;
    // The answer has no Location header, so there is nowhere to go: the call fails and the dialog
    // names the host.
    h.backend.script("GET", "/v1/pipelines", answerWith(301, ""));
    EXPECT_THROW(awaitTask(h.api->apiGet(&h.context, "/v1/pipelines")), StoreError);
    EXPECT_EQ(h.ui.errors, QStringList{"127.0.0.1 answered with a redirect that has no target"});
}

TEST(ApiClient, FollowsRedirectsWithinTheOriginOnly)
{
    ServiceHarness h;
    h.api->setToken(QStringLiteral("secret-token"));
    test::FakeBackend elsewhere; // same address, another port: another origin
    ScriptedAnswer away = answerWith(302, "");
    away.headers = {{"Location", (elsewhere.url() + "/v1/pipelines").toUtf8()}};
    h.backend.script("GET", "/v1/away", away);
    EXPECT_THROW(awaitTask(h.api->apiGet(nullptr, "/v1/away")), TransportError);
    // The other server's log must stay empty: the redirect is refused before a request, and the
    // token with it, goes there.
    EXPECT_TRUE(elsewhere.log().isEmpty());

    ScriptedAnswer near = answerWith(307, "");
    // The target is a full URL here too, but with the same host and port, so it is followed.
    near.headers = {{"Location", (h.backend.url() + "/v1/pipelines").toUtf8()}};
    h.backend.script("GET", "/v1/near", near);
    EXPECT_EQ(awaitTask(h.api->apiGet(&h.context, "/v1/near")).statusCode, 200);
    EXPECT_EQ(h.backend.requests("GET", "/v1/pipelines").size(), 1);

    // Each hop is sent once. A 307 repeats a POST with its body, a DELETE moved by a 301 stays a
    // DELETE, a POST moved by a 302 goes on as a GET, and a loop ends after the last hop allowed.
    const auto moved = [&h](int status, const char *to) {
        // Answered without limit, so that /v1/loop can keep sending the client back to itself.
        ScriptedAnswer a = answerWith(status, "", -1);
        a.headers = {{"Location", (h.backend.url() + to).toUtf8()}};
        return a;
    };
    h.backend.script("POST", "/v1/kept", moved(307, "/v1/pipelines"));
    h.backend.script("DELETE", "/v1/gone", moved(301, "/v1/pipelines/p1"));
    h.backend.script("POST", "/v1/seen", moved(302, "/v1/pipelines"));
    h.backend.script("GET", "/v1/loop", moved(302, "/v1/loop"));
    h.backend.script("POST", "/v1/pipelines", answerWith(201, "{}", -1));
    h.backend.script("DELETE", "/v1/pipelines/p1", answerWith(204, "", -1));
    // The 201 comes from the script for /v1/pipelines, so the POST arrived there as a POST.
    EXPECT_EQ(awaitTask(h.api->apiPost(&h.context, "/v1/kept", QStringLiteral(R"({"name":"x"})"))).statusCode, 201);
    ASSERT_EQ(h.backend.requests("POST", "/v1/pipelines").size(), 1);
    EXPECT_EQ(h.backend.requests("POST", "/v1/pipelines")[0].body, QByteArray(R"({"name":"x"})"));
    EXPECT_EQ(h.backend.requests("POST", "/v1/kept").size(), 1);
    EXPECT_EQ(awaitTask(h.api->apiDelete(&h.context, "/v1/gone")).statusCode, 204);
    EXPECT_EQ(h.backend.requests("DELETE", "/v1/pipelines/p1").size(), 1);
    // No GET at the target: the DELETE was not turned into one on the way.
    EXPECT_TRUE(h.backend.requests("GET", "/v1/pipelines/p1").isEmpty());
    // The /v1/near redirect above has already fetched this path once, so the next check counts
    // from here.
    const qsizetype listed = h.backend.requests("GET", "/v1/pipelines").size();
    awaitTask(h.api->apiPost(&h.context, "/v1/seen", QStringLiteral(R"({"name":"y"})")));
    // Still the one POST from /v1/kept; the 302 did not add another.
    EXPECT_EQ(h.backend.requests("POST", "/v1/pipelines").size(), 1);
    ASSERT_EQ(h.backend.requests("GET", "/v1/pipelines").size(), listed + 1);
    // The POST's body is dropped when the request goes on as a GET.
    EXPECT_TRUE(h.backend.requests("GET", "/v1/pipelines").back().body.isEmpty());
    EXPECT_THROW(awaitTask(h.api->apiGet(nullptr, "/v1/loop")), TransportError);
    // The first request plus one for each redirect allowed.
    EXPECT_EQ(h.backend.requests("GET", "/v1/loop").size(), kMaxServiceRedirects + 1);

    // A path that would leave the origin is refused before anything is sent.
    const qsizetype sent = h.backend.log().size();
    // Put straight after a host and port, "@elsewhere.example" would turn them into user
    // information and name a new host, "//" can start a new host as well, and "v1/x" without its
    // slash would run into the port number.
    for (const char *path : {"@elsewhere.example/v1/x", "//elsewhere.example/v1/x", "v1/x"})
        EXPECT_THROW(awaitTask(h.api->apiGet(nullptr, QString::fromLatin1(path))), TransportError) << path;
    EXPECT_EQ(h.backend.log().size(), sent);
}

TEST(ApiClient, A401LogsInAndRepeatsOnceWithTheNewToken)
{
    ServiceHarness h;
    // Has no effect on the request itself; it is passed on to the login page and checked there.
    h.api->setWide(true);
    h.backend.script("GET", "/v1/pipelines", answerWith(401, "who are you"));
    // Plays the user who logs in: the token is set before the page's task ends, so the repeat
    // already carries it.
    h.ui.onLogin = [&h](std::shared_ptr<AppSession>) -> QCoro::Task<void> {
        h.api->setToken(QStringLiteral("tok-new"));
        co_return;
    };
    testing::internal::CaptureStdout();
    const HttpResponse r = awaitTask(h.api->apiGet(&h.context, "/v1/pipelines"));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.statusCode, 200);
    ASSERT_EQ(h.ui.logins.size(), 1);
    // The login page is given the harness's session, held weakly in the record.
    EXPECT_EQ(h.ui.logins[0].session.lock(), h.session);
    EXPECT_TRUE(h.ui.logins[0].wide);
    ASSERT_EQ(h.backend.log().size(), 2);
    EXPECT_EQ(h.authorization(1), "Bearer tok-new");
    EXPECT_TRUE(h.ui.errors.isEmpty());
    // The new token must not turn up in the standard output.
    EXPECT_EQ(printed.find("tok-new"), std::string::npos);
}

TEST(ApiClient, TheRepeatAfterALoginPassesTheSameChecks)
{
    // A second 401 or a 500, after a login page closed without logging in: one login, one
    // repeat, and its failure shown once. No answer to the repeat is shown as well.
    for (const int second : {401, 500, 0}) {
        // The short deadline keeps the silent case quick. No onLogin is set, so the login page
        // closes without a new token.
        ServiceHarness h(300ms);
        h.backend.script("DELETE", "/v1/pipelines/abc", answerWith(401));
        ScriptedAnswer repeat = answerWith(second, "still no");
        repeat.silent = second == 0;
        h.backend.script("DELETE", "/v1/pipelines/abc", repeat);
        if (second == 0) {
            EXPECT_THROW(awaitTask(h.api->apiDelete(&h.context, "/v1/pipelines/abc")), StoreError);
            EXPECT_EQ(h.ui.errors, QStringList{"127.0.0.1 did not answer within 0.3 s"});
        } else {
            const HttpResponse r = awaitTask(h.api->apiDelete(&h.context, "/v1/pipelines/abc"));
            EXPECT_EQ(r.statusCode, second);
            // Only the repeat's failure is shown; the first 401 led to the login page instead of a
            // dialog.
            EXPECT_EQ(h.ui.errors, QStringList{"still no"});
        }
        EXPECT_EQ(h.ui.logins.size(), 1);
        EXPECT_EQ(h.backend.log().size(), 2);
        EXPECT_EQ(h.authorization(1).trimmed(), "Bearer"); // cancelled: the token is unchanged
    }
}

TEST(ApiClient, UnauthorizedAnswersThatArriveTogetherShareOneLoginPage)
{
    ServiceHarness h;
    h.backend.script("GET", "/v1/pipelines", answerWith(401));
    h.backend.script("GET", "/v1/accounts/me", answerWith(401));
    // Keeps the login page open until the test lets it go, so the second 401 arrives while the
    // first is still being dealt with.
    h.ui.holdLogin = true;
    // QCoro tasks start running at once, so both requests are on their way before either is
    // awaited.
    auto first = h.api->apiGet(&h.context, "/v1/pipelines");
    auto second = h.api->apiGet(&h.context, "/v1/accounts/me");
    ASSERT_TRUE(test::waitUntil([&] { return h.backend.log().size() == 2 && h.api->isLoginOpen(); }));
    // Both 401s are out; give the client time to read the second while the page is open.
    ASSERT_TRUE(test::waitUntil([&] { return h.backend.log()[0].status && h.backend.log()[1].status; }));
    // A condition that is never true makes this a plain 300 ms run of the event loop, time enough
    // for a second login page to appear if the client were to open one.
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(h.ui.logins.size(), 1);
    // The token has to be in place before the page is released, as both repeats start once it
    // closes.
    h.api->setToken(QStringLiteral("tok-2"));
    h.ui.holdLogin = false;
    EXPECT_EQ(awaitTask(std::move(first)).statusCode, 200);
    EXPECT_EQ(awaitTask(std::move(second)).statusCode, 200);
    EXPECT_EQ(h.ui.logins.size(), 1);
    // Two requests answered with 401 and one repeat of each.
    EXPECT_EQ(h.backend.log().size(), 4);
    EXPECT_EQ(h.authorization(2), "Bearer tok-2");
    EXPECT_EQ(h.authorization(3), "Bearer tok-2");
}

TEST(ApiClient, TheLoginFlowsOwnRegistrationIsAnsweredWhileItsPageIsOpen)
{
    ServiceHarness h;
    AccountService accounts(h.api);
    h.backend.script("GET", "/v1/pipelines", answerWith(401));
    // The registration is refused with a 401 as well, while the login that sent it is still
    // running. If it waited for that login to end, the two would wait for each other for ever.
    h.backend.script("POST", "/v1/accounts", answerWith(401, "token refused"));
    // Starts as true, so the check for false below also proves that the login callback ran to its
    // end.
    bool registered = true;
    h.ui.onLogin = [&](std::shared_ptr<AppSession>) -> QCoro::Task<void> {
        h.api->setToken(QStringLiteral("tok-3"));
        registered = co_await accounts.registerSessionToken(&h.context, QStringLiteral("tok-3"));
    };
    const HttpResponse r = awaitTask(h.api->apiGet(&h.context, "/v1/pipelines"));
    EXPECT_EQ(r.statusCode, 200);
    EXPECT_FALSE(registered);
    EXPECT_EQ(h.ui.logins.size(), 1);
    // The refused registration is reported like any other failure, and the GET that started the
    // login still gets its 200.
    EXPECT_EQ(h.ui.errors, QStringList{"token refused"});
    const auto posts = h.backend.requests("POST", "/v1/accounts");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].body, R"({"token":"tok-3"})");
}

TEST(ApiClient, AContextGoneBeforeTheAnswerPrintsAndRepeatsAtOnce)
{
    ServiceHarness h;
    ScriptedAnswer late = answerWith(401, "late");
    // The delay leaves time to destroy the context while the request is under way.
    late.delayMs = 100;
    h.backend.script("GET", "/v1/pipelines", late);
    auto context = std::make_unique<QObject>();
    testing::internal::CaptureStdout();
    auto pending = h.api->apiGet(context.get(), "/v1/pipelines");
    // The client must notice that the object has gone and not use it as a parent for a dialog or
    // login page.
    context.reset();
    const HttpResponse r = awaitTask(std::move(pending));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.statusCode, 200);
    EXPECT_TRUE(h.ui.logins.isEmpty());
    // The 401 is printed as it is for a call without a context, but the request is then sent again
    // without a login. The POST in the status table, which had no context from the start, is not
    // repeated.
    EXPECT_EQ(printed, "[401, late]\n");
    EXPECT_EQ(h.backend.log().size(), 2);
}

} // namespace
} // namespace qv
