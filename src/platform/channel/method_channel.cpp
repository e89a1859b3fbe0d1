/*
 * Turns the messenger's callbacks into coroutines and back. invoke() sends an encoded call and
 * waits on a ReplySlot that the callback fills; call() builds on it and turns failures into
 * exceptions. On the answering side, setMethodCallHandler() decodes each message and starts
 * answer(), which awaits the handler and sends its encoded reply.
 */
#include "platform/channel/method_channel.h"

#include "platform/channel/detached_task.h"
#include "platform/channel/platform_exception.h"
#include "platform/channel/standard_method_codec.h"

#include <coroutine>
#include <memory>

namespace qv {
namespace {

// The bytes of one reply, handed from the messenger's callback to the awaiting coroutine.
struct ReplySlot {
    bool done = false;
    QByteArray bytes;
    // Null until the caller suspends, and again once it has been resumed.
    std::coroutine_handle<> waiter;
};

class ReplyAwaitable {
public:
    explicit ReplyAwaitable(std::shared_ptr<ReplySlot> slot) : m_slot(std::move(slot)) { }
    // True when the reply came during send(): the coroutine then goes on without suspending, as no
    // callback is left to wake it.
    bool await_ready() const noexcept { return m_slot->done; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_slot->waiter = waiter; }
    QByteArray await_resume() { return std::move(m_slot->bytes); }

private:
    std::shared_ptr<ReplySlot> m_slot;
};

// Takes everything by value: the frame keeps its own handler, as the channel's may be replaced
// while this call runs.
QCoro::Task<void> answer(MethodChannel::Handler handler, MethodCall call, BinaryReply reply)
{
    MethodReply result;
    try {
        result = co_await handler(std::move(call));
    } catch (const std::exception &e) {
        result = MethodReply::error(reply_codes::Internal, QString::fromUtf8(e.what()));
    } catch (...) {
        result = MethodReply::error(reply_codes::Internal, QStringLiteral("unknown failure"));
    }
    // Reached on success and after either catch, so a failed handler is answered too.
    reply(StandardMethodCodec::encodeReply(result));
}

} // namespace

MethodChannel::MethodChannel(BinaryMessenger &messenger, QString name)
    : m_messenger(&messenger), m_name(std::move(name))
{ }

QCoro::Task<MethodReply> MethodChannel::invoke(QString method, QCborValue arguments) const
{
    auto slot = std::make_shared<ReplySlot>();
    m_messenger->send(m_name, StandardMethodCodec::encodeCall(MethodCall{std::move(method), std::move(arguments)}),
                      [slot](const QByteArray &bytes) {
                          slot->bytes = bytes;
                          slot->done = true;
                          // Cleared before resuming, so that the handle is resumed at most once.
                          if (auto waiter = std::exchange(slot->waiter, {}))
                              waiter.resume();
                      });
    const QByteArray bytes = co_await ReplyAwaitable(slot);
    co_return StandardMethodCodec::decodeReply(bytes);
}

QCoro::Task<QCborValue> MethodChannel::call(QString method, QCborValue arguments) const
{
    // Copied before the first suspension: nothing of `this` is used after it.
    const QString channel = m_name;
    // Kept for the error text, since method is moved away in the next statement.
    const QString name = method;
    const MethodReply reply = co_await invoke(std::move(method), std::move(arguments));
    switch (reply.kind()) {
    case MethodReply::Kind::Success: co_return reply.result();
    case MethodReply::Kind::Error:
        throw PlatformException(reply.errorCode(), reply.errorMessage(), reply.errorDetails());
    case MethodReply::Kind::NotImplemented: break;
    }
    // A call of "open" on quorvellan/paths would give "no implementation of open on the channel
    // quorvellan/paths".
    throw PlatformException(reply_codes::NotImplemented,
                            QStringLiteral("no implementation of %1 on the channel %2").arg(name, channel));
}

void MethodChannel::setMethodCallHandler(Handler handler)
{
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        return;
    }
    // Captures the handler but not this, so the MethodChannel may go away while the handler stays
    // registered.
    m_messenger->setMessageHandler(
        m_name, [handler = std::move(handler)](const QByteArray &message, BinaryReply reply) {
            QString error;
            std::optional<MethodCall> call = StandardMethodCodec::decodeCall(message, &error);
            if (!call) {
                reply(StandardMethodCodec::encodeReply(MethodReply::error(reply_codes::MalformedCall, error)));
                return;
            }
            runDetached(answer(handler, std::move(*call), std::move(reply)));
        });
}

} // namespace qv
