#pragma once

#include "platform/channel/method_channel.h"
#include "platform/host/plugin.h"
#include "platform/host/plugin_registrar.h"

namespace qv {

// The program's temporary directory: its private directory (privateTemporaryDirectory) under the
// user's temporary folder. That folder is shared by every program of the user that is not
// sandboxed, and start-up clears the "data" folder of the directory answered here.
class PathsPlugin : public Plugin {
public:
    static void registerWith(PluginRegistrar *registrar);

    explicit PathsPlugin(BinaryMessenger &messenger);
    ~PathsPlugin() override;

private:
    MethodChannel m_channel;
};

} // namespace qv
