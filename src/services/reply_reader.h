#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <utility>

class QTimer;

namespace qv {

// Bytes Qt may hold for a reply before its network thread stops reading the socket. Without a bound
// that thread reads a fast sender's bytes as quickly as they come and queues them all for the reader,
// far faster than any cap can be checked, and goes on after the reply was aborted.
inline constexpr qint64 kReplyReadBufferBytes = 256 * 1024;
// How often a reply under way asks whether its request was given up (milliseconds).
inline constexpr int kAbandonPollMs = 50;

// Reads one reply into memory within its limits and closes it for good as soon as one of them is
// passed or the request is given up: later bytes are dropped and the reply is aborted. A child of the
// reply, so it lives exactly as long as the reply does.
class ReplyReader : public QObject {
public:
    enum class End {
        open,      // still under way
        complete,  // the reply finished by itself (any status, or a failure of its own)
        tooLarge,  // the answer passed `maxBytes` (after content decoding)
        timedOut,  // the deadline passed
        abandoned, // the caller gave the request up
    };

    struct Limits {
        qint64 maxBytes = 0;
        std::chrono::milliseconds deadline{0}; // the whole exchange; 0: none
        std::function<bool()> abandoned;       // polled while under way; true ends the reply
    };

    static ReplyReader *attach(QNetworkReply *reply, Limits limits);

    // Ends the reply for good; nothing that happens later changes `end()`.
    void stop(End why);
    // Once the reply has finished: takes its last bytes and fixes the outcome.
    End finish();

    End end() const { return m_end; }
    const QByteArray &data() const { return m_data; }
    QByteArray takeData() { return std::exchange(m_data, {}); }

    // Whether a reply that came with a success or redirect status still failed, which means its body
    // could not be decoded whole (a decompression limit, damaged compressed data).
    bool decodingFailed() const;
    // Qt's text for that failure, without its trailing punctuation.
    QString decodingFailure() const;

private:
    ReplyReader(QNetworkReply *reply, Limits limits);
    void take();

    QNetworkReply *m_reply;
    Limits m_limits;
    QByteArray m_data;
    End m_end = End::open;
    QNetworkReply::NetworkError m_error = QNetworkReply::NoError;
    QString m_errorText;
    QTimer *m_deadline = nullptr;
    QTimer *m_poll = nullptr;
};

} // namespace qv
