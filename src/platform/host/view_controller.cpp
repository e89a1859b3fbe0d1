/*
 * Builds the view and schedules the engine's run on it.
 */
#include "platform/host/view_controller.h"

#include <QTimer>

namespace qv {

ViewController::ViewController(QObject *parent)
    : QObject(parent), m_view(new QWidget), m_registry(m_messenger, m_view), m_engine(m_messenger, m_view)
{
    m_view->setObjectName(QStringLiteral("appView"));
    QTimer::singleShot(0, &m_engine, [this] { m_engine.run(); });
}

ViewController::~ViewController()
{
    // Deleted before the members go; null, and harmless, if a parent widget already deleted the
    // view.
    delete m_view.data();
}

} // namespace qv
