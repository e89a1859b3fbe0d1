#include "services/http_transport.h"

#include "services/network_reply.h"
#include "services/reply_reader.h"

#include <QCoro/QCoroNetworkReply>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace qv {

namespace {

// Sends a request that may change something at most once: on a connection of its own (a manager of
// its own, over HTTP/1.1), so that it never goes out on a kept-alive connection the server may be
// closing at that moment, with a body Qt cannot send a second time.
QNetworkReply *sendOnce(QNetworkAccessManager &manager, QNetworkRequest request, const QByteArray &verb,
                        const std::optional<QByteArray> &body)
{
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return sendWithoutResend(manager, std::move(request), verb, body.value_or(QByteArray()));
}

} // namespace

NetworkTransport::NetworkTransport(std::chrono::milliseconds timeout)
    : m_manager(std::make_unique<QNetworkAccessManager>()), m_timeout(timeout)
{
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

NetworkTransport::~NetworkTransport() = default;

QCoro::Task<HttpResponse> NetworkTransport::send(HttpRequest request)
{
    if (request.abandoned && request.abandoned())
        throw RequestAbandoned();
    const QString where = request.url.host();
    // The deadline covers the whole exchange, redirects included.
    const QDeadlineTimer deadline(m_timeout);
    QUrl url = request.url;
    QByteArray verb = request.verb;
    std::optional<QByteArray> body = request.body;
    QList<std::pair<QByteArray, QByteArray>> headers = request.headers;

    // Redirects are followed here, one finished reply at a time and only within the origin: the network
    // layer's own following may send a request a second time, and a POST sent twice is stored twice.
    for (int redirects = 0;; ++redirects) {
        QNetworkRequest networkRequest(url);
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        for (const auto &[name, value] : headers)
            networkRequest.setRawHeader(name, value);

        // Declared before the reply, so the reply goes first. A child of the transport's manager, so
        // that a request still under way ends with the transport as every other one does.
        std::unique_ptr<QNetworkAccessManager, DeleteLater> oneShot;
        QNetworkReply *raw = nullptr;
        if (mayChange(verb)) {
            oneShot.reset(new QNetworkAccessManager(m_manager.get()));
            oneShot->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
            raw = sendOnce(*oneShot, networkRequest, verb, body);
        } else {
            raw = body ? m_manager->sendCustomRequest(networkRequest, verb, *body)
                       : m_manager->sendCustomRequest(networkRequest, verb);
        }
        std::unique_ptr<QNetworkReply, DeleteLater> reply(raw);
        ReplyReader *reader = ReplyReader::attach(raw, {kMaxServiceAnswerBytes, timeLeft(deadline), request.abandoned});

        co_await raw;

        switch (reader->finish()) {
        case ReplyReader::End::open:
        case ReplyReader::End::complete: break;
        case ReplyReader::End::abandoned: throw RequestAbandoned();
        case ReplyReader::End::timedOut:
            throw TransportError(
                QStringLiteral("%1 did not answer within %2 s").arg(where).arg(double(m_timeout.count()) / 1000.0));
        case ReplyReader::End::tooLarge:
            throw TransportError(QStringLiteral("The answer of %1 is too large").arg(where));
        }
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int statusCode = status.isValid() ? status.toInt() : 0;
        // A body sent once cannot be sent again: Qt says so when the connection closed before the
        // answer, and also when it readies a request moved by a 307 or 308 to be sent again itself;
        // that answer is whole all the same, and its hop is followed below.
        const bool sendRefused = raw->error() == QNetworkReply::ContentReSendError;
        const bool moved = sendRefused && isFollowedRedirect(statusCode);
        if (!moved && reader->decodingFailed())
            throw TransportError(QStringLiteral("The answer of %1 could not be decoded whole: %2")
                                     .arg(where, reader->decodingFailure()));
        if (sendRefused && !moved)
            throw TransportError(QStringLiteral("No answer from %1: the connection closed before the answer, and the "
                                                "request was not sent again")
                                     .arg(where));
        if (!moved && (!status.isValid() || isTransportFailure(raw->error(), statusCode))) {
            // Qt's wording may quote the whole URL, whose path can hold a share code; the host says enough.
            QString why = raw->errorString();
            why.replace(url.toString(), where);
            why.replace(url.toString(QUrl::FullyEncoded), where);
            why.replace(request.url.toString(), where);
            why.replace(request.url.toString(QUrl::FullyEncoded), where);
            throw TransportError(QStringLiteral("No answer from %1: %2").arg(where, why));
        }

        if (isFollowedRedirect(statusCode)) {
            const QUrl location = raw->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            if (location.isEmpty())
                throw TransportError(QStringLiteral("%1 answered with a redirect that has no target").arg(where));
            const QUrl next = url.resolved(location);
            if (redirects == kMaxServiceRedirects || !sameOrigin(url, next))
                throw TransportError(
                    QStringLiteral("%1 redirected the request elsewhere; it was not followed").arg(where));
            if (redirectBecomesGet(verb, statusCode)) {
                verb = QByteArrayLiteral("GET");
                body.reset();
                headers.removeIf(
                    [](const auto &header) { return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
            }
            url = next;
            continue;
        }

        HttpResponse response;
        response.statusCode = statusCode;
        response.body = reader->takeData();
        co_return response;
    }
}

} // namespace qv
