#pragma once

#include "platform/channel/method_channel.h"
#include "platform/host/plugin.h"
#include "platform/host/plugin_registrar.h"

#include <QUrl>

#include <functional>

namespace qv {

// Opens web pages in the desktop's browser. Only absolute http and https addresses with a host
// are handed over; anything else (files, other programs' schemes) is refused.
class UrlLauncherPlugin : public Plugin {
public:
    // Hands an address to the desktop; true when it took it.
    using Opener = std::function<bool(const QUrl &url)>;

    static void registerWith(PluginRegistrar *registrar);
    static bool openWithDesktop(const QUrl &url);

    explicit UrlLauncherPlugin(BinaryMessenger &messenger, Opener opener = &UrlLauncherPlugin::openWithDesktop);
    ~UrlLauncherPlugin() override;

private:
    MethodChannel m_channel;
    Opener m_opener;
};

} // namespace qv
