#include "ui/common/kit/elided_label.h"

#include <QEvent>

namespace qv {

ElidedLabel::ElidedLabel(QString text, QWidget *parent) : QLabel(parent), m_full(std::move(text))
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(m_full);
    elide();
}

void ElidedLabel::setFullText(const QString &text)
{
    m_full = text;
    setToolTip(m_full);
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(20, QLabel::minimumSizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // A style sheet's font arrives after construction (and with a theme change): cut anew.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

void ElidedLabel::elide()
{
    // Until a layout (or a caller) gives it a width it is whole: a label's first size is made up.
    const int w = testAttribute(Qt::WA_Resized) ? contentsRect().width() : QWIDGETSIZE_MAX;
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, w);
    if (shown != text())
        setText(shown);
}

} // namespace qv
