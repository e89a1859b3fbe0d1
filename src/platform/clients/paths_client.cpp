/*
 * Asks the host for the temporary directory and hands back its path once the answer has proved to
 * be a text that is not empty.
 */
#include "platform/clients/paths_client.h"

#include "platform/channel/channel_names.h"
#include "platform/clients/client_replies.h"

namespace qv {

PathsClient::PathsClient(BinaryMessenger &messenger) : m_channel(messenger, channels::paths()) { }

QCoro::Task<QString> PathsClient::temporaryDirectory() const
{
    const QString channel = m_channel.name();
    const QCborValue result = co_await m_channel.call(QStringLiteral("getTemporaryDirectory"));
    const QString path = client_replies::text(result, channel);
    // An empty text passes the type check but names no directory, so it counts as malformed too.
    if (path.isEmpty())
        client_replies::malformed(channel, QStringLiteral("a directory"));
    co_return path;
}

} // namespace qv
