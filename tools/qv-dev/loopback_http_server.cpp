/*
 * Accepts connections on its thread's event loop, gathers each socket's bytes until a whole
 * request is in, passes it to the handler and writes the reply. Bytes wait per socket in m_pending
 * because one request may arrive in several pieces. Each reply closes its connection. The sample
 * picture is drawn independently of the server.
 */
#include "loopback_http_server.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTcpSocket>

namespace qv::dev {

LoopbackHttpServer::LoopbackHttpServer(Handler handler, QObject *parent)
    : QTcpServer(parent), m_handler(std::move(handler))
{
    // Port 0 lets the system pick a free port, so url() is meaningful only after this call.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_pending.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

QString LoopbackHttpServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(serverPort());
}

void LoopbackHttpServer::serve(QTcpSocket *socket)
{
    QByteArray &data = m_pending[socket];
    data += socket->readAll();
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = data.left(headerEnd).split('\n');
    qsizetype length = 0;
    for (const QByteArray &line : lines)
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    // With the header end at 100 and a length of 20, 124 bytes are needed.
    if (data.size() < headerEnd + 4 + length)
        return;
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    const QByteArray body = data.mid(headerEnd + 4, length);
    // The body is already copied out, so the buffer can be emptied.
    data.clear();
    const LoopbackReply reply = m_handler(request.value(0), QString::fromUtf8(request.value(1)), body);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Reply\r\nContent-Type: " + reply.contentType
        + "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
    socket->write(out);
    // Qt closes the socket only after the pending bytes are written.
    socket->disconnectFromHost();
}

QByteArray sampleImagePng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(0x1E, 0x3C, 0x72));
    sky.setColorAt(0.6, QColor(0xF8, 0x9B, 0x5C));
    sky.setColorAt(1, QColor(0xFD, 0xD8, 0x8B));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xE6, 0x9A));
    p.drawEllipse(QPointF(width * 0.62, height * 0.55), width * 0.12, width * 0.12);
    QPainterPath hills;
    hills.moveTo(0, height * 0.7);
    hills.cubicTo(width * 0.3, height * 0.5, width * 0.5, height * 0.85, width, height * 0.62);
    hills.lineTo(width, height);
    hills.lineTo(0, height);
    p.setBrush(QColor(0x2E, 0x4A, 0x3A));
    p.drawPath(hills);
    // Painting must end before the image is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace qv::dev
