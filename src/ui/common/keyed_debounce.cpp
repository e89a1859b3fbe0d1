/*
 * Keeps one reusable single-shot timer per tag in a process-wide map; debounce rewires and
 * restarts it, while cancelDebounce stops and disconnects it but leaves it in the map.
 */
#include "ui/common/keyed_debounce.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>

namespace qv {

namespace {

QHash<QString, QPointer<QTimer>> &timers()
{
    static QHash<QString, QPointer<QTimer>> map;
    return map;
}

} // namespace

void debounce(const QString &tag, int milliseconds, QObject *context, std::function<void()> action)
{
    QPointer<QTimer> &timer = timers()[tag];
    if (!timer) {
        // Owned by the application, so the timers end with it.
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
    }
    timer->stop();
    // Without this the earlier action would stay connected and run together with the new one.
    QObject::disconnect(timer, &QTimer::timeout, nullptr, nullptr);
    QObject::connect(timer, &QTimer::timeout, context, std::move(action));
    timer->start(milliseconds);
}

void cancelDebounce(const QString &tag)
{
    const auto it = timers().constFind(tag);
    if (it == timers().cend() || !*it)
        return;
    (*it)->stop();
    // Also releases the stored action and what it captured.
    QObject::disconnect(*it, &QTimer::timeout, nullptr, nullptr);
}

bool isDebouncePending(const QString &tag)
{
    const auto it = timers().constFind(tag);
    return it != timers().cend() && *it && (*it)->isActive();
}

} // namespace qv
