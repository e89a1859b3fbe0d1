#pragma once

#include <QCborMap>
#include <QString>

namespace qv {

// What the analytics service needs to know about the app it counts events for; build constants.
struct AnalyticsOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString storageBucket;
    QString bundleId;

    QCborMap toCbor() const;

    bool operator==(const AnalyticsOptions &other) const = default;
};

} // namespace qv
