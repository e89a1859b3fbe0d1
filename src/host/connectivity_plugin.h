#pragma once

#include "platform/channel/method_channel.h"
#include "platform/host/plugin.h"
#include "platform/host/plugin_registrar.h"

#include <QNetworkInformation>

#include <functional>
#include <optional>

namespace qv {

// Internet reachability from the system's network information. When the system cannot tell,
// the internet counts as reachable, so that nothing is refused on a guess.
class ConnectivityPlugin : public Plugin {
public:
    // The system's current reachability, or none when no backend can tell.
    using ReachabilitySource = std::function<std::optional<QNetworkInformation::Reachability>()>;

    static void registerWith(PluginRegistrar *registrar);
    static std::optional<QNetworkInformation::Reachability> systemReachability();

    explicit ConnectivityPlugin(BinaryMessenger &messenger,
                                ReachabilitySource source = &ConnectivityPlugin::systemReachability);
    ~ConnectivityPlugin() override;

private:
    MethodChannel m_channel;
    ReachabilitySource m_source;
};

} // namespace qv
