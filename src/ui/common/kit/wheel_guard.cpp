#include "ui/common/kit/wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace qv {
namespace {

// The controls whose value the wheel steps.
bool isGuarded(const QObject *object)
{
    if (!object->isWidgetType())
        return false;
    if (qobject_cast<const QScrollBar *>(object))
        return false;
    return qobject_cast<const QComboBox *>(object) || qobject_cast<const QAbstractSpinBox *>(object)
        || qobject_cast<const QAbstractSlider *>(object);
}

class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Polish && event->type() != QEvent::Wheel)
            return false;
        if (!isGuarded(watched))
            return false;
        auto *control = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Polish) {
            // Without the wheel bit a control passed over keeps the focus where it was.
            if (control->focusPolicy() & Qt::WheelFocus & ~Qt::StrongFocus)
                control->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (wheelMayChange(control))
            return false;
        // Ignored and taken: the application hands the event on to the control's parent, and so on
        // up to the scroll area that holds it.
        event->ignore();
        return true;
    }
};

} // namespace

bool wheelMayChange(const QWidget *control)
{
    if (!isGuarded(control))
        return true;
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == control || control->isAncestorOf(focus));
}

void installWheelGuard()
{
    static QPointer<WheelGuard> guard;
    if (guard || !qApp)
        return;
    guard = new WheelGuard(qApp);
    qApp->installEventFilter(guard);
    // Controls polished before the guard came keep the wheel bit of their focus policy otherwise.
    for (QWidget *w : QApplication::allWidgets())
        if (isGuarded(w) && (w->focusPolicy() & Qt::WheelFocus & ~Qt::StrongFocus))
            w->setFocusPolicy(Qt::StrongFocus);
}

} // namespace qv
