/*
 * Runs a small HTTP server on its own thread and gives each connection one answer chosen by the
 * mode: a prepared gzip body in one piece, a slow drip of chunks, or chunks as fast as the client
 * takes them. The constructor prepares the body, notes the memory in use, starts the thread and
 * waits until the port is known. Counters shared with the test's thread are atomic, and the fast
 * feed samples memory as it goes.
 */
#include "support/services/misbehaving_server.h"

#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

#include <algorithm>
#include <unistd.h>

namespace qv::test {

namespace {

// Payload of one chunk, without its framing: with the length line "10000" and two line ends a
// chunk takes 65545 bytes.
constexpr qint64 kChunkBytes = 64 * 1024;
// Bytes kept waiting in a socket's write buffer: enough to keep the loopback full.
constexpr qint64 kQueuedBytes = 1024 * 1024;
// What the trickle sends every 10 ms: 400 KiB a second, so no answer cap is near for many seconds.
constexpr qint64 kTrickleBytes = 4 * 1024;

// `size` bytes made by `fill`, gzip-compressed a megabyte at a time.
template <typename Fill>
QByteArray gzipOf(qint64 size, int level, Fill fill)
{
    // Works in whole megabytes, so a size in between is rounded up. `fill` gets the same input
    // block each time and may leave it as it is, in which case its zeros are compressed.
    z_stream z{};
    // 15 is zlib's largest window, and adding 16 asks for a gzip header and trailer instead of
    // zlib's own.
    deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    QByteArray out;
    QByteArray in(1024 * 1024, '\0');
    QByteArray buffer(1024 * 1024, '\0');
    for (qint64 done = 0; done < size; done += in.size()) {
        fill(in);
        z.next_in = reinterpret_cast<Bytef *>(in.data());
        z.avail_in = uInt(in.size());
        const int flush = done + in.size() >= size ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer means deflate may hold more, so it is called again until it leaves
        // room; going on earlier would replace input not yet consumed.
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer.data());
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            out.append(buffer.constData(), buffer.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

} // namespace

// The second field of statm is the resident size in pages: 2500 pages of 4096 bytes make 10240000
// bytes. Gives 0 when the file cannot be opened.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

MisbehavingServer::MisbehavingServer(Mode mode) : m_mode(mode)
{
    if (mode == Mode::gzipBomb)
        m_gzip = gzipOf(qint64(64) * 1024 * 1024, Z_BEST_COMPRESSION, [](QByteArray &) {});
    if (mode == Mode::largeGzip) {
        // The fixed seed makes the same body on every run.
        QRandomGenerator random(7);
        m_gzip = gzipOf(qint64(20) * 1024 * 1024, Z_BEST_SPEED, [&random](QByteArray &in) {
            for (char &c : in)
                c = char('a' + random.bounded(4));
        });
    }
    // Taken after the body is built, so the body does not count as growth.
    m_baseline = residentBytes();
    m_peak = m_baseline;
    start();
    // Waits for run() to store the port, so url() is right as soon as the constructor returns.
    m_ready.acquire();
}

// The thread uses the members, so it must have ended before they are destroyed.
MisbehavingServer::~MisbehavingServer()
{
    quit();
    wait();
}

QString MisbehavingServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void MisbehavingServer::sample()
{
    const qint64 now = residentBytes();
    qint64 peak = m_peak.load();
    // A failed exchange reloads `peak`, so the loop ends once the stored value is at least `now`;
    // the peak never goes down.
    while (now > peak && !m_peak.compare_exchange_weak(peak, now)) { }
}

void MisbehavingServer::run()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    m_port = server.serverPort();
    m_ready.release();

    QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
        // One signal can stand for several waiting connections.
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            ++m_open;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                --m_open;
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray request = socket->readAll();
                if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
                    return;
                // Later bytes on this connection get no second answer and are not counted as a
                // request.
                socket->setProperty("answered", true);
                ++m_requests;
                if (m_mode != Mode::endlessChunks && m_mode != Mode::endlessTrickle) {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Encoding: gzip\r\n"
                                  "Content-Length: "
                                  + QByteArray::number(m_gzip.size()) + "\r\n\r\n");
                    socket->write(m_gzip);
                    // Counts body bytes when they are queued, not when the client reads them;
                    // headers are left out.
                    m_sent += m_gzip.size();
                    return;
                }
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n");
                if (m_mode == Mode::endlessTrickle) {
                    const QByteArray small = QByteArray::number(kTrickleBytes, 16) + "\r\n"
                                             + QByteArray(kTrickleBytes, 'a') + "\r\n";
                    // Owned by the socket, so the drip stops when the socket is deleted.
                    auto *timer = new QTimer(socket);
                    QObject::connect(timer, &QTimer::timeout, socket, [this, socket, small] {
                        socket->write(small);
                        m_sent += small.size();
                    });
                    timer->start(10);
                    socket->write(small);
                    m_sent += small.size();
                    return;
                }
                const QByteArray chunk =
                    QByteArray::number(kChunkBytes, 16) + "\r\n" + QByteArray(kChunkBytes, 'a') + "\r\n";
                // Tops up the write buffer and returns; bytesWritten calls it again as the buffer
                // drains. An empty buffer takes 16 chunks, as 15 make 983175 bytes, still below
                // the 1048576 wanted.
                const auto feed = [this, socket, chunk] {
                    sample();
                    while (socket->bytesToWrite() < kQueuedBytes && m_sent.load() < kMaxSentBytes) {
                        socket->write(chunk);
                        m_sent += chunk.size();
                    }
                    // The cap is shared by all connections and is reached with chunk 4096. No
                    // closing zero-length chunk is sent, so the client sees a body cut short.
                    if (m_sent.load() >= kMaxSentBytes)
                        socket->disconnectFromHost();
                };
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, feed);
                feed();
            });
        }
    });
    exec();
}

} // namespace qv::test
