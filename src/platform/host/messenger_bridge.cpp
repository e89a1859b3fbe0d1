#include "platform/host/messenger_bridge.h"

namespace qv {
namespace {

QByteArray copyBytes(const uint8_t *data, size_t size)
{
    if (!data || size == 0)
        return {};
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// Allocated and freed on this side: the App only passes the pointer back once.
void replyThunk(void *replyContext, const uint8_t *data, size_t size)
{
    auto *reply = static_cast<BinaryReply *>(replyContext);
    (*reply)(copyBytes(data, size));
    delete reply;
}

} // namespace

MessengerBridge::MessengerBridge(BinaryMessenger &messenger)
    : m_messenger(messenger), m_api{QV_MESSENGER_API_VERSION, this, &MessengerBridge::sendThunk,
                                    &MessengerBridge::setHandlerThunk}
{ }

void MessengerBridge::sendThunk(void *context, const char *channel, const uint8_t *data, size_t size, QvReplyFn reply,
                                void *replyContext)
{
    auto *self = static_cast<MessengerBridge *>(context);
    BinaryReply onReply;
    if (reply) {
        onReply = [reply, replyContext](const QByteArray &bytes) {
            reply(replyContext, reinterpret_cast<const uint8_t *>(bytes.constData()),
                  static_cast<size_t>(bytes.size()));
        };
    }
    self->m_messenger.send(QString::fromUtf8(channel), copyBytes(data, size), std::move(onReply));
}

void MessengerBridge::setHandlerThunk(void *context, const char *channel, QvMessageHandlerFn handler,
                                      void *handlerContext)
{
    auto *self = static_cast<MessengerBridge *>(context);
    const QString name = QString::fromUtf8(channel);
    if (!handler) {
        self->m_messenger.setMessageHandler(name, {});
        return;
    }
    self->m_messenger.setMessageHandler(name, [handler, handlerContext](const QByteArray &message, BinaryReply reply) {
        auto *pending = new BinaryReply(std::move(reply));
        handler(handlerContext, reinterpret_cast<const uint8_t *>(message.constData()),
                static_cast<size_t>(message.size()), &replyThunk, pending);
    });
}

} // namespace qv
