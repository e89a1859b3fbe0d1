/*
 * Passes an address to the host to be opened and returns the truth value it answers with. Any
 * other kind of answer throws.
 */
#include "platform/clients/url_launcher_client.h"

#include "platform/channel/channel_names.h"
#include "platform/clients/client_replies.h"

#include <QCborMap>

namespace qv {

UrlLauncherClient::UrlLauncherClient(BinaryMessenger &messenger) : m_channel(messenger, channels::urlLauncher()) { }

QCoro::Task<bool> UrlLauncherClient::launch(QUrl url) const
{
    const QString channel = m_channel.name();
    // FullyEncoded percent-encodes what a URL may not hold literally, so a space in the path
    // travels as %20.
    const QCborValue result = co_await m_channel.call(
        QStringLiteral("launch"), callArguments(QStringLiteral("url"), url.toString(QUrl::FullyEncoded)));
    co_return client_replies::boolean(result, channel);
}

} // namespace qv
