#include "host/analytics_plugin.h"

#include "platform/channel/channel_names.h"

#include <QCborValue>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace qv {

void AnalyticsPlugin::registerWith(PluginRegistrar *registrar)
{
    if (registrar)
        registrar->addPlugin(
            std::make_unique<AnalyticsPlugin>(registrar->messenger(), QUrl(QStringLiteral(QV_ANALYTICS_URL))));
}

AnalyticsPlugin::AnalyticsPlugin(BinaryMessenger &messenger, QUrl endpoint, int capacity)
    : m_channel(messenger, channels::analytics()), m_endpoint(std::move(endpoint)), m_capacity(std::max(1, capacity))
{
    m_channel.setMethodCallHandler([this](MethodCall call) { return handle(std::move(call)); });
    const QString scheme = m_endpoint.scheme();
    if (!m_endpoint.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        m_endpoint.clear();
    if (!m_endpoint.isEmpty()) {
        m_network = new QNetworkAccessManager(this);
        m_network->setTransferTimeout(30000);
        m_timer.setInterval(FlushIntervalMs);
        connect(&m_timer, &QTimer::timeout, this, &AnalyticsPlugin::flush);
        m_timer.start();
    }
}

AnalyticsPlugin::~AnalyticsPlugin()
{
    m_channel.setMethodCallHandler({});
}

QCoro::Task<MethodReply> AnalyticsPlugin::handle(MethodCall call)
{
    if (call.method != QLatin1String("logEvent"))
        co_return MethodReply::notImplemented();
    const QCborMap arguments = call.arguments.toMap();
    const QCborValue name = arguments.value(QStringLiteral("name"));
    const QCborValue parameters = arguments.value(QStringLiteral("parameters"));
    if (!call.arguments.isMap() || !name.isString() || name.toString().isEmpty()
        || !(parameters.isMap() || parameters.isUndefined() || parameters.isNull()))
        co_return MethodReply::error(reply_codes::InvalidArguments,
                                     QStringLiteral("logEvent needs a name and a map of parameters"));
    if (static_cast<int>(m_queue.size()) >= m_capacity)
        m_queue.pop_front();
    m_queue.push_back(
        Event{m_nextSequence++, name.toString(), parameters.toMap(), QDateTime::currentMSecsSinceEpoch()});
    if (static_cast<int>(m_queue.size()) >= BatchSize)
        flush();
    co_return MethodReply::success();
}

void AnalyticsPlugin::flush()
{
    if (!m_network || m_sending || m_queue.empty())
        return;
    QJsonArray events;
    quint64 lastSequence = 0;
    for (std::size_t i = 0; i < m_queue.size() && i < std::size_t(BatchSize); ++i) {
        const Event &event = m_queue[i];
        events.append(QJsonObject{{QStringLiteral("name"), event.name},
                                  {QStringLiteral("parameters"), event.parameters.toJsonObject()},
                                  {QStringLiteral("timeMs"), double(event.timeMs)}});
        lastSequence = event.sequence;
    }
    QNetworkRequest request(m_endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // A body of known length goes out as it is, without a round of buffering first.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("events"), events}}).toJson(QJsonDocument::Compact);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    m_sending = true;
    QNetworkReply *reply = m_network->post(request, body);
    // Only the status counts: once it is in, the reply is closed and its body never read, so that an
    // answer that goes on and on costs nothing. Until then Qt's buffer is bounded as for every reply.
    // Qt's network thread drops a bound set before it has taken the request up, which it does once
    // the event loop is back: the bound is set then, before anything of the answer can be read.
    reply->setReadBufferSize(ReadBufferBytes);
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(ReadBufferBytes); }, Qt::QueuedConnection);
    auto answer = std::make_shared<Answer>();
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, answer] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A redirect is followed by Qt; its final answer comes next.
        if (status <= 0 || (status >= 300 && status < 400) || answer->closed || reply->isFinished())
            return;
        answer->status = status;
        answer->closed = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, lastSequence, answer] { batchFinished(reply, lastSequence, *answer); });
}

void AnalyticsPlugin::batchFinished(QNetworkReply *reply, quint64 lastSequence, const Answer &answer)
{
    reply->deleteLater();
    m_sending = false;
    const bool whole = answer.closed || reply->error() == QNetworkReply::NoError;
    const int status =
        answer.closed ? answer.status : reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!whole || status < 200 || status >= 300)
        return; // kept for the next attempt; usage events are not worth more than that
    // Events dropped from a full queue while the batch was away are simply no longer here.
    while (!m_queue.empty() && m_queue.front().sequence <= lastSequence)
        m_queue.pop_front();
    if (static_cast<int>(m_queue.size()) >= BatchSize)
        flush();
}

} // namespace qv
