// The HTTP column source's transport against misbehaving loopback servers: answers that never end,
// compressed answers past their limits, and redirects.
#include "runtime/run_context.h"
#include "runtime/sources/webhook_transport.h"
#include "support/await_task.h"
#include "support/services/fake_http_service.h"
#include "support/services/misbehaving_server.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::MisbehavingServer;

constexpr qint64 kMiB = 1024 * 1024;
// What a read may hold beyond its cap: Qt's read buffer, a growing array's spare room, the allocator.
constexpr qint64 kSlackBytes = 32 * kMiB;

// Runs one request to its end on a client of its own, so no connection or other client state
// carries over between calls. The wait of 20000 is longer than the 15000 that get() gives the
// request, which lets the transport report its own timeout before the wait gives up.
WebhookResponse send(WebhookRequest request, const RunContext *context = nullptr)
{
    QNetworkAccessManager client;
    return test::awaitTask(sendWebhookRequest(client, std::move(request), context), 20000);
}

// Leaves the method at the default of WebhookRequest, which the redirect tests below script as
// GET; a test that needs another method or a body sets it on the returned request.
WebhookRequest get(const QString &url, QList<QPair<QString, QString>> headers = {})
{
    WebhookRequest request;
    request.url = url;
    request.headers = std::move(headers);
    request.timeoutMs = 15000;
    return request;
}

TEST(WebhookTransportE2E, AnEndlessAnswerIsCutAtItsCapAndItsConnectionClosed)
{
    MisbehavingServer server(MisbehavingServer::Mode::endlessChunks);
    const WebhookResponse response = send(get(server.url()));
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.failure, "Answer is larger than 10 MiB");
    // The server may notice the closed connection a little after the client has its response, so
    // this polls instead of checking once. With no connection open, the byte counts read next no
    // longer grow.
    ASSERT_TRUE(test::waitUntil([&] { return server.openConnections() == 0; }, 5000));
    // With the 10 MiB named in the message, both bounds come to 42 MiB. The bytes sent show that
    // the download stopped at the cap instead of being read on and thrown away; the peak growth
    // shows that the answer was not piled up on the way.
    EXPECT_LT(server.bytesSent(), kMaxWebhookAnswerBytes + kSlackBytes);
    EXPECT_LT(server.peakGrowthBytes(), kMaxWebhookAnswerBytes + kSlackBytes);
}

TEST(WebhookTransportE2E, ACancelledRunAbandonsAnEndlessAnswer)
{
    // A trickle, so the cancel comes long before the answer could reach its cap.
    MisbehavingServer server(MisbehavingServer::Mode::endlessTrickle);
    // The token, the context and the client are declared before the pending task, so they are
    // destroyed after it; the task is given the client and the context by reference and pointer.
    CancelToken cancel;
    const RunContext context(nullptr, cancel);
    QNetworkAccessManager client;
    // Calls the transport directly because send() would wait for the end, and this test has to act
    // while the answer is still arriving.
    auto pending = sendWebhookRequest(client, get(server.url()), &context);
    // Waiting for the first bytes makes the cancel hit a transfer in progress, not a request that
    // has yet to start.
    ASSERT_TRUE(test::waitUntil([&] { return server.bytesSent() > 0; }));
    cancel.cancel();
    // A cancelled run surfaces as an exception, not as a response with a failure text. The wait of
    // 5000 is well below the request's own 15000, so a request that merely timed out could not
    // pass for a cancelled one.
    EXPECT_THROW(test::awaitTask(std::move(pending), 5000), RunCancelled);
    ASSERT_TRUE(test::waitUntil([&] { return server.openConnections() == 0; }, 5000));
    EXPECT_LT(server.bytesSent(), kMaxWebhookAnswerBytes + kSlackBytes);
}

TEST(WebhookTransportE2E, CompressedAnswersPastTheirLimitsFailWithTheirReason)
{
    {
        // This one fails in decoding, so the failure is a request error; only its start is
        // compared, which leaves the detail after it free to vary.
        MisbehavingServer bomb(MisbehavingServer::Mode::gzipBomb);
        const WebhookResponse response = send(get(bomb.url()));
        EXPECT_FALSE(response.ok);
        EXPECT_TRUE(response.failure.startsWith("Request failed: the answer could not be decoded whole"))
            << response.failure.toStdString();
    }
    {
        // Going over the size cap gives a compressed answer the same message as the plain endless
        // one.
        MisbehavingServer large(MisbehavingServer::Mode::largeGzip);
        const WebhookResponse response = send(get(large.url()));
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.failure, "Answer is larger than 10 MiB");
    }
}

// Answers "ok" and logs what it got; scripts put redirects in front.
class Landing : public test::FakeHttpService {
public:
    Landing() : FakeHttpService(QStringLiteral("landing")) { }

protected:
    // The "landed" body is how a test knows that the request got past the redirect to a path
    // without a script.
    Answer answer(const test::LoggedRequest &) override { return text(200, "landed"); }
    // Each path is its own route, so a script for "/start" leaves "/land" on the same server to
    // the plain answer.
    QString routeOf(const QString &path) const override { return path; }
};

