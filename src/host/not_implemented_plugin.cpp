/*
 * Installs a handler that looks at neither the method nor the arguments; the channel's name is
 * given at registration, so this one class can stand in for several facilities.
 */
#include "host/not_implemented_plugin.h"

namespace qv {

void NotImplementedPlugin::registerWith(PluginRegistrar *registrar, const QString &channel)
{
    if (registrar)
        registrar->addPlugin(std::make_unique<NotImplementedPlugin>(registrar->messenger(), channel));
}

NotImplementedPlugin::NotImplementedPlugin(BinaryMessenger &messenger, const QString &channel)
    : m_channel(messenger, channel)
{
    m_channel.setMethodCallHandler(
        [](MethodCall) -> QCoro::Task<MethodReply> { co_return MethodReply::notImplemented(); });
}

NotImplementedPlugin::~NotImplementedPlugin()
{
    m_channel.setMethodCallHandler({});
}

} // namespace qv
