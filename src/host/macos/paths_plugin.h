#pragma once

#include "platform/channel/method_channel.h"
#include "platform/host/plugin.h"
#include "platform/host/plugin_registrar.h"

namespace qv {

// The program's temporary directory: the per-user directory the system gives every process
// (already private to the user on macOS).
class PathsPlugin : public Plugin {
public:
    static void registerWith(PluginRegistrar *registrar);

    explicit PathsPlugin(BinaryMessenger &messenger);
    ~PathsPlugin() override;

private:
    MethodChannel m_channel;
};

} // namespace qv
