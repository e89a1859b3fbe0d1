#pragma once

#include "platform/channel/method_channel.h"
#include "platform/host/plugin.h"
#include "platform/host/plugin_registrar.h"

#include <QCborMap>

namespace qv {

// Initialisation of the analytics service with the app's options. It never fails for lack of a
// network: the options are only kept.
class AnalyticsCorePlugin : public Plugin {
public:
    static void registerWith(PluginRegistrar *registrar);

    explicit AnalyticsCorePlugin(BinaryMessenger &messenger);
    ~AnalyticsCorePlugin() override;

    bool isInitialized() const { return m_initialized; }
    const QCborMap &options() const { return m_options; }

private:
    MethodChannel m_channel;
    QCborMap m_options;
    bool m_initialized = false;
};

} // namespace qv
