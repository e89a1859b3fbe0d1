#pragma once

#include "platform/channel/method_channel.h"
#include "platform/host/plugin.h"
#include "platform/host/plugin_registrar.h"

namespace qv {

// The program's temporary directory: its private directory (privateTemporaryDirectory) under the
// system's temporary directory.
class PathsPlugin : public Plugin {
public:
    static void registerWith(PluginRegistrar *registrar);

    // An empty `systemTemporaryDirectory` means the system's own ($TMPDIR, else /tmp).
    explicit PathsPlugin(BinaryMessenger &messenger, QString systemTemporaryDirectory = {});
    ~PathsPlugin() override;

private:
    MethodChannel m_channel;
    QString m_base;
};

} // namespace qv
