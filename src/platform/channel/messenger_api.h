#pragma once

// The C interface between the host executable and the App library. Both sides are built from
// the same sources but keep their own copies of every C++ type, so only these plain structs and
// function pointers cross. Bytes handed across are valid for the duration of the call only and are
// copied by the receiver; whatever one side allocates, that side frees.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QV_MESSENGER_API_VERSION 1u

// Delivers the reply to one message. Called exactly once per message that asked for a reply.
typedef void (*QvReplyFn)(void *replyContext, const uint8_t *data, size_t size);

// Receives one message sent to a channel; answers it by calling `reply(replyContext, ...)` once.
typedef void (*QvMessageHandlerFn)(void *handlerContext, const uint8_t *data, size_t size, QvReplyFn reply,
                                   void *replyContext);

typedef struct QvMessengerApi {
    uint32_t version; // QV_MESSENGER_API_VERSION
    void *context;    // the host's messenger; passed back as the first argument below
    // Sends `data` on `channel` (UTF-8, NUL-terminated). `reply` may be NULL.
    void (*send)(void *context, const char *channel, const uint8_t *data, size_t size, QvReplyFn reply,
                 void *replyContext);
    // Sets the handler of `channel`; a NULL handler removes it. `handlerContext` stays owned by
    // the caller and must live until the handler is replaced or removed.
    void (*setHandler)(void *context, const char *channel, QvMessageHandlerFn handler, void *handlerContext);
} QvMessengerApi;

// The App library's one exported function. `rootView` is the host's QWidget that the App fills;
// both sides use the same Qt shared libraries, so the pointer may cross. `startLocation` is the
// location the program was started with (UTF-8, NUL-terminated, copied by the App); NULL or empty
// is the root. Returns 0 when the App started, any other value when it refused the messenger.
typedef int (*QvAppEntryFn)(const QvMessengerApi *messenger, void *rootView, const char *startLocation);

#define QV_APP_ENTRY_SYMBOL "qv_app_main"

#ifdef __cplusplus
}
#endif
