#pragma once

#include "platform/channel/method_channel.h"

#include <QCoro/QCoroTask>

namespace qv {

// Whether the internet can be reached, as far as the platform knows.
class ConnectivityClient {
public:
    explicit ConnectivityClient(BinaryMessenger &messenger);

    // True unless the platform knows that the internet cannot be reached.
    QCoro::Task<bool> isInternetReachable() const;

private:
    MethodChannel m_channel;
};

} // namespace qv
