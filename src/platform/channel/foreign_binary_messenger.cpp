/*
 * Translates messenger calls into calls through the C function table. Incoming messages arrive at
 * handlerThunk, which finds the handler behind its context pointer; m_handlers keeps that handler
 * alive while the other side holds its address.
 */
#include "platform/channel/foreign_binary_messenger.h"

#include "platform/channel/foreign_reply.h"

namespace qv {
namespace {

void handlerThunk(void *handlerContext, const uint8_t *data, size_t size, QvReplyFn reply, void *replyContext)
{
    const auto &handler = *static_cast<BinaryMessageHandler *>(handlerContext);
    handler(copyForeignBytes(data, size), replyOnce(foreignReply(reply, replyContext)));
}

} // namespace

ForeignBinaryMessenger::ForeignBinaryMessenger(const QvMessengerApi &api) : m_api(api) { }

void ForeignBinaryMessenger::send(const QString &channel, const QByteArray &message, BinaryReply reply)
{
    // Without a reply no context is made: nothing would ever free it.
    void *pending = reply ? foreignReplyContext(std::move(reply)) : nullptr;
    m_api.send(m_api.context, channel.toUtf8().constData(), reinterpret_cast<const uint8_t *>(message.constData()),
               static_cast<size_t>(message.size()), pending ? &deliverForeignReply : nullptr, pending);
}

void ForeignBinaryMessenger::setMessageHandler(const QString &channel, BinaryMessageHandler handler)
{
    const QByteArray name = channel.toUtf8();
    if (!handler) {
        // Removed on the other side first; freeing the handler earlier would leave a dangling
        // context there.
        m_api.setHandler(m_api.context, name.constData(), nullptr, nullptr);
        m_handlers.remove(channel);
        return;
    }
    // On the heap, so the address given away stays the same when the hash moves its entries.
    auto stored = std::make_shared<BinaryMessageHandler>(std::move(handler));
    // The host takes the new context before the old one is freed.
    m_api.setHandler(m_api.context, name.constData(), &handlerThunk, stored.get());
    m_handlers.insert(channel, std::move(stored));
}

} // namespace qv
