/*
 * Builds the three kinds of reply. The factories start from a default object, whose kind is
 * NotImplemented, and fill just the fields their kind uses, so the others stay empty.
 */
#include "platform/channel/method_reply.h"

namespace qv {

MethodReply MethodReply::success(QCborValue result)
{
    MethodReply r;
    r.m_kind = Kind::Success;
    r.m_result = std::move(result);
    return r;
}

MethodReply MethodReply::error(QString code, QString message, QCborValue details)
{
    MethodReply r;
    r.m_kind = Kind::Error;
    r.m_code = std::move(code);
    r.m_message = std::move(message);
    r.m_details = std::move(details);
    return r;
}

MethodReply MethodReply::notImplemented()
{
    return MethodReply();
}

} // namespace qv
