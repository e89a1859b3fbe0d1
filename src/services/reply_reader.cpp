/*
 * Collects the body of one reply in memory, driven by the reply's own signals, and settles on a
 * single outcome. attach() wires the reader up; from then on a declared length, the arriving
 * bytes, the deadline or the poll can each end it through stop(). The outcome in m_end leaves open
 * only once, and signals that come later find it set and change nothing. The owner calls finish()
 * after the reply has finished, which fixes the outcome before the data is used.
 */
#include "services/reply_reader.h"

#include "services/network_reply.h"

#include <QNetworkRequest>
#include <QTimer>

namespace qv {

namespace {

int statusOf(const QNetworkReply *reply)
{
    // A reply without an HTTP status has no such attribute, and the invalid QVariant reads as 0;
    // decodingFailed() counts on that.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

ReplyReader::ReplyReader(QNetworkReply *reply, Limits limits)
    : QObject(reply), m_reply(reply), m_limits(std::move(limits))
{ }

ReplyReader *ReplyReader::attach(QNetworkReply *reply, Limits limits)
{
    reply->setReadBufferSize(kReplyReadBufferBytes);
    auto *reader = new ReplyReader(reply, std::move(limits));

    // Refuses a too long answer from its header, before the body is read. take() still has to
    // count, because the length can be missing.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reader, [reader] {
        const QVariant length = reader->m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > reader->m_limits.maxBytes)
            reader->stop(End::tooLarge);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reader, [reader] { reader->take(); });
    QObject::connect(reply, &QNetworkReply::errorOccurred, reader, [reader](QNetworkReply::NetworkError error) {
        // The first error is the cause. An abort raises a cancel error of its own, which would
        // otherwise replace it.
        if (reader->m_error != QNetworkReply::NoError)
            return;
        reader->m_error = error;
        reader->m_errorText = reader->m_reply->errorString();
        // A body that fails to decode leaves a reply with a bounded read buffer unfinished for good;
        // the abort finishes it, keeping this first error. Error statuses finish by themselves.
        if (reader->decodingFailed() && !reader->m_reply->isFinished())
            abortLater(reader->m_reply);
    });

    if (reader->m_limits.deadline.count() > 0) {
        // Qt's own transfer time-out measures inactivity only; this is a deadline for the whole exchange.
        reader->m_deadline = new QTimer(reader);
        reader->m_deadline->setSingleShot(true);
        QObject::connect(reader->m_deadline, &QTimer::timeout, reader, [reader] { reader->stop(End::timedOut); });
        reader->m_deadline->start(reader->m_limits.deadline);
    }
    if (reader->m_limits.abandoned) {
        reader->m_poll = new QTimer(reader);
        QObject::connect(reader->m_poll, &QTimer::timeout, reader, [reader] {
            if (reader->m_limits.abandoned())
                reader->stop(End::abandoned);
        });
        reader->m_poll->start(kAbandonPollMs);
    }
    return reader;
}

void ReplyReader::take()
{
    if (m_end != End::open) {
        m_reply->readAll(); // dropped: keeps Qt's buffer empty until the abort lands
        return;
    }
    m_data += m_reply->readAll();
    if (m_data.size() > m_limits.maxBytes)
        stop(End::tooLarge);
}

void ReplyReader::stop(End why)
{
    if (m_end != End::open)
        return;
    m_end = why;
    // A stopped reader gives up its partial body, so data() is empty for every outcome set here.
    m_data = QByteArray();
    if (m_deadline)
        m_deadline->stop();
    if (m_poll)
        m_poll->stop();
    if (!m_reply->isFinished())
        abortLater(m_reply);
}

ReplyReader::End ReplyReader::finish()
{
    if (m_end == End::open) {
        // These last bytes can themselves pass the cap, hence the second check: with maxBytes 10,
        // 8 bytes held and 4 left, take() stops with tooLarge and that outcome stays.
        take();
        if (m_end == End::open)
            m_end = End::complete;
    }
    if (m_deadline)
        m_deadline->stop();
    if (m_poll)
        m_poll->stop();
    return m_end;
}

bool ReplyReader::decodingFailed() const
{
    // Relies on the numeric order of Qt's error codes: connection and proxy errors lie below
    // ContentAccessDenied. A connection dropped during a 200 answer is therefore no decoding
    // failure, and a 404 is ruled out by its status below.
    if (m_error == QNetworkReply::NoError || m_error < QNetworkReply::ContentAccessDenied)
        return false;
    const int status = statusOf(m_reply);
    return status > 0 && status < 400;
}

QString ReplyReader::decodingFailure() const
{
    QString text = m_errorText.trimmed();
    while (text.endsWith(u':') || text.endsWith(u'.'))
        text.chop(1);
    return text.isEmpty() ? QStringLiteral("the answer could not be decoded") : text;
}

} // namespace qv
