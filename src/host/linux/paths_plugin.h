#pragma once

#include "platform/channel/method_channel.h"
#include "platform/host/plugin.h"
#include "platform/host/plugin_registrar.h"

namespace qv {

// The program's temporary directory: "quorvellan-<uid>" under the system's temporary directory,
// created with mode 0700 and refused when it is not a real directory of this user, so that
// clearing files in it can never touch anything of another program or user.
class PathsPlugin : public Plugin {
public:
    static void registerWith(PluginRegistrar *registrar);

    // An empty `systemTemporaryDirectory` means the system's own ($TMPDIR, else /tmp).
    explicit PathsPlugin(BinaryMessenger &messenger, QString systemTemporaryDirectory = {});
    ~PathsPlugin() override;

    // The private directory under `base`, or an error reply saying why there is none.
    static MethodReply privateTemporaryDirectory(const QString &base);

private:
    MethodChannel m_channel;
    QString m_base;
};

} // namespace qv
