// Bytes decoded as a method call and as a method reply by the channel codec, as they arrive from
// the other side of a channel. Whatever decodes is encoded again; that encoding must decode, and
// encoding once more must give the same bytes (nothing is lost or invented after the first trip).

#include "fuzz/fuzz_target.h"

#include "platform/channel/standard_method_codec.h"

QV_FUZZ_TARGET(cbor)
{
    using qv::StandardMethodCodec;
    const QByteArray bytes = qv::fuzz::bytesOf(data, size);

    QString error;
    if (const std::optional<qv::MethodCall> call = StandardMethodCodec::decodeCall(bytes, &error)) {
        const QByteArray once = StandardMethodCodec::encodeCall(*call);
        const std::optional<qv::MethodCall> again = StandardMethodCodec::decodeCall(once, &error);
        qv::fuzz::check(again.has_value(), "an encoded call does not decode");
        qv::fuzz::check(again && StandardMethodCodec::encodeCall(*again) == once, "a call changes on its second trip");
    } else {
        qv::fuzz::check(!error.isEmpty(), "a call was refused without a reason");
    }

    const qv::MethodReply reply = StandardMethodCodec::decodeReply(bytes);
    const QByteArray once = StandardMethodCodec::encodeReply(reply);
    const qv::MethodReply again = StandardMethodCodec::decodeReply(once);
    qv::fuzz::check(again.kind() == reply.kind(), "a reply changes its kind on a trip");
    qv::fuzz::check(StandardMethodCodec::encodeReply(again) == once, "a reply changes on its second trip");
    return 0;
}
