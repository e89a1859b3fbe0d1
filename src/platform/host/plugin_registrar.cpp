/*
 * Keeps the plug-ins handed to one registrar; a null one is dropped, so pluginCount() counts real
 * objects only.
 */
#include "platform/host/plugin_registrar.h"

namespace qv {

PluginRegistrar::PluginRegistrar(QString name, BinaryMessenger &messenger, QWidget *view)
    : m_name(std::move(name)), m_messenger(&messenger), m_view(view)
{ }

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin)
{
    if (plugin)
        m_plugins.push_back(std::move(plugin));
}

} // namespace qv
