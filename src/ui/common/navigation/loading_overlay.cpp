/*
 * Stacks a dimming layer with a spinner over a child widget and shows it while loading. The child
 * is in the layout but the layer is not, so its geometry is set by hand, on every resize and every
 * change of state.
 */
#include "ui/common/navigation/loading_overlay.h"

#include "ui/common/kit/spinner.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qv {

namespace {

class Cover : public QWidget {
public:
    explicit Cover(QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new Spinner(40, 4, this), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 102));
    }
    // Accepted mouse events stop here; ignored ones would travel on to the parent widgets.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *e) override { e->accept(); }
    void wheelEvent(QWheelEvent *e) override { e->accept(); }
};

} // namespace

LoadingOverlay::LoadingOverlay(QWidget *child, bool loading, QWidget *parent) : QWidget(parent), m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    m_cover = new Cover(this);
    m_cover->setObjectName(QStringLiteral("loadingCover"));
    m_cover->hide();
    // Must come after the cover is created, since it uses it at once.
    setLoading(loading);
}

void LoadingOverlay::setLoading(bool loading)
{
    m_loading = loading;
    m_cover->setGeometry(rect());
    m_cover->setVisible(loading);
    // Brings the cover above any sibling that was added or raised since.
    if (loading)
        m_cover->raise();
}

void LoadingOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_cover->setGeometry(rect());
}

} // namespace qv
