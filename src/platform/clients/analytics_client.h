#pragma once

#include "platform/channel/method_channel.h"
#include "platform/clients/analytics_options.h"

#include <QCborMap>
#include <QCoro/QCoroTask>

namespace qv {

// The analytics service: its core is initialised once with the app's options, then usage events
// are logged by name with optional parameters.
class AnalyticsClient {
public:
    explicit AnalyticsClient(BinaryMessenger &messenger);

    QCoro::Task<void> initialize(AnalyticsOptions options) const;
    // Completes when the service has taken the event (not when it was sent anywhere).
    QCoro::Task<void> logEvent(QString name, QCborMap parameters = {}) const;

private:
    MethodChannel m_core;
    MethodChannel m_analytics;
};

} // namespace qv
