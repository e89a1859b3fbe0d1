#include "ui/common/kit/cell_pattern_view.h"

#include <QPainter>

namespace qv {

CellPatternView::CellPatternView(const QString &pattern, QSize box, QWidget *parent)
    : QWidget(parent), m_painter(pattern)
{
    setFixedSize(box);
}

void CellPatternView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_painter.paint(p, QSizeF(size()));
}

} // namespace qv
