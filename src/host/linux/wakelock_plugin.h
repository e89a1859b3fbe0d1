#pragma once

#include "platform/channel/method_channel.h"
#include "platform/host/plugin.h"
#include "platform/host/plugin_registrar.h"

#include <QDBusConnection>

#include <optional>

namespace qv {

// Keeps the screen awake through the desktop's screensaver inhibition on the session bus. Where
// there is no bus or no screensaver service, enabling fails with an error reply.
class WakelockPlugin : public Plugin {
public:
    static void registerWith(PluginRegistrar *registrar);

    explicit WakelockPlugin(BinaryMessenger &messenger, QDBusConnection bus = QDBusConnection::sessionBus());
    ~WakelockPlugin() override;

private:
    QCoro::Task<MethodReply> handle(MethodCall call);
    QCoro::Task<MethodReply> inhibit();
    QCoro::Task<MethodReply> release();

    MethodChannel m_channel;
    QDBusConnection m_bus;
    // What the App asked for last; an answer that arrives late is brought in line with it.
    bool m_wanted = false;
    bool m_inhibiting = false;
    std::optional<uint> m_cookie;
};

} // namespace qv
