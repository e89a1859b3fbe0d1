/*
 * Fetches the package's entries in one call and picks the name and version out of the returned
 * map. An answer of another shape ends in a PlatformException instead of a half-filled
 * PackageInfo.
 */
#include "platform/clients/package_info_client.h"

#include "platform/channel/channel_names.h"
#include "platform/clients/client_replies.h"

#include <QCborMap>

namespace qv {

PackageInfoClient::PackageInfoClient(BinaryMessenger &messenger) : m_channel(messenger, channels::packageInfo()) { }

QCoro::Task<PackageInfo> PackageInfoClient::packageInfo() const
{
    const QString channel = m_channel.name();
    const QCborValue result = co_await m_channel.call(QStringLiteral("getAll"));
    if (!result.isMap())
        client_replies::malformed(channel, QStringLiteral("a map"));
    const QCborMap map = result.toMap();
    // A missing key gives an undefined value, which text() refuses just like a wrong type.
    co_return PackageInfo{client_replies::text(map.value(QStringLiteral("appName")), channel),
                          client_replies::text(map.value(QStringLiteral("version")), channel)};
}

} // namespace qv
