#pragma once

#include "platform/channel/method_channel.h"

#include <QCoro/QCoroTask>

namespace qv {

// Keeps the screen awake while something long runs.
class WakelockClient {
public:
    explicit WakelockClient(BinaryMessenger &messenger);

    QCoro::Task<void> enable() const;
    QCoro::Task<void> disable() const;
    QCoro::Task<bool> isEnabled() const;

private:
    QCoro::Task<void> toggle(bool enable) const;

    MethodChannel m_channel;
};

} // namespace qv
