#pragma once

#include "platform/channel/method_channel.h"
#include "platform/host/plugin.h"
#include "platform/host/plugin_registrar.h"

namespace qv {

// Opens web pages in the default browser. Only absolute http and https addresses with a host are
// handed to the system; anything else is refused.
class UrlLauncherPlugin : public Plugin {
public:
    static void registerWith(PluginRegistrar *registrar);

    explicit UrlLauncherPlugin(BinaryMessenger &messenger);
    ~UrlLauncherPlugin() override;

private:
    MethodChannel m_channel;
};

} // namespace qv
