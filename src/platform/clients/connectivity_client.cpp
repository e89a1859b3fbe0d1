/*
 * Asks the host over one channel whether the internet is reachable and insists on a truth value as
 * the answer.
 */
#include "platform/clients/connectivity_client.h"

#include "platform/channel/channel_names.h"
#include "platform/clients/client_replies.h"

namespace qv {

ConnectivityClient::ConnectivityClient(BinaryMessenger &messenger) : m_channel(messenger, channels::connectivity()) { }

QCoro::Task<bool> ConnectivityClient::isInternetReachable() const
{
    // Copied before the await, so the check afterwards reads no member.
    const QString channel = m_channel.name();
    const QCborValue result = co_await m_channel.call(QStringLiteral("isReachable"));
    co_return client_replies::boolean(result, channel);
}

} // namespace qv
