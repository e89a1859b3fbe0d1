#pragma once

#include "platform/channel/binary_messenger.h"

#include <QHash>
#include <QObject>

namespace qv {

// The messenger inside one process: the host's plug-ins register their handlers here, and the
// App's messages reach them through the bridge of the App entry. Delivery is always queued on
// the event loop, so a sender never sees its reply before `send` returns.
class LocalBinaryMessenger : public QObject, public BinaryMessenger {
    Q_OBJECT

public:
    explicit LocalBinaryMessenger(QObject *parent = nullptr);

    void send(const QString &channel, const QByteArray &message, BinaryReply reply) override;
    void setMessageHandler(const QString &channel, BinaryMessageHandler handler) override;
    bool hasHandler(const QString &channel) const;

private:
    void deliver(const QString &channel, const QByteArray &message, BinaryReply reply);

    QHash<QString, BinaryMessageHandler> m_handlers;
};

} // namespace qv
