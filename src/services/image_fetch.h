#pragma once

#include <QDeadlineTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

class QNetworkReply;
class QUrl;

namespace qv {

class ReplyReader;

// Bytes one image may take over the network; a larger answer is dropped when the cap is passed.
inline constexpr qint64 kMaxImageBytes = qint64(20) * 1024 * 1024;
// The whole load of one image, connection to last byte.
inline constexpr std::chrono::milliseconds kImageLoadTimeout{30000};
// Redirects an image load follows, each to an address that is itself an image of the image host.
inline constexpr int kMaxImageRedirects = 5;

// Whether `url` is the address of an image of the image host: the host's base URL, "/u", a name, and
// ".jpg" at the end. Every image of the program comes from such an address, so an address shows as an
// image everywhere or nowhere. An empty base URL matches nothing.
bool isImageHostUrl(const QString &url, const QString &imageBaseUrl);

// The configured image host's base URL, or "" when the configured host was refused (then no address
// is an image of it).
QString configuredImageBaseUrl();

// One image loaded from the image host. Nothing but an image-host address is asked for and nothing
// but one is followed by a redirect; the answer must be a 200 holding an image whole, within the size
// cap and the time allowed. Deleting the fetch (or its parent) abandons the load for good.
//
// Connect to its signals, then start().
class ImageFetch : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        loading,   // not started, or under way
        loaded,    // image() holds the image
        notOnHost, // the address (or a redirect's target) is no image of the image host
        failed,    // no connection, an error status, a damaged answer or no image in it
        tooLarge,  // the answer passed kMaxImageBytes
        timedOut,  // the time allowed passed
    };

    ImageFetch(QString url, QString imageBaseUrl, QObject *parent = nullptr);
    ~ImageFetch() override;

    // Shortens the time allowed (for tests of a host that never answers); before start() only.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    // Sends the request; an address off the image host finishes at once, before start() returns.
    void start();

    const QString &url() const { return m_url; }
    Outcome outcome() const { return m_outcome; }
    const QImage &image() const { return m_image; }

signals:
    // Bytes read so far and the expected total (-1 when the answer does not say).
    void progress(qint64 received, qint64 total);
    // Emitted once, when the outcome is known.
    void finished(bool loaded);

private:
    void send(const QUrl &url);
    void replyDone();
    void end(Outcome outcome);

    QString m_url;
    QString m_base;
    std::chrono::milliseconds m_timeout = kImageLoadTimeout;
    Outcome m_outcome = Outcome::loading;
    QDeadlineTimer m_deadline;
    int m_redirects = 0;
    QImage m_image;
    QPointer<QNetworkReply> m_reply;
    ReplyReader *m_reader = nullptr; // m_reply's child, while there is a reply
};

} // namespace qv
