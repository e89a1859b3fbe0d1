/*
 * Sends a request whose body can be read only once. The body is a sequential device that hands out
 * its bytes from a moving position and refuses to go back, and the reply takes ownership of it.
 */
#include "services/network_reply.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

// A request body that can be read once and never rewound: Qt rewinds a body before it sends a request
// again, and this one refuses.
class OneReadBody final : public QIODevice {
public:
    explicit OneReadBody(QByteArray bytes) : m_bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    // The base class adds what QIODevice has already read into its own buffer but not yet handed
    // out.
    qint64 bytesAvailable() const override { return m_bytes.size() - m_at + QIODevice::bytesAvailable(); }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_at >= m_bytes.size())
            return -1;
        const qint64 n = std::min(maxSize, qint64(m_bytes.size()) - m_at);
        std::memcpy(data, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_at = 0;
};

} // namespace

bool mayChange(const QByteArray &verb)
{
    // The comparison is case-sensitive, so "get" counts as a method that may change something.
    return verb != "GET" && verb != "HEAD" && verb != "OPTIONS";
}

QNetworkReply *sendWithoutResend(QNetworkAccessManager &manager, QNetworkRequest request, const QByteArray &verb,
                                 const QByteArray &body)
{
    // Without this Qt would buffer a sequential body and could rewind its own copy, never asking
    // reset(). Unbuffered, it needs the length given beforehand.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    auto *device = new OneReadBody(body);
    QNetworkReply *reply = manager.sendCustomRequest(request, verb, device);
    device->setParent(reply);
    return reply;
}

} // namespace qv
