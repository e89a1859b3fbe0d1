#include "services/http_transport.h"

#include "services/network_reply.h"

#include <QCoro/QCoroNetworkReply>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace qv {

namespace {

// Shared by the reply's handlers and the waiting coroutine, which may be gone before the reply's
// deferred deletion.
struct ReplyWatch {
    QByteArray data;
    bool timedOut = false;
    bool tooLarge = false;
};

} // namespace

NetworkTransport::NetworkTransport(std::chrono::milliseconds timeout)
    : m_manager(std::make_unique<QNetworkAccessManager>()), m_timeout(timeout)
{
    m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

NetworkTransport::~NetworkTransport() = default;

QCoro::Task<HttpResponse> NetworkTransport::send(HttpRequest request)
{
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    QNetworkReply *raw = request.body ? m_manager->sendCustomRequest(networkRequest, request.verb, *request.body)
                                      : m_manager->sendCustomRequest(networkRequest, request.verb);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(raw);

    auto watch = std::make_shared<ReplyWatch>();
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, watch] {
        if (watch->timedOut || watch->tooLarge) {
            raw->readAll();
            return;
        }
        watch->data += raw->readAll();
        if (watch->data.size() > kMaxServiceAnswerBytes) {
            watch->tooLarge = true;
            watch->data.clear();
            abortLater(raw);
        }
    });
    // Qt's own transfer time-out measures inactivity only; this is a deadline for the whole exchange.
    auto *deadline = new QTimer(raw);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, raw, [raw, watch] {
        if (raw->isFinished())
            return;
        watch->timedOut = true;
        abortLater(raw);
    });
    deadline->start(m_timeout);

    co_await raw;
    deadline->stop();

    const QString where = request.url.host();
    if (watch->timedOut)
        throw TransportError(
            QStringLiteral("%1 did not answer within %2 s").arg(where).arg(double(m_timeout.count()) / 1000.0));
    if (watch->tooLarge)
        throw TransportError(QStringLiteral("The answer of %1 is too large").arg(where));
    if (raw->error() == QNetworkReply::InsecureRedirectError || raw->error() == QNetworkReply::TooManyRedirectsError)
        throw TransportError(QStringLiteral("%1 redirected the request elsewhere; it was not followed").arg(where));
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt names a redirect it cannot follow for want of a Location an unknown protocol.
    const int statusCode = status.isValid() ? status.toInt() : 0;
    if (statusCode >= 300 && statusCode < 400 && raw->rawHeader("Location").isEmpty())
        throw TransportError(QStringLiteral("%1 answered with a redirect that has no target").arg(where));
    if (!status.isValid() || isTransportFailure(raw->error())) {
        // Qt's wording may quote the whole URL, whose path can hold a share code; the host says enough.
        QString why = raw->errorString();
        why.replace(request.url.toString(), where);
        why.replace(request.url.toString(QUrl::FullyEncoded), where);
        throw TransportError(QStringLiteral("No answer from %1: %2").arg(where, why));
    }

    HttpResponse response;
    response.statusCode = status.toInt();
    response.body = watch->data + raw->readAll();
    co_return response;
}

} // namespace qv
