#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

namespace qv {

class ImageFetch;

inline constexpr int kResultImageLoads = 4; // images loading at the same time

// Loads the generated images of a result table from the image host (ImageFetch's rules): at most
// four at a time, each once, kept at the cell's size. A failed image shows the broken-image mark. The
// loads still under way end with the loader.
class ResultImageLoader : public QObject {
    Q_OBJECT
public:
    enum class State { loading, done, failed };
    struct Entry {
        State state = State::loading;
        QImage image; // scaled to the cell, done only
        qint64 received = 0;
        qint64 total = -1; // -1: not known
    };

    explicit ResultImageLoader(QString imageBaseUrl, QObject *parent = nullptr);
    ~ResultImageLoader() override;

    // Where the images come from; a cell is an image when isImageHostUrl() holds for it with this.
    const QString &imageBaseUrl() const { return m_imageBase; }
    void setImageBaseUrl(const QString &url) { m_imageBase = url; }
    // The image at `url`, asked for on first use.
    const Entry &request(const QString &url);
    const Entry *entry(const QString &url) const;
    int running() const { return int(m_running.size()); }
    int queued() const { return int(m_queue.size()); }
    // Ends every load under way for good and drops the queued ones.
    void stopAll();

signals:
    void changed(const QString &url);

private:
    void startNext();
    void finish(ImageFetch *fetch, bool loaded);

    QString m_imageBase;
    QHash<QString, Entry> m_entries;
    QStringList m_queue;
    QHash<ImageFetch *, QString> m_running; // the loads under way and their URLs
};

} // namespace qv
