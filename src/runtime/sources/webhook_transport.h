#pragma once

#include "core/model/webhook_config.h"

#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

class QNetworkAccessManager;

namespace qv {

class RunContext;

// Answers above this many bytes (after content decoding) are refused rather than held in memory.
constexpr qint64 kMaxWebhookAnswerBytes = 10 * 1024 * 1024;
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

// The time-out actually applied for a configured one (milliseconds).
int effectiveWebhookTimeout(int configuredMs);

// Sends `request` on `client` and waits for the whole answer, at most `timeoutMs` in total (connection,
// upload and download together). Only http and https URLs are sent; CR, LF and NUL in the URL or a
// header refuse the request before anything leaves the machine. With a context, a cancelled run
// sends nothing and an answer still under way is abandoned: both throw RunCancelled.
QCoro::Task<WebhookResponse> sendWebhookRequest(QNetworkAccessManager &client, WebhookRequest request,
                                                const RunContext *context = nullptr);

} // namespace qv
