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

    QCborMap toCbor() const
    {
        return QCborMap{{QStringLiteral("apiKey"), apiKey},
                        {QStringLiteral("appId"), appId},
                        {QStringLiteral("messagingSenderId"), messagingSenderId},
                        {QStringLiteral("projectId"), projectId},
                        {QStringLiteral("storageBucket"), storageBucket},
                        {QStringLiteral("bundleId"), bundleId}};
    }

    bool operator==(const AnalyticsOptions &other) const = default;
};

} // namespace qv
