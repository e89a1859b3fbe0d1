/*
 * Passes usage events on to the analytics client without holding up the caller. m_service stays
 * null until initAnalytics() has completed, and until then events are dropped.
 */
#include "services/analytics_logger.h"

#include "platform/clients/analytics_client.h"
#include "services/service_ui.h"

#include <QCborMap>

#include <exception>

namespace qv {

namespace {

// Owns what it uses, since nobody keeps the logger's caller waiting for it.
QCoro::Task<void> sendEvent(std::shared_ptr<AnalyticsClient> service, QString name, QCborMap parameters)
{
    // The task is discarded by the logger, so an exception leaving this coroutine would reach
    // nobody; both handlers turn it into a printed line.
    try {
        co_await service->logEvent(name, parameters);
    } catch (const std::exception &e) {
        printServiceLine(QStringLiteral("The analytics event %1 was lost: %2").arg(name, QString::fromUtf8(e.what())));
    } catch (...) {
        printServiceLine(QStringLiteral("The analytics event %1 was lost").arg(name));
    }
}

} // namespace

AnalyticsLogger::AnalyticsLogger(std::shared_ptr<AnalyticsClient> client, AnalyticsOptions options)
    : m_client(std::move(client)), m_options(std::move(options))
{ }

QCoro::Task<void> AnalyticsLogger::initAnalytics()
{
    const std::shared_ptr<AnalyticsClient> client = m_client;
    co_await client->initialize(m_options);
    // Set only after the wait: if initialize() throws, the logger stays uninitialised and goes on
    // dropping events.
    m_service = client;
}

void AnalyticsLogger::logAnalyticsEvent(const QString &name, const QJsonObject &parameters)
{
    if (!m_service)
        return;
    sendEvent(m_service, name, QCborMap::fromJsonObject(parameters));
}

} // namespace qv
