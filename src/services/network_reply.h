#pragma once

#include <QMetaObject>
#include <QNetworkReply>
#include <QObject>

namespace qv {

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

// Owns a reply until its deferred deletion.
struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};

} // namespace qv
