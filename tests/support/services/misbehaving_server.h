#pragma once

// A loopback HTTP server that answers every request in one misbehaving way, from a thread of its own so
// that it sends as fast as the loopback takes bytes whatever the test's thread is doing. It watches the
// process's resident memory while it sends, so a test can see how much a client held at its peak.

#include <QByteArray>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <atomic>

namespace qv::test {

class MisbehavingServer : public QThread {
public:
    enum class Mode {
        endlessChunks, // 200, chunked text that never ends
        endlessTrickle, // 200, chunked text that never ends, a few KiB every 10 ms: no cap is reached soon
        gzipBomb,      // 200, gzip of 64 MiB of zeros: far past any sane decompression ratio
        largeGzip,     // 200, gzip of 20 MiB of four letters at random: about 6 MiB sent, an ordinary ratio
    };

    // An endless answer stops here, so that a client which never stops reading still ends the test.
    static constexpr qint64 kMaxSentBytes = qint64(256) * 1024 * 1024;

    explicit MisbehavingServer(Mode mode);
    ~MisbehavingServer() override;

    QString url(const QString &path = QStringLiteral("/")) const;

    qint64 bytesSent() const { return m_sent.load(); }
    int openConnections() const { return m_open.load(); }
    int requests() const { return m_requests.load(); }
    // The most the process's resident memory grew above its size when the server started.
    qint64 peakGrowthBytes() const { return m_peak.load() - m_baseline; }

protected:
    void run() override;

private:
    void sample();

    Mode m_mode;
    QByteArray m_gzip; // the whole answer body of the gzip modes
    quint16 m_port = 0;
    QSemaphore m_ready;
    qint64 m_baseline = 0;
    std::atomic<qint64> m_peak{0};
    std::atomic<qint64> m_sent{0};
    std::atomic<int> m_open{0};
    std::atomic<int> m_requests{0};
};

// The process's resident memory now.
qint64 residentBytes();

} // namespace qv::test
