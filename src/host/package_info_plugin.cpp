/*
 * Answers "getAll" with the application's name and version under the keys "appName" and "version",
 * and other methods with "not implemented"; both texts are fixed at compile time.
 */
#include "host/package_info_plugin.h"

#include "platform/channel/channel_names.h"

#include <QCborMap>

namespace qv {

void PackageInfoPlugin::registerWith(PluginRegistrar *registrar)
{
    if (registrar)
        registrar->addPlugin(std::make_unique<PackageInfoPlugin>(registrar->messenger()));
}

PackageInfoPlugin::PackageInfoPlugin(BinaryMessenger &messenger) : m_channel(messenger, channels::packageInfo())
{
    m_channel.setMethodCallHandler([](MethodCall call) -> QCoro::Task<MethodReply> {
        if (call.method != QLatin1String("getAll"))
            co_return MethodReply::notImplemented();
        // QStringLiteral works on literals only, so both macros must expand to quoted strings, not
        // to bare words or numbers.
        co_return MethodReply::success(callArguments(QStringLiteral("appName"), QStringLiteral(QV_APP_NAME),
                                                     QStringLiteral("version"), QStringLiteral(QV_APP_VERSION)));
    });
}

PackageInfoPlugin::~PackageInfoPlugin()
{
    m_channel.setMethodCallHandler({});
}

} // namespace qv
