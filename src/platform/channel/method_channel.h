#pragma once

#include "platform/channel/binary_messenger.h"
#include "platform/channel/method_call.h"
#include "platform/channel/method_reply.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace qv {

// Named method calls over a messenger, in the standard codec. The caller side awaits replies as
// tasks; the plug-in side answers each call with a task of its own.
class MethodChannel {
public:
    using Handler = std::function<QCoro::Task<MethodReply>(MethodCall call)>;

    MethodChannel(BinaryMessenger &messenger, QString name);

    const QString &name() const { return m_name; }

    // The reply as it came, never an exception (a malformed reply is an error reply).
    QCoro::Task<MethodReply> invoke(QString method, QCborValue arguments = {}) const;
    // The result of a successful reply; throws PlatformException for an error reply and for
    // "not implemented".
    QCoro::Task<QCborValue> call(QString method, QCborValue arguments = {}) const;

    // Answers every call on this channel. Malformed calls are answered with an error reply
    // before they reach the handler; an exception thrown by the handler becomes an error reply.
    // An empty handler removes it.
    void setMethodCallHandler(Handler handler);

private:
    BinaryMessenger *m_messenger;
    QString m_name;
};

} // namespace qv
