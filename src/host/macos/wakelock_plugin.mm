#include "host/macos/wakelock_plugin.h"

#include "host/plugin_arguments.h"

#include "platform/channel/channel_names.h"

#import <Foundation/Foundation.h>
#import <IOKit/pwr_mgt/IOPMLib.h>

namespace qv {

void WakelockPlugin::registerWith(PluginRegistrar *registrar)
{
    if (registrar)
        registrar->addPlugin(std::make_unique<WakelockPlugin>(registrar->messenger()));
}

WakelockPlugin::WakelockPlugin(BinaryMessenger &messenger) : m_channel(messenger, channels::wakelock())
{
    m_channel.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<MethodReply> {
        if (call.method == QLatin1String("isEnabled"))
            co_return MethodReply::success(m_assertion.has_value());
        if (call.method != QLatin1String("toggle"))
            co_return MethodReply::notImplemented();
        const std::optional<bool> enable = plugin_arguments::boolean(call, QStringLiteral("enable"));
        if (!enable)
            co_return plugin_arguments::invalid(call, QStringLiteral("\"enable\" as a truth value"));
        co_return toggle(*enable);
    });
}

WakelockPlugin::~WakelockPlugin()
{
    m_channel.setMethodCallHandler({});
    if (m_assertion)
        IOPMAssertionRelease(*m_assertion);
}

MethodReply WakelockPlugin::toggle(bool enable)
{
    if (enable == m_assertion.has_value())
        return MethodReply::success();
    if (!enable) {
        IOPMAssertionRelease(*m_assertion);
        m_assertion.reset();
        return MethodReply::success();
    }
    IOPMAssertionID assertion = 0;
    const IOReturn result =
        IOPMAssertionCreateWithName(kIOPMAssertionTypePreventUserIdleDisplaySleep, kIOPMAssertionLevelOn,
                                    CFSTR("A pipeline is running"), &assertion);
    if (result != kIOReturnSuccess)
        return MethodReply::error(reply_codes::Unavailable,
                                  QStringLiteral("the screen cannot be kept awake (%1)").arg(result));
    m_assertion = assertion;
    return MethodReply::success();
}

} // namespace qv
