#pragma once

#include "platform/channel/method_channel.h"
#include "platform/host/plugin.h"
#include "platform/host/plugin_registrar.h"

namespace qv {

// A plug-in the host registers for a facility the application never uses on this platform:
// every call on its channel is answered with "not implemented".
class NotImplementedPlugin : public Plugin {
public:
    static void registerWith(PluginRegistrar *registrar, const QString &channel);

    NotImplementedPlugin(BinaryMessenger &messenger, const QString &channel);
    ~NotImplementedPlugin() override;

private:
    MethodChannel m_channel;
};

} // namespace qv
