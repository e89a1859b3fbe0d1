/*
 * Keeps one process-wide map from key text to a guarded widget pointer, so equal keys share an
 * entry and a destroyed widget reads as nullptr.
 */
#include "ui/common/global_string_key.h"

#include <QHash>
#include <QPointer>

namespace qv {

namespace {
QHash<QString, QPointer<QWidget>> &registry()
{
    static QHash<QString, QPointer<QWidget>> map;
    return map;
}
} // namespace

void GlobalStringKey::attach(QWidget *widget) const
{
    registry().insert(m_value, widget);
}

QWidget *GlobalStringKey::currentWidget() const
{
    const auto it = registry().constFind(m_value);
    return it == registry().cend() ? nullptr : it->data();
}

} // namespace qv
