/*
 * Reads typed values from a call's argument map and words the error reply for a bad one. Nothing
 * is converted: a missing key, another type or arguments that are no map give nullopt, so
 * boolean() rejects 1 and "true".
 */
#pragma once

#include "platform/channel/method_call.h"
#include "platform/channel/method_reply.h"

#include <QCborMap>

#include <optional>

namespace qv::plugin_arguments {

inline std::optional<QString> text(const MethodCall &call, const QString &key)
{
    const QCborValue value = call.arguments.toMap().value(key);
    if (!call.arguments.isMap() || !value.isString())
        return std::nullopt;
    return value.toString();
}

inline std::optional<bool> boolean(const MethodCall &call, const QString &key)
{
    const QCborValue value = call.arguments.toMap().value(key);
    if (!call.arguments.isMap() || !value.isBool())
        return std::nullopt;
    return value.toBool();
}

// For method "setString" and what "a key" the message is "setString needs a key".
inline MethodReply invalid(const MethodCall &call, const QString &what)
{
    return MethodReply::error(reply_codes::InvalidArguments, QStringLiteral("%1 needs %2").arg(call.method, what));
}

} // namespace qv::plugin_arguments
