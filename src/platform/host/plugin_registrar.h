#pragma once

#include "platform/channel/binary_messenger.h"
#include "platform/host/plugin.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

namespace qv {

// What one plug-in gets from the registry: the messenger its channels live on, the view it may
// refer to, and a place to leave the objects it creates.
class PluginRegistrar {
public:
    PluginRegistrar(QString name, BinaryMessenger &messenger, QWidget *view);
    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;

    const QString &name() const { return m_name; }
    BinaryMessenger &messenger() const { return *m_messenger; }
    QWidget *view() const { return m_view; }

    // Takes ownership of `plugin` until the registry ends.
    void addPlugin(std::unique_ptr<Plugin> plugin);
    std::size_t pluginCount() const { return m_plugins.size(); }

private:
    QString m_name;
    BinaryMessenger *m_messenger;
    QPointer<QWidget> m_view;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};

} // namespace qv
