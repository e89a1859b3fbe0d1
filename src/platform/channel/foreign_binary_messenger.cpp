#include "platform/channel/foreign_binary_messenger.h"

namespace qv {
namespace {

QByteArray copyBytes(const uint8_t *data, size_t size)
{
    if (!data || size == 0)
        return {};
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// Allocated and freed on this side: the host only passes the pointer back once.
void replyThunk(void *replyContext, const uint8_t *data, size_t size)
{
    auto *reply = static_cast<BinaryReply *>(replyContext);
    (*reply)(copyBytes(data, size));
    delete reply;
}

void handlerThunk(void *handlerContext, const uint8_t *data, size_t size, QvReplyFn reply, void *replyContext)
{
    const auto &handler = *static_cast<BinaryMessageHandler *>(handlerContext);
    handler(copyBytes(data, size), replyOnce([reply, replyContext](const QByteArray &bytes) {
                reply(replyContext, reinterpret_cast<const uint8_t *>(bytes.constData()),
                      static_cast<size_t>(bytes.size()));
            }));
}

} // namespace

ForeignBinaryMessenger::ForeignBinaryMessenger(const QvMessengerApi &api) : m_api(api) { }

void ForeignBinaryMessenger::send(const QString &channel, const QByteArray &message, BinaryReply reply)
{
    auto *pending = reply ? new BinaryReply(std::move(reply)) : nullptr;
    m_api.send(m_api.context, channel.toUtf8().constData(), reinterpret_cast<const uint8_t *>(message.constData()),
               static_cast<size_t>(message.size()), pending ? &replyThunk : nullptr, pending);
}

void ForeignBinaryMessenger::setMessageHandler(const QString &channel, BinaryMessageHandler handler)
{
    const QByteArray name = channel.toUtf8();
    if (!handler) {
        m_api.setHandler(m_api.context, name.constData(), nullptr, nullptr);
        m_handlers.remove(channel);
        return;
    }
    auto stored = std::make_shared<BinaryMessageHandler>(std::move(handler));
    // The host takes the new context before the old one is freed.
    m_api.setHandler(m_api.context, name.constData(), &handlerThunk, stored.get());
    m_handlers.insert(channel, std::move(stored));
}

} // namespace qv
