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

// The text of a reply; a reply that is not one is malformed.
QString text(const QCborValue &value, const QString &channel);
// The truth value of a reply; a reply that is not one is malformed.
bool boolean(const QCborValue &value, const QString &channel);

} // namespace qv::client_replies
