/*
 * Draws and measures a rounded chip by hand while QAbstractButton keeps the click, check and
 * keyboard handling. The size hint depends on the text, the checked state and the remove mark, so
 * toggling and setRemovable both ask the layout to measure again. Painting repeats the same
 * paddings, so the two must change together. A left release over the remove mark is taken before
 * the base class sees it and becomes removeRequested instead of a click.
 */
#include "ui/common/kit/chip.h"

#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QMouseEvent>
#include <QPainter>

namespace qv {

namespace {
constexpr int kHeight = 32;
constexpr int kIcon = 18;
} // namespace

Chip::Chip(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The check mark makes a checked chip 24 px wider, and a fixed size policy follows the size
    // hint, so a toggle needs a new layout pass.
    connect(this, &QAbstractButton::toggled, this, [this] { updateGeometry(); });
}

void Chip::setRemovable(bool removable)
{
    m_removable = removable;
    updateGeometry();
    update();
}

// A 40 px wide text gives 64 px plain, 88 checked, 84 removable and 108 with both marks.
QSize Chip::sizeHint() const
{
    const QFontMetrics fm(appFont(14, QFont::Medium));
    int w = 12 + fm.horizontalAdvance(text()) + 12;
    if (isChecked())
        w += kIcon + 6;
    if (m_removable)
        w += kIcon + 2;
    return {w, kHeight};
}

// Larger than the drawn mark, to be easier to hit: the glyph starts 26 px from the right edge,
// this area 30 px from it, and it runs to that edge over the full height.
QRect Chip::removeArea() const
{
    return {width() - 8 - kIcon - 4, 0, kIcon + 12, height()};
}

void Chip::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Chip::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void Chip::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_removable && event->button() == Qt::LeftButton && removeArea().contains(event->position().toPoint())) {
        // The base handler is skipped here so that no click or toggle follows; it would have
        // released the button, so the pressed state is ended by hand.
        setDown(false);
        emit removeRequested();
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void Chip::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = currentScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.38);
    // The half-pixel inset puts the 1 px outline on whole pixels, so it stays crisp.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool selected = isChecked();
    p.setPen(selected ? Qt::NoPen : QPen(hasFocus() ? c.primary : c.outlineVariant, 1));
    p.setBrush(selected ? c.secondaryContainer : QColor(Qt::transparent));
    p.drawRoundedRect(r, 8, 8);
    if (m_hover || isDown()) {
        QColor layer = selected ? c.onSecondaryContainer : c.onSurfaceVariant;
        layer.setAlphaF(isDown() ? 0.12f : 0.08f);
        p.setPen(Qt::NoPen);
        p.setBrush(layer);
        p.drawRoundedRect(r, 8, 8);
    }
    const QColor ink = selected ? c.onSecondaryContainer : c.onSurfaceVariant;
    int x = 12;
    if (selected) {
        x = 8;
        p.setPen(ink);
        p.setFont(iconFont(kIcon));
        p.drawText(QRect(x, 0, kIcon, height()), Qt::AlignCenter, icons::glyph(icons::kCheck));
        x += kIcon + 6;
    }
    p.setPen(selected ? c.onSecondaryContainer : c.onSurface);
    p.setFont(appFont(14, QFont::Medium));
    // The text ends 2 px before the remove glyph, or at the plain 12 px padding.
    const int textRight = m_removable ? width() - 8 - kIcon - 2 : width() - 12;
    p.drawText(QRect(x, 0, textRight - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (m_removable) {
        p.setPen(ink);
        p.setFont(iconFont(kIcon));
        p.drawText(QRect(width() - 8 - kIcon, 0, kIcon, height()), Qt::AlignCenter, icons::glyph(icons::kClose));
    }
}

} // namespace qv
