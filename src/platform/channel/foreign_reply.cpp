/*
 * Converts replies between std::function and the function-plus-context pair of the C interface,
 * copying the bytes on arrival.
 */
#include "platform/channel/foreign_reply.h"

#include <utility>

namespace qv {

QByteArray copyForeignBytes(const uint8_t *data, size_t size)
{
    // A null pointer or a zero length gives an empty array, which as a reply means "not
    // implemented".
    if (!data || size == 0)
        return {};
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

void *foreignReplyContext(BinaryReply reply)
{
    return new BinaryReply(std::move(reply));
}

void deliverForeignReply(void *replyContext, const uint8_t *data, size_t size)
{
    auto *reply = static_cast<BinaryReply *>(replyContext);
    (*reply)(copyForeignBytes(data, size));
    // Ends the context's life: a second delivery would read freed memory.
    delete reply;
}

BinaryReply foreignReply(QvReplyFn reply, void *replyContext)
{
    return [reply, replyContext](const QByteArray &bytes) {
        reply(replyContext, reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<size_t>(bytes.size()));
    };
}

} // namespace qv
