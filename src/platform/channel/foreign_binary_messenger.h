#pragma once

#include "platform/channel/binary_messenger.h"
#include "platform/channel/messenger_api.h"

#include <QHash>

#include <memory>

namespace qv {

// App side of the App entry: the host's messenger reached through the C interface.
class ForeignBinaryMessenger : public BinaryMessenger {
public:
    // Keeps a copy of `api`; the host keeps the context behind it alive for the whole run.
    explicit ForeignBinaryMessenger(const QvMessengerApi &api);
    ForeignBinaryMessenger(const ForeignBinaryMessenger &) = delete;
    ForeignBinaryMessenger &operator=(const ForeignBinaryMessenger &) = delete;

    void send(const QString &channel, const QByteArray &message, BinaryReply reply) override;
    void setMessageHandler(const QString &channel, BinaryMessageHandler handler) override;

private:
    QvMessengerApi m_api;
    QHash<QString, std::shared_ptr<BinaryMessageHandler>> m_handlers;
};

} // namespace qv
