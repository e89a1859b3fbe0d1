/*
 * Answers "getTemporaryDirectory" with the reply of privateTemporaryDirectory passed through
 * unchanged, so its error reaches the caller too; other methods get "not implemented".
 */
#include "host/linux/paths_plugin.h"

#include "host/private_temporary_directory.h"
#include "platform/channel/channel_names.h"

#include <QStandardPaths>

namespace qv {

void PathsPlugin::registerWith(PluginRegistrar *registrar)
{
    if (registrar)
        registrar->addPlugin(std::make_unique<PathsPlugin>(registrar->messenger()));
}

PathsPlugin::PathsPlugin(BinaryMessenger &messenger, QString systemTemporaryDirectory)
    : m_channel(messenger, channels::paths()), m_base(std::move(systemTemporaryDirectory))
{
    m_channel.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<MethodReply> {
        if (call.method != QLatin1String("getTemporaryDirectory"))
            co_return MethodReply::notImplemented();
        // The system's directory is looked up at each call, not once at construction.
        const QString base = m_base.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::TempLocation) : m_base;
        co_return privateTemporaryDirectory(base);
    });
}

PathsPlugin::~PathsPlugin()
{
    // The handler holds `this`, so it is taken off before the members are destroyed.
    m_channel.setMethodCallHandler({});
}

} // namespace qv
