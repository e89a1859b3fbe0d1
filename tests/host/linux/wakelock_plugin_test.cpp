/*
 * Checks that the wakelock plug-in holds a screensaver inhibition over D-Bus while it is enabled
 * and gives it back when disabled. A private dbus-daemon and a fake screensaver object take the
 * place of the desktop, so the fake's list of active cookies shows what the plug-in really asked
 * for. The order matters: the bus must run before connections are made, and the fake must be
 * registered before enabling can succeed.
 */
#include "host/fake_screen_saver.h"
#include "host/linux/wakelock_plugin.h"

#include "platform/channel/local_binary_messenger.h"
#include "platform/channel/platform_exception.h"
#include "platform/clients/wakelock_client.h"

#include "support/await_task.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace qv {
namespace {

// A session bus of our own for the length of one test.
class PrivateBus {
public:
    // If the program is missing, does not start or prints nothing within five seconds, the address
    // stays empty and isRunning() is false, which lets the test skip.
    PrivateBus()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        // With --nofork the daemon remains the child of this QProcess and can be killed in the
        // destructor; --print-address writes the address that is read below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
            return;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        // Qt keeps named connections in a process-wide table until they are closed by name, so
        // each name handed out by connect() is remembered for this.
        for (const QString &name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    bool isRunning() const { return !m_address.isEmpty(); }
    QDBusConnection connect(const QString &name)
    {
        m_connections.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

// Turns the outcome of a task into a text that can be compared; exceptions other than
// PlatformException pass through to the test.
QString errorCodeOf(QCoro::Task<void> task)
{
    try {
        test::awaitTask(std::move(task));
    } catch (const PlatformException &e) {
        return e.code();
    }
    return QStringLiteral("no error");
}

TEST(WakelockPlugin, FailsWhereThereIsNoBus)
{
    LocalBinaryMessenger messenger;
    WakelockPlugin plugin(messenger, QDBusConnection(QStringLiteral("qv-never-connected")));
    const WakelockClient wakelock(messenger);
    EXPECT_EQ(errorCodeOf(wakelock.enable()), QStringLiteral("unavailable"));
    EXPECT_FALSE(test::awaitTask(wakelock.isEnabled()));
    EXPECT_EQ(errorCodeOf(wakelock.disable()), QStringLiteral("no error"));
}

TEST(WakelockPlugin, InhibitsTheScreensaverWhileEnabled)
{
    // Declared first and therefore destroyed last, after the plug-in and the fake that use its
    // connections.
    PrivateBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "dbus-daemon is not available";
    QDBusConnection service = bus.connect(QStringLiteral("qv-fake-screensaver"));
    LocalBinaryMessenger messenger;
    {
        // The bus works here, but nobody owns the screensaver's name yet. The scope ends this
        // plug-in before another one is built on the same messenger.
        WakelockPlugin withoutService(messenger, bus.connect(QStringLiteral("qv-wakelock-1")));
        EXPECT_EQ(errorCodeOf(WakelockClient(messenger).enable()), QStringLiteral("unavailable"));
    }
    test::FakeScreenSaver screenSaver;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    WakelockPlugin plugin(messenger, bus.connect(QStringLiteral("qv-wakelock-2")));
    const WakelockClient wakelock(messenger);
    test::awaitTask(wakelock.enable());
    // Enabling twice must not take a second inhibition: the list stays at the fake's first cookie,
    // 41, and one disable() empties it.
    test::awaitTask(wakelock.enable());
    EXPECT_TRUE(test::awaitTask(wakelock.isEnabled()));
    EXPECT_EQ(screenSaver.active, QList<uint>{41});
    EXPECT_EQ(screenSaver.applications, QStringList{QStringLiteral("quorvellan")});

    test::awaitTask(wakelock.disable());
    EXPECT_FALSE(test::awaitTask(wakelock.isEnabled()));
    EXPECT_TRUE(screenSaver.active.isEmpty());

    // Enabled and at once disabled again: the late answer is brought in line.
    auto enabling = wakelock.enable();
    test::awaitTask(wakelock.disable());
    test::awaitTask(std::move(enabling));
    // Waits instead of checking at once, because the release may reach the fake after both tasks
    // have finished.
    ASSERT_TRUE(test::waitUntil([&] { return screenSaver.active.isEmpty(); }));
    EXPECT_FALSE(test::awaitTask(wakelock.isEnabled()));
}

} // namespace
} // namespace qv
