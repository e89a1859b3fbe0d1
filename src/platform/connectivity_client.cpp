/*
 * Asks the host whether the internet is reachable. The channel name is copied before the await,
 * and an answer that is no truth value throws.
 */
#include "platform/connectivity_client.h"

#include "platform/channel_names.h"
#include "platform/client_replies.h"

namespace qv {

ConnectivityClient::ConnectivityClient(BinaryMessenger &messenger)
    : m_channel(messenger, channels::connectivity())
{
}

QCoro::Task<bool> ConnectivityClient::isInternetReachable() const
{
    const QString channel = m_channel.name();
    const QCborValue result = co_await m_channel.call(QStringLiteral("isReachable"));
    co_return client_replies::boolean(result, channel);
}

} // namespace qv
