/*
 * Puts a fixed-size spinner card on the navigator as a modal route and returns a handle that can
 * close it. Copies of a handle share one Closer, whose weak pointer turns null once the route
 * object is gone, so closing late or twice does nothing. The route closes on an explicit close()
 * or when the last copy is destroyed.
 */
#include "ui/common/navigation/progress_dialog.h"

#include "ui/common/kit/spinner.h"
#include "ui/common/navigation/dialog_card.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace qv {

namespace {

// The small rounded card that holds the spinner.
class ProgressCard : public QWidget {
public:
    ProgressCard()
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        auto *spinner = new Spinner(50, 4, this);
        spinner->setObjectName(QStringLiteral("progressSpinner"));
        layout->addWidget(spinner, 0, Qt::AlignCenter);
        // The 50 of the spinner plus a margin of 24 on both sides makes 98.
        setFixedSize(98, 98);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kDialogCardRadius, kDialogCardRadius);
        p.fillPath(path, currentScheme().surfaceContainerHigh);
    }
    // An empty handler leaves the press accepted, so it does not travel on to the parent widget.
    void mousePressEvent(QMouseEvent *) override { }
};

} // namespace

struct ProgressHandle::Closer {
    QPointer<Route> route;
    ~Closer()
    {
        if (route)
            route->close();
    }
};

void ProgressHandle::close() const
{
    if (m_closer && m_closer->route)
        m_closer->route->close();
}

bool ProgressHandle::isOpen() const
{
    return m_closer && m_closer->route && m_closer->route->isOpen();
}

ProgressHandle showProgressDialog(QWidget *context)
{
    ProgressHandle handle;
    if (!Navigator::isMounted(context))
        return handle;
    RouteSpec spec;
    spec.kind = RouteKind::Progress;
    spec.dismissible = false;
    handle.m_closer = std::make_shared<ProgressHandle::Closer>();
    handle.m_closer->route = Navigator::of(context)->push(new ProgressCard, spec);
    return handle;
}

} // namespace qv
