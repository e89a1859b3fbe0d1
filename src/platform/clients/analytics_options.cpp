/*
 * Turns the options into the argument map of the set-up call. A field left empty still gets its
 * entry, so all six keys are present.
 */
#include "platform/clients/analytics_options.h"

namespace qv {

QCborMap AnalyticsOptions::toCbor() const
{
    return QCborMap{{QStringLiteral("apiKey"), apiKey},
                    {QStringLiteral("appId"), appId},
                    {QStringLiteral("messagingSenderId"), messagingSenderId},
                    {QStringLiteral("projectId"), projectId},
                    {QStringLiteral("storageBucket"), storageBucket},
                    {QStringLiteral("bundleId"), bundleId}};
}

} // namespace qv
