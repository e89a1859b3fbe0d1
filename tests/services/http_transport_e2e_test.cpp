// The service client's transport against misbehaving loopback servers: answers that never end,
// compressed answers past their limits, and requests given up while under way.
#include "services/http_transport.h"
#include "support/await_task.h"
#include "support/services/fake_backend.h"
#include "support/services/misbehaving_server.h"

#include <gtest/gtest.h>

#include <atomic>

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

} // namespace
} // namespace qv
