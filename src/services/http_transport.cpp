#include "services/http_transport.h"

#include "services/network_reply.h"
#include "services/reply_reader.h"

#include <QCoro/QCoroNetworkReply>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace qv {

NetworkTransport::NetworkTransport(std::chrono::milliseconds timeout)
    : m_manager(std::make_unique<QNetworkAccessManager>()), m_timeout(timeout)
{
    m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

NetworkTransport::~NetworkTransport() = default;

QCoro::Task<HttpResponse> NetworkTransport::send(HttpRequest request)
{
    if (request.abandoned && request.abandoned())
        throw RequestAbandoned();
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    QNetworkReply *raw = request.body ? m_manager->sendCustomRequest(networkRequest, request.verb, *request.body)
                                      : m_manager->sendCustomRequest(networkRequest, request.verb);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(raw);
    ReplyReader *reader = ReplyReader::attach(raw, {kMaxServiceAnswerBytes, m_timeout, request.abandoned});

    co_await raw;

    const QString where = request.url.host();
    switch (reader->finish()) {
    case ReplyReader::End::open:
    case ReplyReader::End::complete: break;
    case ReplyReader::End::abandoned: throw RequestAbandoned();
    case ReplyReader::End::timedOut:
        throw TransportError(
            QStringLiteral("%1 did not answer within %2 s").arg(where).arg(double(m_timeout.count()) / 1000.0));
    case ReplyReader::End::tooLarge: throw TransportError(QStringLiteral("The answer of %1 is too large").arg(where));
    }
    if (raw->error() == QNetworkReply::InsecureRedirectError || raw->error() == QNetworkReply::TooManyRedirectsError)
        throw TransportError(QStringLiteral("%1 redirected the request elsewhere; it was not followed").arg(where));
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt names a redirect it cannot follow for want of a Location an unknown protocol.
    const int statusCode = status.isValid() ? status.toInt() : 0;
    if (statusCode >= 300 && statusCode < 400 && raw->rawHeader("Location").isEmpty())
        throw TransportError(QStringLiteral("%1 answered with a redirect that has no target").arg(where));
    if (reader->decodingFailed())
        throw TransportError(
            QStringLiteral("The answer of %1 could not be decoded whole: %2").arg(where, reader->decodingFailure()));
    if (!status.isValid() || isTransportFailure(raw->error(), statusCode)) {
        // Qt's wording may quote the whole URL, whose path can hold a share code; the host says enough.
        QString why = raw->errorString();
        why.replace(request.url.toString(), where);
        why.replace(request.url.toString(QUrl::FullyEncoded), where);
        throw TransportError(QStringLiteral("No answer from %1: %2").arg(where, why));
    }

    HttpResponse response;
    response.statusCode = status.toInt();
    response.body = reader->takeData();
    co_return response;
}

} // namespace qv
