#pragma once

#include "core/model/webhook_config.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class QNetworkAccessManager;

namespace qv {

class RunContext;

// Answers above this many bytes (after content decoding) are refused rather than held in memory.
constexpr qint64 kMaxWebhookAnswerBytes = 10 * 1024 * 1024;
// Redirects followed for one request.
constexpr int kMaxWebhookRedirects = 50;
// Used when a source asks for less than 1 ms.
constexpr int kDefaultWebhookTimeoutMs = 5000;

// One request to a user endpoint, fully built: nothing in it is a template any more.
struct WebhookRequest {
    WebhookMethod method = WebhookMethod::get;
    QString url;
    QList<QPair<QString, QString>> headers; // sent in this order
    QString body;                           // sent as UTF-8; "" sends no body at all
    int timeoutMs = kDefaultWebhookTimeoutMs;
};

// What came back. `ok` false means no answer could be had and `failure` says why, in words for a
// cell; any HTTP status counts as an answer.
struct WebhookResponse {
    bool ok = false;
    int statusCode = 0;
    QString body; // decoded by the charset of the answer's Content-Type, UTF-8 when it names none
    QString failure;
};

// One request of an exchange as it goes out; each redirect followed changes it.
struct WebhookHop {
    QUrl url;
    QByteArray verb;
    QByteArray body; // empty: none
    QList<QPair<QByteArray, QByteArray>> headers;
};

// Turns `hop` into the request that a redirect answer with `status` and the target `location` (empty
// when the answer named none) asks for, or says why it is not followed: no target, a target that is
// not http or https, or one from https to http. A 303 goes on as a GET without a body, and so does a
// POST moved by a 301 or 302; every other request is repeated as it was, body and all. A target of another origin (scheme, host, port) gets none of the
// request's headers but the Content-Type of a body that goes along.
std::optional<QString> followRedirect(WebhookHop &hop, int status, const QUrl &location);

// The time-out actually applied for a configured one (milliseconds).
int effectiveWebhookTimeout(int configuredMs);

// Sends `request` on `client` and waits for the whole answer, at most `timeoutMs` in total (connection,
// upload and download together). Only http and https URLs are sent; CR, LF and NUL in the URL or a
// header refuse the request before anything leaves the machine. Redirects are followed up to the
// limit, never from https to http, and one to another origin (scheme, host, port) goes on without the
// headers of the request. With a context, a cancelled run sends nothing and an answer still under way
// is abandoned: both throw RunCancelled.
QCoro::Task<WebhookResponse> sendWebhookRequest(QNetworkAccessManager &client, WebhookRequest request,
                                                const RunContext *context = nullptr);

} // namespace qv
