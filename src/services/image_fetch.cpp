/*
 * Downloads one image from the configured image host, decodes it and reports the end through
 * finished(). start() checks the address and sets the deadline, send() issues one hop, and
 * replyDone() either sends the next hop or settles the outcome through end(). m_reply and m_reader
 * belong to the hop under way and are cleared together before either happens.
 */
#include "services/image_fetch.h"

#include "services/hosts.h"
#include "services/network_reply.h"
#include "services/reply_reader.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <utility>

namespace qv {

namespace {

// One network manager for every image of the program, made on first use and gone with the
// application.
QNetworkAccessManager *imageNetwork()
{
    // The QPointer turns null when the application deletes the manager, so a later call makes a
    // new one and does not use a dangling pointer.
    static QPointer<QNetworkAccessManager> network;
    if (!network)
        network = new QNetworkAccessManager(QCoreApplication::instance());
    return network;
}

} // namespace

bool isImageHostUrl(const QString &url, const QString &imageBaseUrl)
{
    QString base = imageBaseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // Without this an empty base, which configuredImageBaseUrl() gives on a refused host, would
    // make "/u" the whole prefix.
    if (base.isEmpty())
        return false;
    const QString prefix = base + QStringLiteral("/u");
    const QString suffix = QStringLiteral(".jpg");
    // The size test demands at least one character between prefix and suffix: after the base,
    // "/u7.jpg" passes and "/u.jpg" does not. A query after ".jpg" fails too.
    return url.size() > prefix.size() + suffix.size() && url.startsWith(prefix) && url.endsWith(suffix);
}

QString configuredImageBaseUrl()
{
    try {
        return hosts().imageUrl;
    } catch (const HostError &) {
        // hosts() throws for any refused host, not just the image one; images then all end as
        // notOnHost.
        return {};
    }
}

ImageFetch::ImageFetch(QString url, QString imageBaseUrl, QObject *parent)
    : QObject(parent), m_url(std::move(url)), m_base(std::move(imageBaseUrl))
{ }

ImageFetch::~ImageFetch()
{
    if (QNetworkReply *reply = m_reply) {
        // Disconnecting first keeps signals raised by the stop from reaching an object being
        // destroyed. The reply belongs to the shared manager, so it must be deleted explicitly.
        reply->disconnect(this);
        m_reader->stop(ReplyReader::End::abandoned);
        reply->deleteLater();
    }
}

void ImageFetch::start()
{
    if (m_reply || m_outcome != Outcome::loading)
        return;
    if (!isImageHostUrl(m_url, m_base)) {
        // finished() is emitted inside start() here, so receivers must be connected beforehand.
        end(Outcome::notOnHost);
        return;
    }
    // Set once for the whole fetch: each redirect gets only the time left.
    m_deadline = QDeadlineTimer(m_timeout);
    send(QUrl(m_url));
}

void ImageFetch::send(const QUrl &url)
{
    QNetworkRequest request{url};
    // Redirects are followed here, one finished reply at a time, each only to another image of the
    // image host: the network layer's own following may send a hop more than once.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = imageNetwork()->get(request);
    m_reply = reply;
    m_reader = ReplyReader::attach(reply, {kMaxImageBytes, timeLeft(m_deadline), {}});
    // An unknown or zero total is passed on as -1, so receivers never divide by zero.
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this](qint64 received, qint64 total) { emit progress(received, total > 0 ? total : -1); });
    connect(reply, &QNetworkReply::finished, this, &ImageFetch::replyDone);
}

void ImageFetch::replyDone()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    // Cleared first because send() below may store the next reply. deleteLater() leaves this one
    // readable until control returns to the event loop.
    m_reply = nullptr;
    reply->deleteLater();
    const ReplyReader::End how = m_reader->finish();
    const QByteArray data = m_reader->takeData();
    m_reader = nullptr;
    if (how == ReplyReader::End::tooLarge) {
        end(Outcome::tooLarge);
        return;
    }
    if (how == ReplyReader::End::timedOut) {
        end(Outcome::timedOut);
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (how == ReplyReader::End::complete && reply->error() == QNetworkReply::NoError && isFollowedRedirect(status)) {
        const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        // With a limit of N, N redirects are followed and the next one fails.
        if (location.isEmpty() || m_redirects == kMaxImageRedirects) {
            end(Outcome::failed);
            return;
        }
        // A relative target is resolved against this hop's address, which after a redirect differs
        // from m_url.
        const QUrl target = reply->url().resolved(location);
        if (!isImageHostUrl(target.toString(), m_base)) {
            end(Outcome::notOnHost);
            return;
        }
        ++m_redirects;
        send(target);
        return;
    }
    // Only a whole 200 answer is the image: a 204 or a partial 206 holds none.
    if (how != ReplyReader::End::complete || reply->error() != QNetworkReply::NoError || status != 200) {
        end(Outcome::failed);
        return;
    }
    QImage image;
    if (!image.loadFromData(data)) {
        end(Outcome::failed);
        return;
    }
    // Stored before end(), so a receiver of finished() already finds the image.
    m_image = std::move(image);
    end(Outcome::loaded);
}

void ImageFetch::end(Outcome outcome)
{
    m_outcome = outcome;
    emit finished(outcome == Outcome::loaded);
}

} // namespace qv
