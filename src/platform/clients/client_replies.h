#pragma once

#include "platform/channel/method_reply.h"
#include "platform/channel/platform_exception.h"

#include <QCborValue>

namespace qv::client_replies {

// A plug-in answered in a shape its client cannot read.
[[noreturn]] inline void malformed(const QString &channel, const QString &what)
{
    throw PlatformException(reply_codes::MalformedReply, QStringLiteral("%1 answered without %2").arg(channel, what));
}

inline QString text(const QCborValue &value, const QString &channel)
{
    if (!value.isString())
        malformed(channel, QStringLiteral("a text"));
    return value.toString();
}

inline bool boolean(const QCborValue &value, const QString &channel)
{
    if (!value.isBool())
        malformed(channel, QStringLiteral("a truth value"));
    return value.toBool();
}

} // namespace qv::client_replies
