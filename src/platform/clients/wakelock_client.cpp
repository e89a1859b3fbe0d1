/*
 * Switches the host's wake lock and asks for its state over one channel. enable and disable share
 * the single call in toggle and differ just in its flag; the client keeps no state of its own, so
 * isEnabled asks the host each time.
 */
#include "platform/clients/wakelock_client.h"

#include "platform/channel/channel_names.h"
#include "platform/clients/client_replies.h"

#include <QCborMap>

namespace qv {

WakelockClient::WakelockClient(BinaryMessenger &messenger) : m_channel(messenger, channels::wakelock()) { }

QCoro::Task<void> WakelockClient::enable() const
{
    // Not a coroutine itself: it hands on the task that toggle creates.
    return toggle(true);
}

QCoro::Task<void> WakelockClient::disable() const
{
    return toggle(false);
}

QCoro::Task<void> WakelockClient::toggle(bool enable) const
{
    co_await m_channel.call(QStringLiteral("toggle"), callArguments(QStringLiteral("enable"), enable));
}

QCoro::Task<bool> WakelockClient::isEnabled() const
{
    const QString channel = m_channel.name();
    const QCborValue result = co_await m_channel.call(QStringLiteral("isEnabled"));
    co_return client_replies::boolean(result, channel);
}

} // namespace qv
