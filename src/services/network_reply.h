#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>

#include <algorithm>
#include <chrono>

class QNetworkAccessManager;
class QNetworkRequest;

namespace qv {

// Every method but the safe ones (GET, HEAD, OPTIONS) may change something on the server.
bool mayChange(const QByteArray &verb);

// Sends `request` with a body Qt cannot send a second time. Qt's HTTP/1 connection sends a request
// again by itself when its connection closes before any byte of the answer (a server or proxy that
// read the request and reset), whatever the method; with this body the reply ends with
// ContentReSendError instead, and the request has gone out once. A bodiless request gets an empty
// body for that, sent as "Content-Length: 0". The body lives as long as the reply.
QNetworkReply *sendWithoutResend(QNetworkAccessManager &manager, QNetworkRequest request, const QByteArray &verb,
                                 const QByteArray &body);

// Errors that mean no complete answer arrived, even when a status line was read. The others that
// come with an error status (content, server and most protocol errors) are just how Qt names 4xx and
// 5xx; the same errors after a success or redirect status (0: none) mean the body could not be
// decoded whole, as when a compressed answer passes Qt's decompression limits.
inline bool isTransportFailure(QNetworkReply::NetworkError error, int status)
{
    if (error == QNetworkReply::NoError)
        return false;
    if (error < 200) // connection, proxy and redirect errors
        return true;
    if (status < 400)
        return true;
    return error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

// Aborting from inside one of the reply's own signals would resume the waiting coroutine in the
// middle of that signal; the abort is queued instead.
inline void abortLater(QNetworkReply *reply)
{
    QMetaObject::invokeMethod(
        reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
}

// The redirect statuses followed, hop by hop, by the code that sends the request: Qt's own following
// may send a hop more than once.
inline bool isFollowedRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Whether a followed redirect sends its next request as a GET without a body: a 303 does so for
// anything but a HEAD, a 301 or 302 only for a POST, as browsers do. Every other request, and every one
// moved by a 307 or 308, is sent again as it was, so a moved DELETE never comes back as a GET's answer.
inline bool redirectBecomesGet(const QByteArray &verb, int status)
{
    return (status == 303 && verb != "HEAD") || ((status == 301 || status == 302) && verb == "POST");
}

// Same scheme, host and port (the scheme's default port when none is written).
inline bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host()
        && a.port(a.scheme() == u"https" ? 443 : 80) == b.port(b.scheme() == u"https" ? 443 : 80);
}

// What a hop may still take of a whole exchange's deadline: at least 1 ms, so that the hop's reader
// always has a deadline to end it.
inline std::chrono::milliseconds timeLeft(const QDeadlineTimer &deadline)
{
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()),
                    std::chrono::milliseconds(1));
}

// Owns a reply until its deferred deletion.
struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};

} // namespace qv
