#pragma once

#include <QJsonObject>
#include <QString>

namespace qv {

// Where the import code reports usage events. The session's analytics logger implements it; the
// callers never wait for an event to be sent, and logging never fails.
class AnalyticsEventSink {
public:
    virtual ~AnalyticsEventSink() = default;
    virtual void logAnalyticsEvent(const QString &name, const QJsonObject &parameters = {}) = 0;
};

} // namespace qv
