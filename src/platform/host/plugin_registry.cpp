/*
 * Keeps the registrars in one vector whose order gives both the listing and the teardown, with
 * names compared exactly.
 */
#include "platform/host/plugin_registry.h"

namespace qv {

PluginRegistry::PluginRegistry(BinaryMessenger &messenger, QWidget *view) : m_messenger(&messenger), m_view(view) { }

PluginRegistry::~PluginRegistry()
{
    // Popped from the back because the vector's own destructor promises no reverse order.
    while (!m_registrars.empty())
        m_registrars.pop_back();
}

PluginRegistrar *PluginRegistry::registrarForPlugin(const QString &name)
{
    if (hasPlugin(name))
        return nullptr;
    // Each registrar has its own allocation, so pointers given out earlier survive the vector's
    // growth.
    m_registrars.push_back(std::make_unique<PluginRegistrar>(name, *m_messenger, m_view));
    return m_registrars.back().get();
}

bool PluginRegistry::hasPlugin(const QString &name) const
{
    for (const auto &registrar : m_registrars) {
        if (registrar->name() == name)
            return true;
    }
    return false;
}

QStringList PluginRegistry::pluginNames() const
{
    QStringList names;
    for (const auto &registrar : m_registrars)
        names.append(registrar->name());
    return names;
}

} // namespace qv
