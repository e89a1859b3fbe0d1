#pragma once

#include "platform/channel/local_binary_messenger.h"
#include "platform/host/engine.h"
#include "platform/host/plugin_registry.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace qv {

// Host side: the view the App draws in, with the messenger, the plug-in registry and the
// engine that runs the App in it. Creating one starts the engine; the App's entry runs once the
// event loop turns, after the window has registered its plug-ins.
class ViewController : public QObject {
    Q_OBJECT

public:
    explicit ViewController(QObject *parent = nullptr);
    // The App's widgets go before the plug-ins and the messenger they use.
    ~ViewController() override;

    QWidget *view() const { return m_view; }
    BinaryMessenger &messenger() { return m_messenger; }
    PluginRegistry *registry() { return &m_registry; }
    Engine *engine() { return &m_engine; }

private:
    QPointer<QWidget> m_view;
    LocalBinaryMessenger m_messenger;
    PluginRegistry m_registry;
    Engine m_engine;
};

} // namespace qv
