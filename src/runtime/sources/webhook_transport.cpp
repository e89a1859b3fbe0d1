#include "runtime/sources/webhook_transport.h"

#include "runtime/run_context.h"
#include "services/network_reply.h"

#include <QCoro/QCoroNetworkReply>

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

namespace qv {

namespace {

// How often an answer under way looks at the run's cancel flag (milliseconds).
constexpr int kCancelPollMs = 50;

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

// Shared by the reply's handlers and the waiting coroutine; the handlers may outlive the coroutine
// frame until the reply's deferred deletion, so they hold this instead of frame references.
struct ReplyWatch {
    QByteArray data;
    bool timedOut = false;
    bool tooLarge = false;
    bool cancelled = false;
    bool finished = false;
    bool stopped() const { return finished || timedOut || tooLarge || cancelled; }
};

} // namespace

int effectiveWebhookTimeout(int configuredMs)
{
    return configuredMs < 1 ? kDefaultWebhookTimeoutMs : configuredMs;
}

QCoro::Task<WebhookResponse> sendWebhookRequest(QNetworkAccessManager &client, WebhookRequest request,
                                                const RunContext *context)
{
    QUrl url;
    if (std::optional<QString> refusal = refuseUrl(request.url, &url))
        co_return failed(*refusal);

    QNetworkRequest networkRequest(url);
    for (const auto &[name, value] : request.headers) {
        if (hasLineBreakOrNul(name) || hasLineBreakOrNul(value))
            co_return failed(QStringLiteral("Invalid header \"%1\": line breaks and NUL characters are not allowed")
                                 .arg(QString(name).remove(u'\r').remove(u'\n').remove(u'\0')));
        networkRequest.setRawHeader(name.toUtf8(), value.toUtf8());
    }

    if (context)
        context->throwIfCancelled();

    const QByteArray verb = verbOf(request.method);
    QNetworkReply *raw = nullptr;
    if (request.method == WebhookMethod::get)
        raw = client.get(networkRequest);
    else if (request.body.isEmpty())
        raw = client.sendCustomRequest(networkRequest, verb);
    else
        raw = client.sendCustomRequest(networkRequest, verb, request.body.toUtf8());
    std::unique_ptr<QNetworkReply, DeleteLater> reply(raw);

    auto watch = std::make_shared<ReplyWatch>();
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, watch] {
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (!watch->stopped() && length.isValid() && length.toLongLong() > kMaxWebhookAnswerBytes) {
            watch->tooLarge = true;
            abortLater(raw);
        }
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, watch] {
        if (watch->stopped()) {
            raw->readAll();
            return;
        }
        watch->data += raw->readAll();
        if (watch->data.size() > kMaxWebhookAnswerBytes) {
            watch->tooLarge = true;
            watch->data.clear();
            abortLater(raw);
        }
    });

    // The deadline covers the whole exchange; Qt's own transfer time-out only measures inactivity.
    const int timeoutMs = effectiveWebhookTimeout(request.timeoutMs);
    auto *deadline = new QTimer(raw);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, raw, [raw, watch] {
        if (watch->stopped())
            return;
        watch->timedOut = true;
        abortLater(raw);
    });
    deadline->start(timeoutMs);

    QTimer *poll = nullptr;
    if (context) {
        poll = new QTimer(raw);
        QObject::connect(poll, &QTimer::timeout, raw, [raw, watch, token = context->cancelToken()] {
            if (!watch->stopped() && token.isCancelled()) {
                watch->cancelled = true;
                abortLater(raw);
            }
        });
        poll->start(kCancelPollMs);
    }

    co_await raw;

    if (!watch->stopped()) {
        watch->data += raw->readAll();
        if (watch->data.size() > kMaxWebhookAnswerBytes)
            watch->tooLarge = true;
    }
    // Nothing that fires from now on may change the outcome.
    const ReplyWatch outcome = std::move(*watch);
    watch->finished = true;
    deadline->stop();
    if (poll)
        poll->stop();

    if (outcome.cancelled)
        throw RunCancelled();
    if (outcome.timedOut)
        co_return failed(QStringLiteral("Request timed out after %1 ms").arg(timeoutMs));
    if (outcome.tooLarge)
        co_return failed(QStringLiteral("Answer is larger than 10 MiB"));

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportFailure(raw->error()))
        co_return failed(QStringLiteral("Request failed: %1").arg(raw->errorString()));

    WebhookResponse response;
    response.ok = true;
    response.statusCode = status.toInt();
    response.body = decodeBody(outcome.data, raw->rawHeader("Content-Type"));
    co_return response;
}

} // namespace qv
