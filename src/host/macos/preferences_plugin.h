#pragma once

#include "platform/channel/method_channel.h"
#include "platform/host/plugin.h"
#include "platform/host/plugin_registrar.h"

namespace qv {

// Persistent preferences in the user defaults of the application's bundle: texts and lists of
// texts only; entries of other kinds written by anything else are left alone and not reported.
class PreferencesPlugin : public Plugin {
public:
    static void registerWith(PluginRegistrar *registrar);

    explicit PreferencesPlugin(BinaryMessenger &messenger);
    ~PreferencesPlugin() override;

private:
    MethodChannel m_channel;
};

} // namespace qv
