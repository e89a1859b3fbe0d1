#include "runtime/ui/image_view.h"

#include "services/reply_reader.h"
#include "ui/common/theme/app_theme.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace qv {

bool isImageHostUrl(const QString &url, const QString &imageBaseUrl)
{
    if (imageBaseUrl.isEmpty())
        return false;
    const QString base = imageBaseUrl.endsWith(QLatin1Char('/')) ? imageBaseUrl : imageBaseUrl + QLatin1Char('/');
    return url.startsWith(base) && url.size() > base.size();
}

RemoteImageView::RemoteImageView(QWidget *parent) : QWidget(parent), m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        if (m_state == State::loading)
            fail();
    });
    setMinimumSize(40, 40);
}

RemoteImageView::~RemoteImageView()
{
    abandon();
}

void RemoteImageView::abandon()
{
    m_deadline->stop();
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        m_reader = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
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
    if (!isImageHostUrl(url, imageBaseUrl)) {
        fail();
        return;
    }
    m_state = State::loading;
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(url)};
    // An image that moved to another host is not followed there.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    m_reply = m_network->get(request);
    m_reader = ReplyReader::attach(m_reply, {kMaxImageBytes, {}, {}});
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        m_received = received;
        m_total = total;
        update();
    });
    connect(m_reply, &QNetworkReply::finished, this, &RemoteImageView::replyDone);
    m_deadline->start(m_timeoutMs);
    update();
}

void RemoteImageView::replyDone()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    m_reply = nullptr;
    m_deadline->stop();
    reply->deleteLater();
    const bool whole = m_reader->finish() == ReplyReader::End::complete;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!whole || reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        fail();
        return;
    }
    QImage image;
    if (!image.loadFromData(m_reader->data())) {
        fail();
        return;
    }
    m_image = image;
    m_state = State::shown;
    update();
    emit finished(true);
}

void RemoteImageView::fail()
{
    abandon();
    m_image = QImage();
    m_state = State::failed;
    update();
    emit finished(false);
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
        const int side = std::min(36, std::min(width(), height()) - 4);
        const QRectF ring((width() - side) / 2.0, (height() - side) / 2.0, side, side);
        p.setPen(QPen(scheme.surfaceContainerHighest, 4));
        p.drawEllipse(ring);
        p.setPen(QPen(scheme.primary, 4, Qt::SolidLine, Qt::RoundCap));
        const double share = m_total > 0 ? std::clamp(double(m_received) / double(m_total), 0.0, 1.0) : 0.25;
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
