#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace qv {

// Answers one message. A handler calls it exactly once, now or later, on the UI thread.
using BinaryReply = std::function<void(const QByteArray &reply)>;
// Receives the messages sent on one channel.
using BinaryMessageHandler = std::function<void(const QByteArray &message, BinaryReply reply)>;

// Carries encoded messages between the App library and the host's plug-ins, by channel name.
// Every message gets exactly one reply; a channel without a handler replies with no bytes, which
// the codec reads as "not implemented".
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;

    // `reply` may be empty when the sender does not want an answer.
    virtual void send(const QString &channel, const QByteArray &message, BinaryReply reply) = 0;
    // An empty handler removes the channel's handler.
    virtual void setMessageHandler(const QString &channel, BinaryMessageHandler handler) = 0;
};

// Wraps `reply` so that it runs at most once, and with no bytes ("not implemented") when the
// wrapper is dropped without being called: a lost reply must not leave its sender waiting forever.
BinaryReply replyOnce(BinaryReply reply);

} // namespace qv
