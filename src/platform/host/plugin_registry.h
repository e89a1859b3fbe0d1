#pragma once

#include "platform/channel/binary_messenger.h"
#include "platform/host/plugin_registrar.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace qv {

// Hands out one registrar per plug-in name, in the order asked, and owns the registrars and so
// the plug-ins. Plug-ins are destroyed in the reverse order of their registration.
class PluginRegistry {
public:
    explicit PluginRegistry(BinaryMessenger &messenger, QWidget *view = nullptr);
    ~PluginRegistry();
    PluginRegistry(const PluginRegistry &) = delete;
    PluginRegistry &operator=(const PluginRegistry &) = delete;

    // A new registrar for `name`; nullptr when a plug-in of that name is already registered (a
    // second registration would answer the same channels twice).
    PluginRegistrar *registrarForPlugin(const QString &name);
    bool hasPlugin(const QString &name) const;
    // The names, in registration order.
    QStringList pluginNames() const;
    BinaryMessenger &messenger() const { return *m_messenger; }

private:
    BinaryMessenger *m_messenger;
    QWidget *m_view;
    std::vector<std::unique_ptr<PluginRegistrar>> m_registrars;
};

} // namespace qv
