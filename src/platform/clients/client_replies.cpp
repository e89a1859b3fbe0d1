/*
 * Reads reply values strictly: the type is tested before the conversion, because toString and
 * toBool would quietly turn a wrong type into an empty text or false.
 */
#include "platform/clients/client_replies.h"

namespace qv::client_replies {

QString text(const QCborValue &value, const QString &channel)
{
    if (!value.isString())
        malformed(channel, QStringLiteral("a text"));
    return value.toString();
}

bool boolean(const QCborValue &value, const QString &channel)
{
    if (!value.isBool())
        malformed(channel, QStringLiteral("a truth value"));
    return value.toBool();
}

} // namespace qv::client_replies