test::ScriptedAnswer redirectTo(int status, const QString &location)
{
    test::ScriptedAnswer a;
    a.status = status;
    a.contentType = "text/plain";
    // A null location leaves the header out altogether, which the test of a redirect without a
    // target needs; an empty but non-null one would still be sent.
    if (!location.isNull())
        a.headers = {{"Location", location.toUtf8()}};
    return a;
}

TEST(WebhookTransportE2E, ARedirectToAnotherOriginGoesOnWithoutTheUsersHeaders)
{
    Landing first;
    Landing other; // another port: another origin
    const QList<QPair<QString, QString>> headers = {
        {"Authorization", "Bearer secret"}, {"X-Api-Key", "k-123"}, {"X-Trace", "t"}};
    first.script("GET", "/start", redirectTo(307, other.url() + "/land"));
    first.script("GET", "/near", redirectTo(302, "/here"));

    WebhookResponse response = send(get(first.url() + "/start", headers));
    ASSERT_TRUE(response.ok) << response.failure.toStdString();
    EXPECT_EQ(response.body, "landed");
    // The size is asserted because the loop below indexes the first entry.
    ASSERT_EQ(other.log().size(), 1);
    for (const char *name : {"Authorization", "X-Api-Key", "X-Trace"})
        EXPECT_FALSE(other.log()[0].header(name).has_value()) << name;
    // The first server did get the header, so its absence at the other one comes from the redirect
    // and not from a request that never carried it.
    EXPECT_EQ(first.log()[0].header("X-Api-Key"), QByteArray("k-123"));

    // Within the origin the headers go along.
    response = send(get(first.url() + "/near", headers));
    ASSERT_TRUE(response.ok) << response.failure.toStdString();
    EXPECT_EQ(first.log().last().path, "/here");
    EXPECT_EQ(first.log().last().header("Authorization"), QByteArray("Bearer secret"));
}

// The moved request reaches the new place as the table says; a changing request that came back as a
// GET would fill the cell with the GET's answer as if the change had been made.
TEST(WebhookTransportE2E, AMovedRequestKeepsItsMethodButAPostMovedBy301Or302OrAnyMovedBy303)
{
    struct Case {
        // The method is what the request asks for, and the sent verb is what the script is keyed
        // by; both must name the same method or the redirect is not served.
        WebhookMethod method;
        QByteArray sent;
        int status;
        QByteArray arrives;
    };
    const Case cases[] = {
        {WebhookMethod::delete_, "DELETE", 301, "DELETE"}, {WebhookMethod::delete_, "DELETE", 302, "DELETE"},
        {WebhookMethod::put, "PUT", 301, "PUT"},           {WebhookMethod::patch, "PATCH", 302, "PATCH"},
        {WebhookMethod::post, "POST", 301, "GET"},         {WebhookMethod::post, "POST", 302, "GET"},
        {WebhookMethod::delete_, "DELETE", 303, "GET"},    {WebhookMethod::put, "PUT", 307, "PUT"},
        {WebhookMethod::post, "POST", 308, "POST"},
    };
    const QByteArray body = "{\"n\":1}";
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sent.constData() << " moved by " << c.status);
        // A new server for each row starts with an empty log, so entry 0 is the request to "/old"
        // and entry 1 the one to "/new".
        Landing host;
        host.script(c.sent, "/old", redirectTo(c.status, "/new"));
        WebhookRequest request = get(host.url() + "/old", {{"Content-Type", "application/json"}});
        request.method = c.method;
        request.body = QString::fromUtf8(body);

        const WebhookResponse response = send(request);
        ASSERT_TRUE(response.ok) << response.failure.toStdString();
        EXPECT_EQ(response.body, "landed");
        ASSERT_EQ(host.log().size(), 2);
        EXPECT_EQ(host.log()[1].path, "/new");
        EXPECT_EQ(host.log()[1].method, c.arrives);
        // What goes on as it was keeps its body and the body's type; a GET has neither.
        const bool kept = c.arrives != "GET";
        EXPECT_EQ(host.log()[1].body, kept ? body : QByteArray());
        EXPECT_EQ(host.log()[1].header("Content-Type").has_value(), kept);
    }
}

TEST(WebhookTransportE2E, ARedirectWithoutATargetOrInALoopSaysSo)
{
    Landing host;
    host.script("GET", "/nowhere", redirectTo(301, QString()));
    test::ScriptedAnswer loop = redirectTo(302, "/loop");
    // With -1 the script goes on answering, so "/loop" keeps pointing at itself until the client
    // gives up.
    loop.times = -1;
    host.script("GET", "/loop", loop);

    EXPECT_EQ(send(get(host.url() + "/nowhere")).failure, "Request failed: the server's redirect (301) has no target");
    EXPECT_EQ(send(get(host.url() + "/loop")).failure,
              QStringLiteral("Request failed: more than %1 redirects").arg(kMaxWebhookRedirects));
    // Both requests share this log: one entry for "/nowhere", one for the first "/loop", and one
    // for each redirect followed. With a limit of 5 that would be 7; the redirect past the limit
    // is refused without another request.
    EXPECT_EQ(host.log().size(), 1 + 1 + kMaxWebhookRedirects);
}

} // namespace
} // namespace qv
