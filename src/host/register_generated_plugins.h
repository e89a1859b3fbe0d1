#pragma once

#include "platform/host/plugin_registry.h"

namespace qv {

// Registers every platform plug-in with `registry`, each under its own name, in a fixed order.
void RegisterGeneratedPlugins(PluginRegistry *registry);

} // namespace qv
