/*
 * Answers initializeApp by storing the given options map and marking the plugin initialized; a
 * repeated call replaces the options. Other methods are reported as not implemented, and arguments
 * that are not a map leave the state unchanged.
 */
#include "host/analytics_core_plugin.h"

#include "platform/channel/channel_names.h"

namespace qv {

void AnalyticsCorePlugin::registerWith(PluginRegistrar *registrar)
{
    if (registrar)
        registrar->addPlugin(std::make_unique<AnalyticsCorePlugin>(registrar->messenger()));
}

AnalyticsCorePlugin::AnalyticsCorePlugin(BinaryMessenger &messenger) : m_channel(messenger, channels::analyticsCore())
{
    m_channel.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<MethodReply> {
        if (call.method != QLatin1String("initializeApp"))
            co_return MethodReply::notImplemented();
        if (!call.arguments.isMap())
            co_return MethodReply::error(reply_codes::InvalidArguments,
                                         QStringLiteral("initializeApp needs a map of options"));
        m_options = call.arguments.toMap();
        m_initialized = true;
        co_return MethodReply::success();
    });
}

AnalyticsCorePlugin::~AnalyticsCorePlugin()
{
    // The handler captures this, so it is removed before the members it uses are destroyed.
    m_channel.setMethodCallHandler({});
}

} // namespace qv
