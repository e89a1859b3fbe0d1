#include "runtime/sources/webhook_transport.h"

#include "runtime/run_context.h"
#include "services/network_reply.h"
#include "services/reply_reader.h"

#include <QCoro/QCoroNetworkReply>

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

namespace {

bool hasLineBreakOrNul(const QString &text)
{
    for (QChar c : text)
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return true;
    return false;
}

WebhookResponse failed(QString description)
{
    WebhookResponse r;
    r.failure = std::move(description);
    return r;
}

std::optional<QString> refuseUrl(const QString &text, QUrl *url)
{
    if (hasLineBreakOrNul(text))
        return QStringLiteral("Invalid URL: line breaks and NUL characters are not allowed");
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Invalid URL: the address is empty");
    *url = QUrl(trimmed);
    if (!url->isValid())
        return QStringLiteral("Invalid URL: %1").arg(trimmed);
    if (url->scheme() != u"http" && url->scheme() != u"https")
        return QStringLiteral("Invalid URL: only http and https addresses can be requested");
    if (url->host().isEmpty())
        return QStringLiteral("Invalid URL: %1").arg(trimmed);
    return std::nullopt;
}

QByteArray verbOf(WebhookMethod method)
{
    switch (method) {
    case WebhookMethod::get: return QByteArrayLiteral("GET");
    case WebhookMethod::post: return QByteArrayLiteral("POST");
    case WebhookMethod::put: return QByteArrayLiteral("PUT");
    case WebhookMethod::patch: return QByteArrayLiteral("PATCH");
    case WebhookMethod::delete_: return QByteArrayLiteral("DELETE");
    }
    return QByteArrayLiteral("GET");
}

// The charset parameter of a Content-Type value, "" when there is none.
QByteArray charsetOf(const QByteArray &contentType)
{
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.size() > 8 && p.left(8).toLower() == "charset=") {
            QByteArray name = p.mid(8).trimmed();
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
                name = name.mid(1, name.size() - 2);
            return name;
        }
    }
    return {};
}

QString decodeBody(const QByteArray &bytes, const QByteArray &contentType)
{
    const QByteArray charset = charsetOf(contentType);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    return utf8.decode(bytes);
}

QNetworkReply *sendHop(QNetworkAccessManager &client, const WebhookHop &hop)
{
    QNetworkRequest networkRequest(hop.url);
    // Redirects are followed here, hop by hop, so that the headers the user set never go to another origin.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : hop.headers)
        networkRequest.setRawHeader(name, value);
    if (hop.verb == "GET")
        return client.get(networkRequest);
    // A request that may change something goes out at most once, on the connections the client keeps
    // for the run like every other request. But to an address that carries credentials: Qt sends
    // those only when a 401 asks for them, by sending the refused request again.
    if (mayChange(hop.verb) && hop.url.userInfo().isEmpty())
        return sendWithoutResend(client, networkRequest, hop.verb, hop.body);
    if (hop.body.isEmpty())
        return client.sendCustomRequest(networkRequest, hop.verb);
    return client.sendCustomRequest(networkRequest, hop.verb, hop.body);
}

} // namespace

int effectiveWebhookTimeout(int configuredMs)
{
    return configuredMs < 1 ? kDefaultWebhookTimeoutMs : configuredMs;
}

