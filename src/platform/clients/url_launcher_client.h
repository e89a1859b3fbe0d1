#pragma once

#include "platform/channel/method_channel.h"

#include <QCoro/QCoroTask>
#include <QUrl>

namespace qv {

// Opens web pages in the user's external browser.
class UrlLauncherClient {
public:
    explicit UrlLauncherClient(BinaryMessenger &messenger);

    // True when the browser took the address. Only http and https addresses are opened; others
    // fail with PlatformException (code "invalid-url").
    QCoro::Task<bool> launch(QUrl url) const;

private:
    MethodChannel m_channel;
};

} // namespace qv
