// The service client's transport against misbehaving loopback servers: answers that never end,
// compressed answers past their limits, connections reset before the answer, and requests given up
// while under way.
#include "services/http_transport.h"
#include "support/await_task.h"
#include "support/services/fake_backend.h"
#include "support/services/misbehaving_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace qv {
namespace {

using test::MisbehavingServer;

constexpr qint64 kSlackBytes = qint64(32) * 1024 * 1024;

HttpRequest getOf(const QString &url)
{
    HttpRequest request;
    request.verb = "GET";
    request.url = QUrl(url);
    return request;
}

TEST(NetworkTransportE2E, AnEndlessAnswerIsRefusedNearItsCap)
{
    MisbehavingServer server(MisbehavingServer::Mode::endlessChunks);
    NetworkTransport transport;
    try {
        test::awaitTask(transport.send(getOf(server.url())), 20000);
        ADD_FAILURE() << "an endless answer was taken";
    } catch (const TransportError &e) {
        EXPECT_EQ(e.message(), "The answer of 127.0.0.1 is too large");
    }
    ASSERT_TRUE(test::waitUntil([&] { return server.openConnections() == 0; }, 5000));
    EXPECT_LT(server.bytesSent(), kMaxServiceAnswerBytes + kSlackBytes);
    // The kept bytes grow by reallocation, so for a moment the old and the new buffer both live:
    // up to twice the cap, never more, where an unbounded reply grows for as long as it is sent.
    EXPECT_LT(server.peakGrowthBytes(), 2 * kMaxServiceAnswerBytes + kSlackBytes);
}

TEST(NetworkTransportE2E, AGzipBombIsNoAnswer)
{
    MisbehavingServer bomb(MisbehavingServer::Mode::gzipBomb);
    NetworkTransport transport;
    try {
        const HttpResponse response = test::awaitTask(transport.send(getOf(bomb.url())), 20000);
        ADD_FAILURE() << "taken as status " << response.statusCode << " with " << response.body.size() << " bytes";
    } catch (const TransportError &e) {
        EXPECT_TRUE(e.message().startsWith("The answer of 127.0.0.1 could not be decoded whole"))
            << e.message().toStdString();
    }
}

TEST(NetworkTransportE2E, ARequestGivenUpIsAbortedAtOnce)
{
    test::FakeBackend backend;
    test::ScriptedAnswer silence;
    silence.silent = true;
    backend.script("GET", "/v1/pipelines", silence);
    NetworkTransport transport; // its own time-out is 30 s
    auto given = std::make_shared<std::atomic_bool>(false);
    HttpRequest request = getOf(backend.url() + "/v1/pipelines");
    request.abandoned = [given] { return given->load(); };
    auto pending = transport.send(request);
    ASSERT_TRUE(test::waitUntil([&] { return backend.log().size() == 1; }));
    *given = true;
    EXPECT_THROW(test::awaitTask(std::move(pending), 5000), RequestAbandoned);

    // Given up before it is sent, it is not sent.
    EXPECT_THROW(test::awaitTask(transport.send(request), 5000), RequestAbandoned);
    EXPECT_EQ(backend.log().size(), 1);
}

// A server (or a proxy before it) that read the request and reset the connection may have done it:
// a request that may change something is not sent again, and the caller hears of no answer.
TEST(NetworkTransportE2E, ARequestThatMayChangeSomethingIsSentOnceWhenTheConnectionResets)
{
    const struct {
        QByteArray verb;
        std::optional<QByteArray> body;
    } cases[] = {
        {"POST", QByteArray(R"({"name":"Sales"})")},
        {"POST", std::nullopt},
        {"PUT", QByteArray(R"({"name":"Sales"})")},
        {"PATCH", QByteArray(R"({"name":"Sales"})")},
        {"DELETE", std::nullopt},
    };
    test::FakeBackend backend;
    NetworkTransport transport;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.verb.toStdString() + (c.body ? " with a body" : " without a body"));
        backend.clearLog();
        backend.clearScripts();
        backend.script(c.verb, "/v1/pipelines/abc", test::FakeHttpService::failingAnswer(test::FailureMode::reset));
        HttpRequest request;
        request.verb = c.verb;
        request.url = QUrl(backend.url() + "/v1/pipelines/abc");
        request.body = c.body;
        try {
            const HttpResponse response = test::awaitTask(transport.send(request), 10000);
            ADD_FAILURE() << "taken as status " << response.statusCode;
        } catch (const TransportError &e) {
            EXPECT_TRUE(e.message().startsWith("No answer from 127.0.0.1")) << e.message().toStdString();
        }
        // A resend would have arrived by now.
        test::waitUntil([] { return false; }, 200);
        const QList<test::LoggedRequest> arrived = backend.requests(c.verb, "/v1/pipelines/abc");
        ASSERT_EQ(arrived.size(), 1);
        EXPECT_EQ(arrived[0].body, c.body.value_or(QByteArray()));
    }
}

// A changing request never goes out on a connection kept from an earlier request, which the server
// may be closing just then (that would now be a failure); reads still share theirs. Bodies arrive
// whole however large.
TEST(NetworkTransportE2E, AChangingRequestHasAConnectionOfItsOwn)
{
    test::FakeBackend backend;
    test::ScriptedAnswer created;
    created.status = 201;
    created.body = "{}";
    backend.script("POST", "/v1/pipelines", created);
    NetworkTransport transport;
    HttpRequest post;
    post.verb = "POST";
    post.url = QUrl(backend.url() + "/v1/pipelines");
    post.body = QByteArray(3 * 1024 * 1024 + 7, 'x');

    EXPECT_EQ(test::awaitTask(transport.send(getOf(backend.url() + "/v1/pipelines")), 10000).statusCode, 200);
    EXPECT_EQ(test::awaitTask(transport.send(post), 10000).statusCode, 201);
    EXPECT_EQ(test::awaitTask(transport.send(getOf(backend.url() + "/v1/pipelines")), 10000).statusCode, 200);
    const QList<test::LoggedRequest> &log = backend.log();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[1].body, *post.body);
    EXPECT_NE(log[1].clientPort, log[0].clientPort);
    EXPECT_EQ(log[2].clientPort, log[0].clientPort);
}

} // namespace
} // namespace qv
