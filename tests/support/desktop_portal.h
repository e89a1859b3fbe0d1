#pragma once
// A message bus of the test's own and the desktop's settings portal on it, as far as the colour
// scheme goes: for the tests of the program following the desktop's scheme, in process and end to
// end (the host is given the bus's address as its session bus).
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>

namespace qv::test {

// A bus with no services to start and nothing of the desktop's; it ends with the object.
class PrivateBus {
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;
    ~PrivateBus();

    // Starts the daemon; false without dbus-daemon or when it named no address.
    bool start();
    QString address() const { return m_address; }
    // A connection of the test's own under `name` (each name once), closed with the bus.
    QDBusConnection connect(const QString &name);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

// The settings portal's colour scheme: 1 prefers dark, 2 light, 0 no preference. An older portal
// knows only Read, which wraps the value in one variant more than ReadOne.
class FakeSettingsPortal : public QDBusVirtualObject {
public:
    static const QString kService;
    static const QString kPath;

    std::atomic<uint> scheme = 0;
    bool knowsReadOne = true;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

    // The desktop's colour scheme is switched: the portal says so to everyone listening.
    void change(const QDBusConnection &connection, uint now);
};

// The desktop as far as its colour scheme goes: a private bus with the settings portal on it. A
// program given busAddress() as its session bus (DBUS_SESSION_BUS_ADDRESS) reads the scheme from
// the portal and hears of each change.
class FakeDesktop {
public:
    ~FakeDesktop();
    // Starts the bus and the portal telling `scheme` (as FakeSettingsPortal::scheme).
    bool start(uint scheme);
    QString busAddress() const { return m_bus.address(); }
    void setColorScheme(uint scheme);

private:
    PrivateBus m_bus;
    FakeSettingsPortal m_portal; // outlives the connection it is registered on
    QDBusConnection m_portalSide{QString()};
};

} // namespace qv::test
