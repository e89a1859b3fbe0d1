/*
 * Raises the window for a later start, then offers that start's location to the App with the
 * method "open". relay() calls deliver() once; deliver() calls itself through a timer while the
 * reply is "not implemented", counting down the attempts. Another reply, or the last attempt, is
 * logged.
 */
#include "host/start_location_relay.h"

#include "platform/channel/channel_names.h"
#include "platform/channel/detached_task.h"
#include "platform/channel/method_channel.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace qv {
namespace {

// How often, and how long, a location is offered to an App that has not taken it yet.
constexpr int kRetryMs = 250;
// 240 attempts have 239 pauses of 250 ms between them, so an App without a handler is given up
// after about a minute.
constexpr int kAttempts = 240;

} // namespace

StartLocationRelay::StartLocationRelay(BinaryMessenger &messenger, QWidget *window, QObject *parent)
    : QObject(parent), m_messenger(messenger), m_window(window)
{ }

void StartLocationRelay::relay(const QString &location)
{
    if (m_window) {
        // Clears only the minimized bit: a maximized window stays maximized.
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
    if (location.isEmpty()) {
        qInfo().noquote() << "a later start on this profile raised this window";
        return;
    }
    deliver(location, kAttempts);
}

void StartLocationRelay::deliver(QString location, int attemptsLeft)
{
    QPointer<StartLocationRelay> self(this);
    // Captures would die with the closure at the end of this statement; parameters live on in the
    // coroutine frame.
    runDetached([](QPointer<StartLocationRelay> self, QString location, int attemptsLeft) -> QCoro::Task<void> {
        const MethodChannel channel(self->m_messenger, channels::startLocation());
        const MethodReply reply = co_await channel.invoke(QStringLiteral("open"), location);
        // The relay may be gone after the await.
        if (!self)
            co_return;
        if (reply.kind() == MethodReply::Kind::NotImplemented && attemptsLeft > 1) {
            // The App has not set its handler yet: it is still starting.
            QTimer::singleShot(kRetryMs, self, [self, location, attemptsLeft] {
                if (self)
                    self->deliver(location, attemptsLeft - 1);
            });
            co_return;
        }
        if (!reply.isSuccess())
            qInfo().noquote() << "a later start handed over" << location
                              << "- the App did not take it:" << reply.errorMessage();
        else if (reply.result().toBool())
            qInfo().noquote() << "a later start handed over" << location << "- opened";
        else
            qInfo().noquote() << "a later start handed over" << location << "- it names nothing to open";
    }(self, std::move(location), attemptsLeft));
}

} // namespace qv
