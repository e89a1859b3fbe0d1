/*
 * Lays out equal-width segments in one pill and keeps a single selected index that the mouse and
 * the keyboard change. Presses and arrow keys both end in setCurrentIndex, the one place that
 * emits currentIndexChanged. segmentRect supplies the geometry for painting and for hit testing
 * alike, so the area drawn is the area hit. The size follows from labels, icons and flags, which
 * is why the setters that alter these call updateGeometry as well as update.
 */
#include "ui/common/kit/segmented_button.h"

#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qv {

namespace {
constexpr int kHeight = 40;
constexpr int kCheckWidth = 26; // the check mark and its gap before the selected label
} // namespace

SegmentedButton::SegmentedButton(const QStringList &segments, QWidget *parent)
    : QWidget(parent), m_segments(segments), m_icons(segments.size(), 0)
{
    setFocusPolicy(Qt::StrongFocus);
    // Hover needs move events while no button is held.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SegmentedButton::setCurrentIndex(int index)
{
    // Out-of-range indexes are dropped here, so keyPressEvent can pass m_current + 1 unchecked;
    // the current index is dropped too, so a repeated choice emits nothing.
    if (index < 0 || index >= m_segments.size() || index == m_current)
        return;
    m_current = index;
    update();
    emit currentIndexChanged(index);
}

void SegmentedButton::clearSelection()
{
    // Set directly because setCurrentIndex rejects -1; no signal goes out.
    m_current = -1;
    update();
}

void SegmentedButton::setSegmentIcon(int index, char16_t glyph)
{
    if (index < 0 || index >= m_icons.size())
        return;
    m_icons[index] = glyph;
    updateGeometry();
    update();
}

void SegmentedButton::setShowCheckMark(bool show)
{
    m_checkMark = show;
    updateGeometry();
    update();
}

void SegmentedButton::setCompact(bool compact)
{
    m_compact = compact;
    updateGeometry();
    update();
}

// Every segment gets the width of the widest one, with room for the check mark even where none is
// drawn, so moving the selection never resizes the control. A widest label of 50 pixels gives 50 +
// 26 + 2 * 16 = 108, or 325 for three segments in sizeHint.
int SegmentedButton::segmentWidth() const
{
    const QFontMetrics fm(appFont(14, QFont::DemiBold));
    int widest = 0;
    for (int i = 0; i < m_segments.size(); ++i)
        widest = std::max(widest, m_icons[i] ? 18 : fm.horizontalAdvance(m_segments[i]));
    return widest + (m_checkMark ? kCheckWidth : 0) + 2 * (m_compact ? 10 : 16);
}

QSize SegmentedButton::sizeHint() const
{
    return {int(m_segments.size()) * segmentWidth() + 1, m_compact ? 32 : kHeight};
}

QRectF SegmentedButton::segmentRect(int index) const
{
    // The half-pixel offset puts the 1-pixel outline on pixel centres, and the pixel it costs is
    // the + 1 in sizeHint. The max avoids a division by zero without segments.
    const double w = (width() - 1.0) / std::max<qsizetype>(1, m_segments.size());
    return {0.5 + index * w, 0.5, w, height() - 1.0};
}

int SegmentedButton::segmentAt(QPoint pos) const
{
    for (int i = 0; i < m_segments.size(); ++i) {
        // Neighbours share an edge and contains() includes it, so the lower index wins there.
        if (segmentRect(i).contains(pos))
            return i;
    }
    return -1;
}

void SegmentedButton::paintEvent(QPaintEvent *)
{
    const ColorScheme &c = currentScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = outline.height() / 2.0;
    QPainterPath shape;
    shape.addRoundedRect(outline, radius, radius);
    p.save();
    // Clipping rounds the fills of the two end segments; it is lifted again before the outline,
    // which would otherwise lose its outer half.
    p.setClipPath(shape);
    for (int i = 0; i < m_segments.size(); ++i) {
        const QRectF r = segmentRect(i);
        if (i == m_current)
            p.fillRect(r, c.secondaryContainer);
        if (i == m_hover) {
            QColor layer = c.onSurface;
            layer.setAlphaF(0.08f);
            p.fillRect(r, layer);
        }
    }
    p.restore();
    p.setPen(QPen(c.outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    for (int i = 1; i < m_segments.size(); ++i) {
        const double x = segmentRect(i).left();
        p.drawLine(QPointF(x, outline.top()), QPointF(x, outline.bottom()));
    }
    if (hasFocus()) {
        p.setPen(QPen(c.primary, 2));
        p.drawRoundedRect(outline.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    const QFont label = appFont(14, QFont::DemiBold);
    const QFontMetrics fm(label);
    for (int i = 0; i < m_segments.size(); ++i) {
        const QRectF r = segmentRect(i);
        const bool selected = i == m_current;
        const QColor ink = selected ? c.onSecondaryContainer : c.onSurface;
        const bool icon = m_icons[i] != 0;
        const int textWidth = icon ? 18 : fm.horizontalAdvance(m_segments[i]);
        const bool check = selected && m_checkMark;
        const double total = textWidth + (check ? kCheckWidth : 0);
        // Check mark and text are centred as one block: in a segment of 108 with a 50-pixel label
        // the mark starts at 16 and the label at 42.
        double x = r.center().x() - total / 2.0;
        p.setPen(ink);
        if (check) {
            p.setFont(iconFont(18));
            p.drawText(QRectF(x, r.top(), 18, r.height()), Qt::AlignCenter, icons::glyph(icons::kCheck));
            x += kCheckWidth;
        }
        if (icon) {
            p.setFont(iconFont(18));
            p.drawText(QRectF(x, r.top(), 18, r.height()), Qt::AlignCenter, icons::glyph(m_icons[i]));
            continue;
        }
        p.setFont(label);
        p.drawText(QRectF(x, r.top(), textWidth + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft, m_segments[i]);
    }
}

void SegmentedButton::mousePressEvent(QMouseEvent *event)
{
    const int i = segmentAt(event->position().toPoint());
    if (i >= 0)
        setCurrentIndex(i);
}

void SegmentedButton::mouseMoveEvent(QMouseEvent *event)
{
    const int i = segmentAt(event->position().toPoint());
    if (i != m_hover) {
        m_hover = i;
        update();
    }
}

void SegmentedButton::leaveEvent(QEvent *)
{
    m_hover = -1;
    update();
}

// Left at the first segment, or with nothing selected, goes on to the base class. Right is
// consumed even at the last segment, and from an empty selection it picks segment 0.
void SegmentedButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Left && m_current > 0)
        setCurrentIndex(m_current - 1);
    else if (event->key() == Qt::Key_Right)
        setCurrentIndex(m_current + 1);
    else
        QWidget::keyPressEvent(event);
}

} // namespace qv
