#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace qv {

class ReplyReader;

// Whether `url` is an image of the image host: it starts with the host's base URL followed by "/".
bool isImageHostUrl(const QString &url, const QString &imageBaseUrl);

// Shows one image loaded from the image host, scaled to fit inside and centred: a progress
// indicator (with the loaded share when the size is known) while it loads, "Image could not be
// loaded" when the URL is not on the image host, the load fails, the answer is no image or it takes
// longer than the time allowed.
class RemoteImageView : public QWidget {
    Q_OBJECT
public:
    enum class State { empty, loading, shown, failed };

    static constexpr int kLoadTimeoutMs = 30000;
    static constexpr qint64 kMaxImageBytes = 20 * 1024 * 1024;
    static inline const QString kFailedText = QStringLiteral("Image could not be loaded");

    explicit RemoteImageView(QWidget *parent = nullptr);
    ~RemoteImageView() override;

    // Starts loading `url` (an empty URL shows nothing). A load under way is abandoned.
    void load(const QString &url, const QString &imageBaseUrl);
    State state() const { return m_state; }
    const QImage &image() const { return m_image; }
    QString url() const { return m_url; }
    // Shortens the time allowed (for tests of a host that never answers).
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

signals:
    // The load ended, shown or failed.
    void finished(bool shown);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fail();
    void replyDone();
    void abandon();

    State m_state = State::empty;
    QString m_url;
    QImage m_image;
    qint64 m_received = 0;
    qint64 m_total = -1;
    int m_timeoutMs = kLoadTimeoutMs;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    ReplyReader *m_reader = nullptr; // m_reply's, while there is one
    QTimer *m_deadline;
};

} // namespace qv
