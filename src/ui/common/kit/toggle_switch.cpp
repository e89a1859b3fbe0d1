/*
 * Paints a switch whose handle position comes from m_slide while that runs and from isChecked()
 * otherwise. The two ways to change the state differ: a click goes through nextCheckState and
 * slides, while setChecked from code goes through checkStateSet and jumps. Hover, highlight and
 * focus share one halo.
 */
#include "ui/common/kit/toggle_switch.h"

#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QPainter>

namespace qv {

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
    m_slide.setDuration(120);
    m_slide.setStartValue(0.0);
    m_slide.setEndValue(0.0);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

QSize ToggleSwitch::sizeHint() const
{
    return {52, 32};
}

// Qt calls this for setChecked but not for the change inside a click, so it doesn't cut short the
// slide of nextCheckState. Equal start and end values leave currentValue at the resting place,
// where the next slide begins.
void ToggleSwitch::checkStateSet()
{
    m_slide.stop();
    m_slide.setStartValue(isChecked() ? 1.0 : 0.0);
    m_slide.setEndValue(isChecked() ? 1.0 : 0.0);
    m_slide.setCurrentTime(0);
    update();
}

void ToggleSwitch::nextCheckState()
{
    // Read before the state changes, so a click in mid-slide turns the handle round where it is:
    // at 0.4 on the way on, it goes from 0.4 back to 0.
    const double from = m_slide.currentValue().toDouble();
    QAbstractButton::nextCheckState();
    m_slide.stop();
    m_slide.setStartValue(from);
    m_slide.setEndValue(isChecked() ? 1.0 : 0.0);
    m_slide.start();
}

void ToggleSwitch::setHighlighted(bool on)
{
    if (m_highlighted == on)
        return;
    m_highlighted = on;
    update();
}

void ToggleSwitch::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToggleSwitch::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = currentScheme();
    const double t =
        m_slide.state() == QAbstractAnimation::Running ? m_slide.currentValue().toDouble() : (isChecked() ? 1.0 : 0.0);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.38);
    // The inset of 1 keeps the 2-pixel outline inside the widget.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2.0;
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.primary);
    } else {
        p.setPen(QPen(c.outline, 2));
        p.setBrush(c.surfaceContainerHighest);
    }
    p.drawRoundedRect(track, radius, radius);
    // The handle grows from 16 to 24 pixels as it slides on.
    const double d = 16.0 + 8.0 * t + (isDown() ? 4.0 : 0.0);
    const double cxOff = track.left() + radius;
    const double cxOn = track.right() - radius;
    // At 52 by 32 the centre runs from x 16 to 36; halfway it is at 26 with a handle of 20 pixels.
    const QPointF centre(cxOff + (cxOn - cxOff) * t, track.center().y());
    if (m_hover || m_highlighted || hasFocus()) {
        QColor halo = isChecked() ? c.primary : c.onSurface;
        halo.setAlphaF(0.10f);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(centre, 18, 18);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? c.onPrimary : c.outline);
    p.drawEllipse(centre, d / 2.0, d / 2.0);
    // The mark appears in the second half of the slide on; on the way off isChecked() is already
    // false, so it goes at once.
    if (isChecked() && t > 0.5) {
        p.setPen(c.primary);
        p.setFont(iconFont(16));
        p.drawText(QRectF(centre.x() - 8, centre.y() - 8, 16, 16), Qt::AlignCenter, icons::glyph(icons::kCheck));
    }
}

} // namespace qv
