#include "ui/common/kit/cell_pattern_view.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qv {

CellPatternView::CellPatternView(const QString &pattern, QSize box, QWidget *parent)
    : QWidget(parent), m_painter(pattern), m_box(box)
{
    // A two-cell bar ends past the box's right edge; the widget takes that room as well, since a
    // widget cannot draw outside itself.
    qreal right = box.width();
    qreal bottom = box.height();
    for (const CellPatternPainter::Shape &s : CellPatternPainter(pattern).shapes(QSizeF(box))) {
        right = std::max(right, s.rect.right());
        bottom = std::max(bottom, s.rect.bottom());
    }
    setFixedSize(int(std::ceil(right)), int(std::ceil(bottom)));
}

void CellPatternView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_painter.paint(p, QSizeF(m_box));
}

} // namespace qv
