#pragma once

#include "platform/channel/binary_messenger.h"
#include "platform/channel/messenger_api.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace qv {

// What both sides of the C interface do with the bytes and replies that cross it.

// Bytes handed across, copied: they are valid only for the duration of the call.
QByteArray copyForeignBytes(const uint8_t *data, size_t size);

// A reply to hand across as (deliverForeignReply, context): the context is allocated on this side
// and freed by deliverForeignReply, which the other side calls once.
void *foreignReplyContext(BinaryReply reply);
void deliverForeignReply(void *replyContext, const uint8_t *data, size_t size);

// A reply that answers across the interface: `reply(replyContext, ...)` with the bytes.
BinaryReply foreignReply(QvReplyFn reply, void *replyContext);

} // namespace qv
