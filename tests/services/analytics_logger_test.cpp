// The analytics logger on the in-memory analytics plug-in.
#include "services/analytics_logger.h"

#include "platform/clients/analytics_client.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(AnalyticsLogger, SendsEventsOnceInitialisedAndDropsEarlierOnes)
{
    test::FakePlatform platform;
    AnalyticsOptions options;
    options.appId = QStringLiteral("app-1");
    options.projectId = QStringLiteral("project-1");
    AnalyticsLogger logger(std::make_shared<AnalyticsClient>(platform.messenger()), options);

    // Logged before initAnalytics(), so it is dropped and not queued: the first event to arrive
    // below is StageAdded.
    logger.logAnalyticsEvent(QStringLiteral("AppInit"));
    test::awaitTask(logger.initAnalytics());
    EXPECT_TRUE(platform.analyticsInitialized);
    EXPECT_EQ(platform.analyticsOptions, options.toCbor());

    AnalyticsEventSink &sink = logger; // how the table code reaches it
    // The JSON parameters reach the plug-in as a CBOR map with the same key and value.
    sink.logAnalyticsEvent(QStringLiteral("StageAdded"), QJsonObject{{"type", "StageType.filter"}});
    logger.logAnalyticsEvent(QStringLiteral("OpenSettings"));
    // logAnalyticsEvent() gives the caller nothing to await, so the test waits until both events
    // have arrived.
    ASSERT_TRUE(test::waitUntil([&] { return platform.events.size() == 2; }));
    EXPECT_EQ(platform.events[0].name, "StageAdded");
    EXPECT_EQ(platform.events[0].parameters, (QCborMap{{QStringLiteral("type"), QStringLiteral("StageType.filter")}}));
    EXPECT_EQ(platform.events[1].name, "OpenSettings");
    EXPECT_TRUE(platform.events[1].parameters.isEmpty());
}

TEST(AnalyticsLogger, AFailingServiceCostsTheEventOnly)
{
    test::FakePlatform platform;
    AnalyticsLogger logger(std::make_shared<AnalyticsClient>(platform.messenger()), AnalyticsOptions{});
    test::awaitTask(logger.initAnalytics());
    // Set after initialisation, so that only the sending of events fails.
    platform.failing.insert(QStringLiteral("analytics/logEvent"));
    testing::internal::CaptureStdout();
    logger.logAnalyticsEvent(QStringLiteral("OpenEditor"), QJsonObject{});
    ASSERT_TRUE(test::waitUntil([&] { return platform.calls.contains(QStringLiteral("analytics/logEvent")); }));
    // The call has been made, but its failure still has to come back. A condition that is never
    // true keeps the event loop running for 50 ms, so the message is printed before the capture
    // ends.
    test::waitUntil([] { return false; }, 50);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(platform.events.isEmpty());
    // The failure shows only as output that names the event; the caller sees no exception.
    EXPECT_NE(printed.find("OpenEditor"), std::string::npos);

    platform.failing.clear();
    platform.failing.insert(QStringLiteral("analytics_core/initializeApp"));
    AnalyticsLogger failing(std::make_shared<AnalyticsClient>(platform.messenger()), AnalyticsOptions{});
    // Unlike a failed event, a failed initialisation is thrown to whoever awaits it, and the
    // logger stays uninitialised.
    EXPECT_ANY_THROW(test::awaitTask(failing.initAnalytics()));
    EXPECT_FALSE(failing.isInitialised());
}

} // namespace
} // namespace qv
