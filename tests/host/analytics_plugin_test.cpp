/*
 * Exercises the analytics plugins through the client that shares a messenger with them, against
 * local servers that refuse, are absent or never finish answering. Logged events enter a bounded
 * queue, and a full batch is posted to the endpoint without an explicit flush. Events leave the
 * queue for good once the server has accepted them, so the tests read the queue to see what a
 * failed delivery kept. Sending goes on after logEvent has completed, hence the waits before the
 * results are checked.
 */
#include "host/analytics_core_plugin.h"
#include "host/analytics_plugin.h"

#include "platform/channel/local_binary_messenger.h"
#include "platform/channel/platform_exception.h"
#include "platform/clients/analytics_client.h"

#include "support/await_task.h"
#include "support/services/misbehaving_server.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(AnalyticsPlugin, InitialisesAndLogsWithoutAnyEndpoint)
{
    LocalBinaryMessenger messenger;
    AnalyticsCorePlugin core(messenger);
    // With an empty URL the events just collect, here up to a limit of 500.
    AnalyticsPlugin analytics(messenger, QUrl(), 500);
    const AnalyticsClient client(messenger);
    AnalyticsOptions options;
    options.appId = QStringLiteral("1:quorvellan:desktop");
    test::awaitTask(client.initialize(options));
    EXPECT_TRUE(core.isInitialized());
    EXPECT_EQ(core.options().value(QStringLiteral("appId")).toString(), options.appId);

    for (int i = 0; i < 600; ++i)
        test::awaitTask(client.logEvent(QStringLiteral("E%1").arg(i)));
    test::awaitTask(
        client.logEvent(QStringLiteral("OpenShared"), callArguments(QStringLiteral("uid"), QStringLiteral("abc"))));
    // Bounded: the oldest events make room for the newest.
    ASSERT_EQ(analytics.queuedEvents().size(), 500u);
    // 601 events were logged, 600 numbered ones and "OpenShared". With room for 500, the oldest
    // 101, E0 to E100, are gone and E101 is in front.
    EXPECT_EQ(analytics.queuedEvents().front().name, QStringLiteral("E101"));
    EXPECT_EQ(analytics.queuedEvents().back().parameters.value(QStringLiteral("uid")).toString(),
              QStringLiteral("abc"));

    // An event without a name is refused, and the refusal reaches the caller as an exception.
    EXPECT_THROW(test::awaitTask(client.logEvent(QString())), PlatformException);
}

TEST(AnalyticsPlugin, SendsBatchesAndKeepsWhatWasNotTaken)
{
    QHttpServer server;
    // The route reads this variable at each request, so changing it later changes the answer
    // without a new server.
    int status = 500;
    QList<QJsonArray> batches;
    server.route(QStringLiteral("/events"), [&](const QHttpServerRequest &request) {
        // Refused requests are recorded too, so the list's size is the number of posts and not of
        // accepted batches.
        batches.append(QJsonDocument::fromJson(request.body()).object().value(QStringLiteral("events")).toArray());
        return QHttpServerResponse(QHttpServerResponse::StatusCode(status));
    });
    const quint16 port = server.listen(QHostAddress::LocalHost);
    ASSERT_NE(port, 0);

    LocalBinaryMessenger messenger;
    AnalyticsPlugin analytics(messenger, QUrl(QStringLiteral("http://127.0.0.1:%1/events").arg(port)));
    const AnalyticsClient client(messenger);
    for (int i = 0; i < AnalyticsPlugin::BatchSize; ++i)
        test::awaitTask(client.logEvent(QStringLiteral("E%1").arg(i)));
    ASSERT_TRUE(test::waitUntil([&] { return batches.size() == 1; }));
    EXPECT_EQ(batches[0].size(), AnalyticsPlugin::BatchSize);
    EXPECT_EQ(batches[0][0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("E0"));
    // The condition is never true, so this simply waits 100 ms for the 500 to arrive. Without it
    // the queue could be full just because no answer had come yet.
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(analytics.queuedEvents().size(), std::size_t(AnalyticsPlugin::BatchSize)); // refused: kept

    status = 200;
    analytics.flush();
    ASSERT_TRUE(test::waitUntil([&] { return analytics.queuedEvents().empty(); }));
    // One refused post and one after flush(): the kept events went out again in a single request.
    EXPECT_EQ(batches.size(), 2);
}

TEST(AnalyticsPlugin, AnUnreachableEndpointNeverFailsTheApp)
{
    // Listening briefly yields a port number that was free; once closed, nothing accepts
    // connections there.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    LocalBinaryMessenger messenger;
    AnalyticsPlugin analytics(messenger, QUrl(QStringLiteral("http://127.0.0.1:%1/events").arg(port)));
    const AnalyticsClient client(messenger);
    // One event more than a batch, so logging also goes on after a send has become due.
    for (int i = 0; i < AnalyticsPlugin::BatchSize + 1; ++i)
        EXPECT_NO_THROW(test::awaitTask(client.logEvent(QStringLiteral("AppInit"))));
    // Leaves time for the connection to fail before the queue is counted.
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(analytics.queuedEvents().size(), std::size_t(AnalyticsPlugin::BatchSize + 1));
}

TEST(AnalyticsPlugin, AnEndlessAnswerIsClosedOnceItsStatusIsIn)
{
    constexpr qint64 kMiB = 1024 * 1024;
    test::MisbehavingServer server(test::MisbehavingServer::Mode::endlessChunks);
    LocalBinaryMessenger messenger;
    AnalyticsPlugin analytics(messenger, QUrl(server.url(QStringLiteral("/events"))));
    const AnalyticsClient client(messenger);
    for (int i = 0; i < AnalyticsPlugin::BatchSize; ++i)
        test::awaitTask(client.logEvent(QStringLiteral("AppInit")));
    ASSERT_TRUE(test::waitUntil([&] { return server.requests() == 1; }));
    // The server never ends its answer, so the connection can only reach zero here if the plugin
    // closes it. The limit of 10 seconds keeps a plugin that reads on from hanging the test.
    ASSERT_TRUE(test::waitUntil([&] { return server.openConnections() == 0; }, 10000));
    // Closed once its status is in: what was sent is what the loopback and Qt's buffers took meanwhile.
    EXPECT_LT(server.bytesSent(), 32 * kMiB);
    EXPECT_LT(server.peakGrowthBytes(), 32 * kMiB);
    // The status said the batch was taken.
    EXPECT_TRUE(analytics.queuedEvents().empty());
}

} // namespace
} // namespace qv
