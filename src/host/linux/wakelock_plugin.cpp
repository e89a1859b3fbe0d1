/*
 * Turns "toggle" calls into Inhibit and UnInhibit calls on the session bus and answers "isEnabled"
 * from the cookie alone. The cookie that Inhibit returns is held exactly while the plug-in counts
 * the screen as kept awake, and is needed to end the inhibition. Since the bus answers later,
 * further calls can arrive in between: they only record the latest wish, and inhibit() compares
 * its result with that wish once the answer is there.
 */
#include "host/linux/wakelock_plugin.h"

#include "host/plugin_arguments.h"

#include "platform/channel/channel_names.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingReply>

namespace qv {
namespace {

const QString Service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString Path = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString Interface = QStringLiteral("org.freedesktop.ScreenSaver");

MethodReply unavailable(const QString &why)
{
    return MethodReply::error(reply_codes::Unavailable, QStringLiteral("the screen cannot be kept awake: ") + why);
}

} // namespace

void WakelockPlugin::registerWith(PluginRegistrar *registrar)
{
    if (registrar)
        registrar->addPlugin(std::make_unique<WakelockPlugin>(registrar->messenger()));
}

WakelockPlugin::WakelockPlugin(BinaryMessenger &messenger, QDBusConnection bus)
    : m_channel(messenger, channels::wakelock()), m_bus(std::move(bus))
{
    m_channel.setMethodCallHandler([this](MethodCall call) { return handle(std::move(call)); });
}

WakelockPlugin::~WakelockPlugin()
{
    m_channel.setMethodCallHandler({});
}

QCoro::Task<MethodReply> WakelockPlugin::handle(MethodCall call)
{
    if (call.method == QLatin1String("isEnabled"))
        co_return MethodReply::success(m_cookie.has_value());
    if (call.method != QLatin1String("toggle"))
        co_return MethodReply::notImplemented();
    const std::optional<bool> enable = plugin_arguments::boolean(call, QStringLiteral("enable"));
    if (!enable)
        co_return plugin_arguments::invalid(call, QStringLiteral("\"enable\" as a truth value"));
    m_wanted = *enable;
    // Until Inhibit is answered there is no cookie to release, and a second request would yield a
    // second cookie. For example, true followed by false before the answer: the second call
    // succeeds at once, then inhibit() stores the cookie, finds m_wanted false and releases it.
    if (m_inhibiting)
        co_return MethodReply::success(); // the pending answer follows m_wanted
    // This also guards both branches below: enabling twice would overwrite the first cookie, and
    // release() may not run without one.
    if (*enable == m_cookie.has_value())
        co_return MethodReply::success();
    // No co_await inside a conditional expression: g++ 12 destroys its result too early.
    MethodReply reply;
    if (*enable)
        reply = co_await inhibit();
    else
        reply = co_await release();
    co_return reply;
}

QCoro::Task<MethodReply> WakelockPlugin::inhibit()
{
    if (!m_bus.isConnected())
        co_return unavailable(QStringLiteral("there is no session bus"));
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Inhibit"));
    message << QStringLiteral("quorvellan") << QStringLiteral("A pipeline is running");
    m_inhibiting = true;
    // Held in a local: the awaiter keeps a reference to it across the suspension.
    QDBusPendingCall pending = m_bus.asyncCall(message);
    const QDBusMessage answer = co_await pending;
    m_inhibiting = false;
    // The typed reply is invalid too when the answer carries something other than an unsigned
    // integer; such an answer has no error message, hence the fallback text.
    const QDBusPendingReply<uint> reply = answer;
    if (answer.type() != QDBusMessage::ReplyMessage || !reply.isValid())
        co_return unavailable(answer.errorMessage().isEmpty() ? QStringLiteral("no answer") : answer.errorMessage());
    m_cookie = reply.value();
    if (!m_wanted) {
        MethodReply released = co_await release();
        co_return released;
    }
    co_return MethodReply::success();
}

// The caller must hold a cookie, as it is read unchecked. It is dropped before the wait, so a
// "toggle" to true that arrives meanwhile starts a new inhibition with its own cookie.
QCoro::Task<MethodReply> WakelockPlugin::release()
{
    const uint cookie = *m_cookie;
    // Forgotten whatever the answer: the inhibition also ends when our bus connection closes.
    m_cookie.reset();
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("UnInhibit"));
    message << cookie;
    QDBusPendingCall pending = m_bus.asyncCall(message);
    const QDBusMessage answer = co_await pending;
    if (answer.type() != QDBusMessage::ReplyMessage)
        co_return unavailable(answer.errorMessage());
    co_return MethodReply::success();
}

} // namespace qv
