#include "ui/common/kit/fit_scroll_area.h"

#include <QEvent>
#include <QScrollBar>

namespace qv {

FitScrollArea::FitScrollArea(QWidget *content, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

int FitScrollArea::heightForWidth(int width) const
{
    const QWidget *w = widget();
    if (!w)
        return 0;
    const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    return h + 2 * frameWidth();
}

QSize FitScrollArea::sizeHint() const
{
    const QWidget *w = widget();
    if (!w)
        return QScrollArea::sizeHint();
    const QSize hint = w->sizeHint();
    const int width = minimumWidth() == maximumWidth() ? minimumWidth() : hint.width();
    return {width + 2 * frameWidth(), heightForWidth(width)};
}

bool FitScrollArea::viewportEvent(QEvent *event)
{
    // A content whose size hint changed (rows added or removed) tells its parent, the viewport,
    // which has no layout to pass it on: the area asks anew, so the dialog around it grows and
    // shrinks with its content.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::viewportEvent(event);
}

QSize FitScrollArea::minimumSizeHint() const
{
    const QSize base = QScrollArea::minimumSizeHint();
    return {base.width(), std::min(base.height(), 48)};
}

} // namespace qv
