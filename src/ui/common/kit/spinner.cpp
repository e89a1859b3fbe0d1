/*
 * Draws an arc over a faint full ring, both computed afresh from the phase of an endless 0 to 1
 * animation. Each animation step only requests a repaint, and paintEvent derives the angles.
 * Showing the widget starts the animation and hiding it pauses it, so a hidden spinner asks for no
 * repaints.
 */
#include "ui/common/kit/spinner.h"

#include "ui/common/theme/app_theme.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace qv {

namespace {
// One cycle of the arc's growth and turn.
constexpr int kCycleMs = 1400;
} // namespace

Spinner::Spinner(int diameter, qreal strokeWidth, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_strokeWidth(strokeWidth)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(diameter, diameter);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(kCycleMs);
    m_animation.setLoopCount(-1);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void Spinner::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize Spinner::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Started first, because starting a stopped animation rewinds it to 0 and would undo the jump
    // below. That jump sets phase 0.3, an arc of about 187 degrees, on every show.
    m_animation.start();
    // Start with a long arc rather than a dot.
    m_animation.setCurrentTime(kCycleMs * 3 / 10);
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_animation.pause();
}

void Spinner::paintEvent(QPaintEvent *)
{
    const double phase = m_animation.currentValue().toDouble();
    // The arc's length swings between 10 and 270 degrees while the whole turns once per cycle.
    const double swing = (1.0 - std::cos(phase * 2.0 * std::numbers::pi)) / 2.0;
    // Phase 0 gives 30 degrees, 0.25 gives 150 and 0.5 gives 270.
    const double span = 30.0 + 240.0 * swing;
    const double start = phase * 360.0 * 1.5 + swing * 90.0;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the pen lies outside the box, so the inset keeps the stroke and its soft edge inside
    // the widget.
    const qreal inset = m_strokeWidth / 2.0 + 0.5;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QColor color = m_color.isValid() ? m_color : currentScheme().primary;
    QColor track = color;
    track.setAlphaF(0.16f);
    p.setPen(QPen(track, m_strokeWidth, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(box);
    p.setPen(QPen(color, m_strokeWidth, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts sixteenths of a degree counter-clockwise; the minus signs make it turn
    // clockwise.
    p.drawArc(box, int(-start * 16), int(-span * 16));
}

} // namespace qv
