#pragma once

#include "platform/channel/method_call.h"
#include "platform/channel/method_reply.h"

#include <QByteArray>

#include <optional>

namespace qv {

// The one message encoding of every channel, CBOR:
//   call:            [method (text), arguments]
//   success reply:   [0, result]
//   error reply:     [1, code (text), message (text or null), details]
//   not implemented: no bytes at all (what a channel without a handler answers)
// Texts travel as UTF-8, lone surrogates as U+FFFD. Each side decodes its own copy of the bytes.
// Decoding never throws: bytes that do not form exactly one well-formed item of these shapes, or
// whose maps hold a key twice, give an empty call or an error reply.
class StandardMethodCodec {
public:
    static QByteArray encodeCall(const MethodCall &call);
    // An empty optional for malformed bytes; `error`, when given, receives the reason.
    static std::optional<MethodCall> decodeCall(const QByteArray &bytes, QString *error = nullptr);

    static QByteArray encodeReply(const MethodReply &reply);
    // Malformed bytes give an error reply with the code reply_codes::MalformedReply.
    static MethodReply decodeReply(const QByteArray &bytes);
};

} // namespace qv
