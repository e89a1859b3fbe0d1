#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>

namespace qv {

class ImageFetch;

// Shows one image of the image host, scaled to fit inside and centred: a progress indicator (with
// the loaded share when the size is known) while it loads, "Image could not be loaded" when the
// address is no image of the image host or the load fails (ImageFetch's rules).
class RemoteImageView : public QWidget {
    Q_OBJECT
public:
    enum class State { empty, loading, shown, failed };

    static inline const QString kFailedText = QStringLiteral("Image could not be loaded");

    explicit RemoteImageView(QWidget *parent = nullptr);
    ~RemoteImageView() override;

    // Starts loading `url` (an empty URL shows nothing). A load under way is abandoned.
    void load(const QString &url, const QString &imageBaseUrl);
    State state() const { return m_state; }
    const QImage &image() const { return m_image; }
    QString url() const { return m_url; }
    // Shortens the time allowed for later loads (for tests of a host that never answers).
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

signals:
    // The load ended, shown or failed.
    void finished(bool shown);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void abandon();
    void fetched(bool loaded);

    State m_state = State::empty;
    QString m_url;
    QImage m_image;
    qint64 m_received = 0;
    qint64 m_total = -1;
    std::chrono::milliseconds m_timeout;
    ImageFetch *m_fetch = nullptr; // the load under way
};

} // namespace qv
