/*
 * Paints the sheet's surface and lets a press in the handle strip drag it downward. Press records
 * the start, move shifts the widget by the change since the last move, and release either closes
 * the route or puts the sheet back. m_dragOffset is how far the sheet now stands below its
 * starting place.
 */
#include "ui/common/navigation/bottom_sheet.h"

#include "ui/common/navigation/navigator.h"
#include "ui/common/theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qv {

namespace {
constexpr int kRadius = 24;
constexpr int kHandleAreaHeight = 36;
} // namespace

BottomSheet::BottomSheet(bool dragHandle, QWidget *parent) : QWidget(parent), m_handle(dragHandle)
{
    m_body = new QVBoxLayout(this);
    // The taller top margin keeps the body clear of the drag strip.
    m_body->setContentsMargins(20, dragHandle ? kHandleAreaHeight : 20, 20, 20);
    m_body->setSpacing(0);
}

QRect BottomSheet::handleArea() const
{
    return {0, 0, width(), kHandleAreaHeight};
}

void BottomSheet::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = currentScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r(rect());
    // Rounded top corners only: the sheet stands on the window's bottom edge.
    path.addRoundedRect(r.adjusted(0, 0, 0, kRadius), kRadius, kRadius);
    p.setClipRect(rect());
    p.fillPath(path, c.surfaceContainerLow);
    if (m_handle) {
        QColor handle = c.onSurfaceVariant;
        handle.setAlphaF(0.4f);
        p.setPen(Qt::NoPen);
        p.setBrush(handle);
        p.drawRoundedRect(QRectF(width() / 2.0 - 16, 16, 32, 4), 2, 2);
    }
}

void BottomSheet::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (m_handle && handleArea().contains(event->position().toPoint())) {
        m_dragging = true;
        // Global coordinates, since local ones would shift as the sheet moves under the pointer.
        m_dragStartY = int(event->globalPosition().y());
        m_dragOffset = 0;
    }
}

void BottomSheet::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    // Never negative, so the sheet can't rise above its start. From 500, a pointer at 540 moves it
    // down 40; back at 530 it moves up 10.
    const int offset = std::max(0, int(event->globalPosition().y()) - m_dragStartY);
    move(x(), y() + offset - m_dragOffset);
    m_dragOffset = offset;
}

void BottomSheet::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_dragging)
        return;
    m_dragging = false;
    // Dragged down by more than a third of its height: the sheet goes; otherwise it springs back.
    if (m_dragOffset > height() / 3) {
        if (Route *route = Navigator::routeOf(this))
            route->close();
        return;
    }
    move(x(), y() - m_dragOffset);
    m_dragOffset = 0;
}

} // namespace qv
