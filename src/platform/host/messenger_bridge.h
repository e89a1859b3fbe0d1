#pragma once

#include "platform/channel/binary_messenger.h"
#include "platform/channel/messenger_api.h"

namespace qv {

// Host side of the App entry: offers a messenger to the App library as the C interface. Must
// outlive every use the App makes of the interface.
class MessengerBridge {
public:
    explicit MessengerBridge(BinaryMessenger &messenger);
    MessengerBridge(const MessengerBridge &) = delete;
    MessengerBridge &operator=(const MessengerBridge &) = delete;

    const QvMessengerApi *api() const { return &m_api; }

private:
    static void sendThunk(void *context, const char *channel, const uint8_t *data, size_t size, QvReplyFn reply,
                          void *replyContext);
    static void setHandlerThunk(void *context, const char *channel, QvMessageHandlerFn handler, void *handlerContext);

    BinaryMessenger &m_messenger;
    QvMessengerApi m_api;
};

} // namespace qv