std::optional<QString> followRedirect(WebhookHop &hop, int status, const QUrl &location)
{
    if (location.isEmpty())
        return QStringLiteral("Request failed: the server's redirect (%1) has no target").arg(status);
    const QUrl next = hop.url.resolved(location);
    if (!next.isValid() || (next.scheme() != u"http" && next.scheme() != u"https") || next.host().isEmpty())
        return QStringLiteral("Request failed: the server redirected to an address that is not http or https");
    if (hop.url.scheme() == u"https" && next.scheme() == u"http")
        return QStringLiteral("Request failed: the server redirected from https to http; it was not followed");
    const bool keepsBody = !redirectBecomesGet(hop.verb, status);
    if (!keepsBody) {
        hop.verb = QByteArrayLiteral("GET");
        hop.body.clear();
    }
    if (!sameOrigin(hop.url, next)) {
        // Another origin gets none of the headers the user set, as browsers and curl do; the type of a
        // body that goes along describes the body, not the caller.
        QList<QPair<QByteArray, QByteArray>> kept;
        for (const auto &header : hop.headers)
            if (keepsBody && header.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
                kept.append(header);
        hop.headers = std::move(kept);
    } else if (!keepsBody) {
        hop.headers.removeIf(
            [](const auto &header) { return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
    }
    hop.url = next;
    return std::nullopt;
}

QCoro::Task<WebhookResponse> sendWebhookRequest(QNetworkAccessManager &client, WebhookRequest request,
                                                const RunContext *context)
{
    QUrl url;
    if (std::optional<QString> refusal = refuseUrl(request.url, &url))
        co_return failed(*refusal);

    WebhookHop hop;
    hop.url = url;
    hop.verb = verbOf(request.method);
    if (request.method != WebhookMethod::get)
        hop.body = request.body.toUtf8(); // a GET sends no body
    for (const auto &[name, value] : request.headers) {
        if (hasLineBreakOrNul(name) || hasLineBreakOrNul(value))
            co_return failed(QStringLiteral("Invalid header \"%1\": line breaks and NUL characters are not allowed")
                                 .arg(QString(name).remove(u'\r').remove(u'\n').remove(u'\0')));
        hop.headers.append({name.toUtf8(), value.toUtf8()});
    }

    if (context)
        context->throwIfCancelled();

    // The deadline covers the whole exchange, redirects included.
    const int timeoutMs = effectiveWebhookTimeout(request.timeoutMs);
    const QDeadlineTimer deadline(timeoutMs);
    std::function<bool()> abandoned;
    if (context)
        abandoned = [token = context->cancelToken()] { return token.isCancelled(); };

    for (int redirects = 0;; ++redirects) {
        std::unique_ptr<QNetworkReply, DeleteLater> reply(sendHop(client, hop));
        QNetworkReply *raw = reply.get();
        ReplyReader *reader = ReplyReader::attach(raw, {kMaxWebhookAnswerBytes, timeLeft(deadline), abandoned});

        co_await raw;

        switch (reader->finish()) {
        case ReplyReader::End::open:
        case ReplyReader::End::complete: break;
        case ReplyReader::End::abandoned: throw RunCancelled();
        case ReplyReader::End::timedOut:
            co_return failed(QStringLiteral("Request timed out after %1 ms").arg(timeoutMs));
        case ReplyReader::End::tooLarge: co_return failed(QStringLiteral("Answer is larger than 10 MiB"));
        }

        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A body sent once cannot be sent again: Qt says so when the connection closed before the
        // answer, and also when it readies a request moved by a 307 or 308 to be sent again itself;
        // that answer is whole all the same, and its hop is followed below.
        const bool sendRefused = raw->error() == QNetworkReply::ContentReSendError;
        const bool moved = sendRefused && status.isValid() && isFollowedRedirect(status.toInt());
        if (!moved && reader->decodingFailed())
            co_return failed(QStringLiteral("Request failed: the answer could not be decoded whole (%1)")
                                 .arg(reader->decodingFailure()));
        if (sendRefused && !moved)
            co_return failed(QStringLiteral(
                "Request failed: the connection closed before the answer, and the request was not sent again"));
        if (!moved && (!status.isValid() || isTransportFailure(raw->error(), status.toInt())))
            co_return failed(QStringLiteral("Request failed: %1").arg(raw->errorString()));

        if (isFollowedRedirect(status.toInt())) {
            if (redirects == kMaxWebhookRedirects)
                co_return failed(QStringLiteral("Request failed: more than %1 redirects").arg(kMaxWebhookRedirects));
            const QUrl location = raw->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            if (std::optional<QString> refusal = followRedirect(hop, status.toInt(), location))
                co_return failed(*refusal);
            continue;
        }

        WebhookResponse response;
        response.ok = true;
        response.statusCode = status.toInt();
        response.body = decodeBody(reader->data(), raw->rawHeader("Content-Type"));
        co_return response;
    }
}

} // namespace qv
