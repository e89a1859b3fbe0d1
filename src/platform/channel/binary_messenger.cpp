/*
 * Keeps a reply in an object shared by the returned function and its copies: the first call uses
 * the reply up, and the end of the last copy sends empty bytes if no call came.
 */
#include "platform/channel/binary_messenger.h"

#include <memory>

namespace qv {
namespace {

class PendingReply {
public:
    explicit PendingReply(BinaryReply reply) : m_reply(std::move(reply)) { }
    ~PendingReply()
    {
        if (m_reply)
            m_reply(QByteArray());
    }
    PendingReply(const PendingReply &) = delete;
    PendingReply &operator=(const PendingReply &) = delete;

    void answer(const QByteArray &bytes)
    {
        // Emptied before the call, so a nested or second answer, and the destructor, find nothing
        // left.
        if (BinaryReply reply = std::exchange(m_reply, {}))
            reply(bytes);
    }

private:
    BinaryReply m_reply;
};

} // namespace

BinaryReply replyOnce(BinaryReply reply)
{
    if (!reply)
        return [](const QByteArray &) {};
    auto pending = std::make_shared<PendingReply>(std::move(reply));
    return [pending](const QByteArray &bytes) { pending->answer(bytes); };
}

} // namespace qv
