#pragma once

#include "platform/channel/method_channel.h"
#include "platform/host/plugin.h"
#include "platform/host/plugin_registrar.h"

namespace qv {

// The application's name and version, as the build declares them.
class PackageInfoPlugin : public Plugin {
public:
    static void registerWith(PluginRegistrar *registrar);

    explicit PackageInfoPlugin(BinaryMessenger &messenger);
    ~PackageInfoPlugin() override;

private:
    MethodChannel m_channel;
};

} // namespace qv
