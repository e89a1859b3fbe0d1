/*
 * Queues each message on the event loop with its reply wrapped by replyOnce, then looks up the
 * channel's handler and runs it. The lookup happens at delivery, so a handler set or removed after
 * send() still counts.
 */
#include "platform/channel/local_binary_messenger.h"

namespace qv {

LocalBinaryMessenger::LocalBinaryMessenger(QObject *parent) : QObject(parent) { }

void LocalBinaryMessenger::send(const QString &channel, const QByteArray &message, BinaryReply reply)
{
    // With this as the context object, Qt drops the queued call if the messenger is destroyed
    // first; the dropped reply then answers with empty bytes.
    QMetaObject::invokeMethod(
        this,
        [this, channel, message, reply = replyOnce(std::move(reply))]() mutable {
            deliver(channel, message, std::move(reply));
        },
        Qt::QueuedConnection);
}

void LocalBinaryMessenger::setMessageHandler(const QString &channel, BinaryMessageHandler handler)
{
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

bool LocalBinaryMessenger::hasHandler(const QString &channel) const
{
    return m_handlers.contains(channel);
}

void LocalBinaryMessenger::deliver(const QString &channel, const QByteArray &message, BinaryReply reply)
{
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.constEnd()) {
        reply(QByteArray());
        return;
    }
    // A copy: the handler may replace itself while it runs.
    const BinaryMessageHandler handler = it.value();
    handler(message, std::move(reply));
}

} // namespace qv
