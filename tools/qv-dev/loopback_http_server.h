#pragma once

// A small HTTP server on 127.0.0.1 for the gallery and `show` scenes: it answers each request with
// the reply its handler gives, so the request and AI test panels can be shown with real answers.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTcpServer>

#include <functional>

namespace qv::dev {

struct LoopbackReply {
    int status = 200;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body;
};

class LoopbackHttpServer : public QTcpServer {
public:
    // (method, path, body) -> reply.
    using Handler = std::function<LoopbackReply(const QByteArray &method, const QString &path, const QByteArray &body)>;

    explicit LoopbackHttpServer(Handler handler, QObject *parent = nullptr);
    QString url() const; // "http://127.0.0.1:<port>"

private:
    void serve(QTcpSocket *socket);

    Handler m_handler;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

// A picture for the image host of the scenes: a sunset over hills, as PNG bytes.
QByteArray sampleImagePng(int width, int height);

} // namespace qv::dev
