/*
 * Answers isReachable by asking the reachability source afresh on each call and reducing its
 * result to a boolean. The source is injectable and defaults to Qt's network information.
 */
#include "host/connectivity_plugin.h"

#include "platform/channel/channel_names.h"

namespace qv {

void ConnectivityPlugin::registerWith(PluginRegistrar *registrar)
{
    if (registrar)
        registrar->addPlugin(std::make_unique<ConnectivityPlugin>(registrar->messenger()));
}

std::optional<QNetworkInformation::Reachability> ConnectivityPlugin::systemReachability()
{
    // The backend is loaded only while no instance exists, so later calls reuse it and a failed
    // load is tried again.
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    const QNetworkInformation *information = QNetworkInformation::instance();
    if (!information)
        return std::nullopt;
    return information->reachability();
}

ConnectivityPlugin::ConnectivityPlugin(BinaryMessenger &messenger, ReachabilitySource source)
    : m_channel(messenger, channels::connectivity()), m_source(std::move(source))
{
    m_channel.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<MethodReply> {
        if (call.method != QLatin1String("isReachable"))
            co_return MethodReply::notImplemented();
        using R = QNetworkInformation::Reachability;
        const std::optional<R> reachability = m_source();
        // No value, Unknown and Online give true; Disconnected, Local and Site give false, so a
        // local network without internet counts as unreachable.
        const bool reachable = !reachability || *reachability == R::Unknown || *reachability == R::Online;
        co_return MethodReply::success(reachable);
    });
}

ConnectivityPlugin::~ConnectivityPlugin()
{
    m_channel.setMethodCallHandler({});
}

} // namespace qv
