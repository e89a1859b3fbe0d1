/*
 * Draws a rounded panel from its style and its selected and hover flags, which the setters and the
 * enter and leave events store before asking for a repaint. Content goes into the layout given by
 * body(), and a click is reported on mouse release.
 */
#include "ui/common/kit/card.h"

#include "ui/common/theme/app_theme.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qv {

namespace {
constexpr double kRadius = 12;
} // namespace

Card::Card(Style style, QWidget *parent) : QWidget(parent), m_style(style)
{
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(16, 14, 16, 14);
    m_body->setSpacing(6);
    setStyle(style);
}

void Card::setStyle(Style style)
{
    m_style = style;
    if (style == Style::Elevated) {
        // The widget owns its effect and deletes the previous one when another is set, so repeated
        // calls do not pile up shadows.
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(12);
        shadow->setOffset(0, 2);
        shadow->setColor(QColor(0, 0, 0, 50));
        setGraphicsEffect(shadow);
    } else {
        setGraphicsEffect(nullptr);
    }
    update();
}

void Card::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void Card::setClickable(bool clickable)
{
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Card::enterEvent(QEnterEvent *event)
{
    // A card that is not clickable never lights up.
    m_hover = m_clickable;
    update();
    QWidget::enterEvent(event);
}

void Card::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void Card::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the card before letting go cancels the click.
    if (m_clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void Card::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = currentScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards keeps the one-pixel outline, centred on this edge, wholly inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill;
    QPen pen(Qt::NoPen);
    switch (m_style) {
    case Style::Filled: fill = c.surfaceContainerHighest; break;
    case Style::Outlined:
        // See-through, so that it sits as well on a dialog card as on the window.
        fill = Qt::transparent;
        pen = QPen(c.outlineVariant, 1);
        break;
    case Style::Elevated: fill = c.surfaceContainerLow; break;
    }
    // Comes after the switch so that selection overrides the fill and outline of any style.
    if (m_selected) {
        fill = c.secondaryContainer;
        pen = QPen(Qt::NoPen);
    }
    p.setPen(pen);
    p.setBrush(fill);
    p.drawRoundedRect(r, kRadius, kRadius);
    // Painted last as a 6% layer, so the fill below, selected or not, still shows through.
    if (m_hover) {
        QColor layer = c.onSurface;
        layer.setAlphaF(0.06f);
        p.setPen(Qt::NoPen);
        p.setBrush(layer);
        p.drawRoundedRect(r, kRadius, kRadius);
    }
}

} // namespace qv
