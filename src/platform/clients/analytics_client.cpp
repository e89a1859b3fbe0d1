/*
 * Sends the app's set-up and its usage events to the host over two separate channels. Both methods
 * await the host's answer and ignore its value; neither checks that initialize ran before
 * logEvent, so that order is the caller's to keep.
 */
#include "platform/clients/analytics_client.h"

#include "platform/channel/channel_names.h"

namespace qv {

AnalyticsClient::AnalyticsClient(BinaryMessenger &messenger)
    : m_core(messenger, channels::analyticsCore()), m_analytics(messenger, channels::analytics())
{ }

QCoro::Task<void> AnalyticsClient::initialize(AnalyticsOptions options) const
{
    co_await m_core.call(QStringLiteral("initializeApp"), options.toCbor());
}

QCoro::Task<void> AnalyticsClient::logEvent(QString name, QCborMap parameters) const
{
    co_await m_analytics.call(QStringLiteral("logEvent"),
                              callArguments(QStringLiteral("name"), name, QStringLiteral("parameters"), parameters));
}

} // namespace qv
