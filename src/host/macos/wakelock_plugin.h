#pragma once

#include "platform/channel/method_channel.h"
#include "platform/host/plugin.h"
#include "platform/host/plugin_registrar.h"

#include <cstdint>
#include <optional>

namespace qv {

// Keeps the display awake with a power-management assertion while enabled.
class WakelockPlugin : public Plugin {
public:
    static void registerWith(PluginRegistrar *registrar);

    explicit WakelockPlugin(BinaryMessenger &messenger);
    // Releases an assertion still held.
    ~WakelockPlugin() override;

private:
    MethodReply toggle(bool enable);

    MethodChannel m_channel;
    std::optional<std::uint32_t> m_assertion;
};

} // namespace qv
