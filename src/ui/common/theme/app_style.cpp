/*
 * Draws check boxes, radio buttons and arrows from the current colour scheme and hands other
 * elements to Fusion, except the focus rectangle, which is swallowed. The metrics fix the
 * indicator size, and drawPrimitive then works from the rectangle in the style option, scaling the
 * tick, dot and arrow to it. The scheme is fetched on each draw and not cached, so a repaint is
 * enough after a theme change. Polishing a combo box also swaps its delegate.
 */
#include "ui/common/theme/app_style.h"

#include "ui/common/theme/app_theme.h"

#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QStyledItemDelegate>

namespace qv {

namespace {
constexpr int kIndicator = 18;
} // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) { }

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight: return kIndicator;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

// A styled delegate that is already there is kept, so polishing a combo box again does not replace
// it a second time.
void AppStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // A drop-down's entries take their height from the style sheet's item rule, which only a
    // styled delegate reads; the combo box's own delegate measures bare text.
    if (auto *combo = qobject_cast<QComboBox *>(widget);
        combo && !qobject_cast<QStyledItemDelegate *>(combo->itemDelegate()))
        combo->setItemDelegate(new QStyledItemDelegate(combo));
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    const ColorScheme &c = currentScheme();
    const bool enabled = option->state & State_Enabled;
    const bool on = option->state & State_On;
    switch (element) {
    case PE_IndicatorCheckBox: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!enabled)
            painter->setOpacity(0.38);
        // An 18 pixel indicator leaves a 16 pixel box, with a pixel of room for the smoothed edge.
        const QRectF r = QRectF(option->rect).adjusted(1, 1, -1, -1);
        if (on || (option->state & State_NoChange)) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(c.primary);
            painter->drawRoundedRect(r, 2.5, 2.5);
            painter->setPen(QPen(c.onPrimary, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            if (on) {
                // The tick's points are fractions of the box: at 16 pixels it runs from about
                // (3.5, 8.3) through (6.7, 11.5) to (12.5, 4.8).
                QPainterPath check;
                check.moveTo(r.left() + r.width() * 0.22, r.top() + r.height() * 0.52);
                check.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.72);
                check.lineTo(r.left() + r.width() * 0.78, r.top() + r.height() * 0.30);
                painter->drawPath(check);
            } else {
                painter->drawLine(QPointF(r.left() + 4, r.center().y()), QPointF(r.right() - 4, r.center().y()));
            }
        } else {
            painter->setPen(QPen(c.onSurfaceVariant, 2));
            painter->setBrush(Qt::NoBrush);
            // The 2 pixel pen is centred on the outline, so the extra half pixel keeps its outer
            // edge inside the rectangle.
            painter->drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        }
        painter->restore();
        return;
    }
    case PE_IndicatorRadioButton: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!enabled)
            painter->setOpacity(0.38);
        const QRectF r = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
        painter->setPen(QPen(on ? c.primary : c.onSurfaceVariant, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(r);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(c.primary);
            // The last two arguments are radii: a 15 pixel ring gets a dot of radius 3.75, half as
            // wide as the ring.
            painter->drawEllipse(r.center(), r.width() / 4.0, r.height() / 4.0);
        }
        painter->restore();
        return;
    }
    case PE_IndicatorArrowDown:
    case PE_IndicatorArrowUp: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(
            QPen(enabled ? c.onSurfaceVariant : QColor(c.onSurface.red(), c.onSurface.green(), c.onSurface.blue(), 97),
                 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF m = QRectF(option->rect).center();
        // A third of the shorter side, capped at 4.5: a 12 pixel side gives 4, an 18 pixel one
        // 4.5.
        const double s = std::min<double>(4.5, std::min(option->rect.width(), option->rect.height()) / 3.0);
        // Y grows downwards, so 1 puts the tip below the two ends and -1 puts it above them.
        const double dir = element == PE_IndicatorArrowDown ? 1.0 : -1.0;
        QPainterPath chevron;
        chevron.moveTo(m.x() - s, m.y() - dir * s / 2.0);
        chevron.lineTo(m.x(), m.y() + dir * s / 2.0);
        chevron.lineTo(m.x() + s, m.y() - dir * s / 2.0);
        painter->drawPath(chevron);
        painter->restore();
        return;
    }
    case PE_FrameFocusRect:
        // Focus shows in each widget's own look (outline colour, state layer).
        return;
    default: QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

} // namespace qv
