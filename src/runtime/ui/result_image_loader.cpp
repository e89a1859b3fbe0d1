/*
 * Takes image addresses to cell-sized images, with one entry per URL. request() adds a loading
 * entry and queues the URL, startNext() turns queued URLs into running fetches while a slot is
 * free, and finish() settles the entry, frees the slot and starts the next. Listeners get
 * changed() with the URL and read the entry again.
 */
#include "runtime/ui/result_image_loader.h"

#include "runtime/ui/result_cell_layout.h"
#include "services/image_fetch.h"

#include <utility>

namespace qv {

ResultImageLoader::ResultImageLoader(QString imageBaseUrl, QObject *parent)
    : QObject(parent), m_imageBase(std::move(imageBaseUrl))
{ }

ResultImageLoader::~ResultImageLoader()
{
    stopAll();
}

void ResultImageLoader::stopAll()
{
    m_queue.clear();
    // Emptied before the loop, so m_running never holds a fetch that is already deleted.
    const auto running = std::exchange(m_running, {});
    for (auto it = running.cbegin(); it != running.cend(); ++it) {
        delete it.key();              // abandons its load
        m_entries.remove(it.value()); // asked for again, it loads again
    }
}

const ResultImageLoader::Entry *ResultImageLoader::entry(const QString &url) const
{
    const auto it = m_entries.constFind(url);
    return it == m_entries.cend() ? nullptr : &*it;
}

const ResultImageLoader::Entry &ResultImageLoader::request(const QString &url)
{
    auto it = m_entries.find(url);
    if (it != m_entries.end())
        return *it;
    it = m_entries.insert(url, Entry{});
    m_queue << url;
    startNext();
    // Looked up anew: if a signal out of startNext() leads to another request, its insert can
    // rehash and invalidate `it`. The returned reference is just as short-lived.
    return *m_entries.find(url);
}

void ResultImageLoader::startNext()
{
    // With six URLs requested at once, four run and two wait until finish() calls this again.
    while (m_running.size() < kResultImageLoads && !m_queue.isEmpty()) {
        const QString url = m_queue.takeFirst();
        auto *fetch = new ImageFetch(url, m_imageBase, this);
        m_running.insert(fetch, url);
        connect(fetch, &ImageFetch::progress, this, [this, url](qint64 received, qint64 total) {
            // Found by URL each time, since stopAll() may have removed the entry.
            auto it = m_entries.find(url);
            if (it == m_entries.end())
                return;
            it->received = received;
            it->total = total;
            emit changed(url);
        });
        connect(fetch, &ImageFetch::finished, this, [this, fetch](bool loaded) { finish(fetch, loaded); });
        fetch->start();
    }
}

void ResultImageLoader::finish(ImageFetch *fetch, bool loaded)
{
    const auto found = m_running.constFind(fetch);
    if (found == m_running.cend())
        return;
    const QString url = found.value();
    // Erased before startNext() below, which counts m_running to find a free slot.
    m_running.erase(found);
    // Not deleted here: the fetch is in the middle of its own signal.
    fetch->deleteLater();
    auto it = m_entries.find(url);
    if (it != m_entries.end()) {
        it->state = State::failed;
        if (loaded) {
            // Kept at the cell's size: a table of many images keeps no full-size copies.
            const QSize box(kResultColumnWidth - 2 * kResultCellPadding, kResultImageBox);
            it->image = fetch->image().scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            it->state = State::done;
        }
    }
    emit changed(url);
    startNext();
}

} // namespace qv
