/*
 * Loads one image at a time through an ImageFetch and paints the state that load is in. load()
 * resets the stored data and starts the fetch, whose progress signals update the byte counts until
 * fetched() settles on shown or failed. paintEvent() reads only these members, so each change to
 * them is followed by update(). m_fetch is set only while a load runs.
 */
#include "runtime/ui/image_view.h"

#include "services/image_fetch.h"
#include "ui/common/theme/app_theme.h"

#include <QPainter>

#include <cmath>

namespace qv {

RemoteImageView::RemoteImageView(QWidget *parent) : QWidget(parent), m_timeout(kImageLoadTimeout)
{
    setMinimumSize(40, 40);
}

RemoteImageView::~RemoteImageView() = default;

// Disconnecting comes first, so a dropped load can no longer report progress or an end to this
// view.
void RemoteImageView::abandon()
{
    if (m_fetch) {
        m_fetch->disconnect(this);
        delete m_fetch;
        m_fetch = nullptr;
    }
}

void RemoteImageView::load(const QString &url, const QString &imageBaseUrl)
{
    abandon();
    m_url = url;
    m_image = QImage();
    m_received = 0;
    m_total = -1;
    if (url.isEmpty()) {
        m_state = State::empty;
        update();
        return;
    }
    m_state = State::loading;
    m_fetch = new ImageFetch(url, imageBaseUrl, this);
    m_fetch->setTimeout(m_timeout);
    connect(m_fetch, &ImageFetch::progress, this, [this](qint64 received, qint64 total) {
        m_received = received;
        m_total = total;
        update();
    });
    connect(m_fetch, &ImageFetch::finished, this, &RemoteImageView::fetched);
    m_fetch->start();
    update();
}

void RemoteImageView::fetched(bool loaded)
{
    ImageFetch *fetch = m_fetch;
    // Cleared before finished is emitted, so that a slot calling load() finds nothing to abandon
    // and cannot delete the fetch inside its own signal.
    m_fetch = nullptr;
    m_image = loaded ? fetch->image() : QImage();
    m_state = loaded ? State::shown : State::failed;
    // Not deleted here: the fetch is in the middle of its own signal.
    fetch->deleteLater();
    update();
    emit finished(loaded);
}

void RemoteImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const ColorScheme &scheme = currentScheme();
    switch (m_state) {
    case State::empty: break;
    case State::shown: {
        const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        p.drawImage(target, m_image);
        break;
    }
    case State::loading: {
        // The 4 pixel pen reaches 2 pixels past the ring on either side: at 40 by 40 a ring of 36
        // just fits.
        const int side = std::min(36, std::min(width(), height()) - 4);
        const QRectF ring((width() - side) / 2.0, (height() - side) / 2.0, side, side);
        p.setPen(QPen(scheme.surfaceContainerHighest, 4));
        p.drawEllipse(ring);
        p.setPen(QPen(scheme.primary, 4, Qt::SolidLine, Qt::RoundCap));
        const double share = m_total > 0 ? std::clamp(double(m_received) / double(m_total), 0.0, 1.0) : 0.25;
        // Angles count in sixteenths of a degree from three o'clock, so this starts at the top and
        // runs clockwise; a share of 0.25 gives -1440.
        p.drawArc(ring, 90 * 16, -int(std::lround(share * 360 * 16)));
        break;
    }
    case State::failed:
        p.setPen(scheme.onSurfaceVariant);
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, kFailedText);
        break;
    }
}

} // namespace qv
