#pragma once

#include "platform/clients/analytics_options.h"
#include "tables/import/analytics_event_sink.h"

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace qv {

class AnalyticsClient;

// Usage events of the App ("OpenEditor", "StageAdded" {"type": "StageType.filter"}, ...), sent
// through the host's analytics plug-in. Events carry no table data.
class AnalyticsLogger final : public AnalyticsEventSink {
public:
    AnalyticsLogger(std::shared_ptr<AnalyticsClient> client, AnalyticsOptions options);

    // Initialises the analytics service with the options and waits for it; its failure goes to the
    // caller (start-up ends). Events logged before it completed are dropped.
    QCoro::Task<void> initAnalytics();
    bool isInitialised() const { return m_service != nullptr; }

    // Hands the event to the service and returns at once: nobody waits for it, and a failing
    // service costs the event only (printed, never thrown).
    void logAnalyticsEvent(const QString &name, const QJsonObject &parameters = {}) override;

private:
    std::shared_ptr<AnalyticsClient> m_client;
    AnalyticsOptions m_options;
    std::shared_ptr<AnalyticsClient> m_service; // m_client once initialised
};

} // namespace qv
