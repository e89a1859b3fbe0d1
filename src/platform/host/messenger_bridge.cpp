/*
 * Puts a C function table in front of a messenger: each static thunk casts the context pointer
 * back to the bridge, converts the raw arguments and forwards the call.
 */
#include "platform/host/messenger_bridge.h"

#include "platform/channel/foreign_reply.h"

namespace qv {

// The table carries `this` as its context, so the bridge must keep its address while the table is
// in use.
MessengerBridge::MessengerBridge(BinaryMessenger &messenger)
    : m_messenger(messenger), m_api{QV_MESSENGER_API_VERSION, this, &MessengerBridge::sendThunk,
                                    &MessengerBridge::setHandlerThunk}
{ }

void MessengerBridge::sendThunk(void *context, const char *channel, const uint8_t *data, size_t size, QvReplyFn reply,
                                void *replyContext)
{
    auto *self = static_cast<MessengerBridge *>(context);
    self->m_messenger.send(QString::fromUtf8(channel), copyForeignBytes(data, size),
                           reply ? foreignReply(reply, replyContext) : BinaryReply());
}

void MessengerBridge::setHandlerThunk(void *context, const char *channel, QvMessageHandlerFn handler,
                                      void *handlerContext)
{
    auto *self = static_cast<MessengerBridge *>(context);
    const QString name = QString::fromUtf8(channel);
    // A null handler goes on as an empty one; wrapped in the lambda below, it would be called
    // through a null pointer.
    if (!handler) {
        self->m_messenger.setMessageHandler(name, {});
        return;
    }
    // Only the two raw pointers are captured, so `handlerContext` must stay valid while the
    // handler can be called.
    self->m_messenger.setMessageHandler(name, [handler, handlerContext](const QByteArray &message, BinaryReply reply) {
        handler(handlerContext, reinterpret_cast<const uint8_t *>(message.constData()),
                static_cast<size_t>(message.size()), &deliverForeignReply, foreignReplyContext(std::move(reply)));
    });
}

} // namespace qv
