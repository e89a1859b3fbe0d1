/*
 * Paints a fixed-size round-cornered button with a plus glyph and leaves clicks and keys to
 * QAbstractButton. Entering and leaving set a hover flag and repaint; the paint code reads it
 * together with the pressed and focus states to pick an overlay.
 */
#include "ui/common/kit/floating_add_button.h"

#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

namespace qv {

FloatingAddButton::FloatingAddButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Add"));
    // The shadow is a graphics effect and not part of paintEvent, so it can reach past the 56 px
    // square; the widget owns the effect.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 80));
    setGraphicsEffect(shadow);
}

QSize FloatingAddButton::sizeHint() const
{
    return {56, 56};
}

void FloatingAddButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FloatingAddButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FloatingAddButton::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = currentScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.primaryContainer);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
    // Keyboard focus shares the hover tint, as no focus outline is drawn; a press is stronger, at
    // 12% against 8%.
    if (m_hover || isDown() || hasFocus()) {
        QColor layer = c.onPrimaryContainer;
        layer.setAlphaF(isDown() ? 0.12f : 0.08f);
        p.setBrush(layer);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }
    p.setPen(c.onPrimaryContainer);
    p.setFont(iconFont(24));
    p.drawText(rect(), Qt::AlignCenter, icons::glyph(icons::kAdd));
}

} // namespace qv
