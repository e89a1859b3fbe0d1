/*
 * Runs a D-Bus daemon for one test and answers on it as the desktop's settings portal. The bus
 * must be started before a connection is made, since its address comes from the daemon's output.
 * The portal's object is registered before its service name, so a program that finds the name can
 * already call it. A change of scheme is stored for later reads and signalled to those listening.
 */
#include "desktop_portal.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QStandardPaths>

namespace qv::test {

namespace {
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
}

const QString FakeSettingsPortal::kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString FakeSettingsPortal::kPath = QStringLiteral("/org/freedesktop/portal/desktop");

PrivateBus::~PrivateBus()
{
    // Qt keeps named connections for the whole process until they are disconnected by name, so
    // this is done while the daemon still runs.
    for (const QString &name : m_names)
        QDBusConnection::disconnectFromBus(name);
    m_daemon.kill();
    m_daemon.waitForFinished();
}

bool PrivateBus::start()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty() || !m_dir.isValid())
        return false;
    QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // The socket lies in the temporary folder, and the policy allows owning names, which
    // registering the portal's service needs.
    config.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                                "<allow receive_sender=\"*\"/><allow own=\"*\"/>"
                                "</policy></busconfig>")
                     .arg(m_dir.path())
                     .toUtf8());
    config.close();
    // Without forking the daemon stays this object's child, so killing the process really ends the
    // bus.
    m_daemon.start(daemon,
                   {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000))
        return false;
    // Ends with a full line, or when the daemon ends or is silent for ten seconds; with nothing
    // read the address is empty and start fails.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) { }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return !m_address.isEmpty();
}

QDBusConnection PrivateBus::connect(const QString &name)
{
    m_names << name;
    return QDBusConnection::connectToBus(m_address, name);
}

bool FakeSettingsPortal::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.interface() != kInterface)
        return false;
    const bool readOne = message.member() == QLatin1String("ReadOne") && knowsReadOne;
    // With knowsReadOne off, ReadOne gets the unknown method error as from an older portal, and a
    // caller can fall back to Read.
    if (!readOne && message.member() != QLatin1String("Read")) {
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
        return true;
    }
    // For scheme 1 ReadOne answers a variant holding 1, Read a variant holding a variant holding
    // 1. The requested setting's name is not looked at.
    QVariant value = QVariant::fromValue(QDBusVariant(uint(scheme)));
    if (!readOne)
        value = QVariant::fromValue(QDBusVariant(value));
    connection.send(message.createReply(value));
    return true;
}

void FakeSettingsPortal::change(const QDBusConnection &connection, uint now)
{
    // Stored before the signal goes out, so a program that reads again on hearing it gets the new
    // value.
    scheme = now;
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
    signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(now));
    connection.send(signal);
}

FakeDesktop::~FakeDesktop()
{
    if (m_portalSide.isConnected()) {
        m_portalSide.unregisterService(FakeSettingsPortal::kService);
        m_portalSide.unregisterObject(FakeSettingsPortal::kPath);
    }
}

bool FakeDesktop::start(uint scheme)
{
    if (!m_bus.start())
        return false;
    m_portal.scheme = scheme;
    // Qt hands back the existing connection when a name is used twice, so each start in the
    // process takes a fresh one: desktop1, desktop2 and so on.
    static int made = 0;
    m_portalSide = m_bus.connect(QStringLiteral("desktop") + QString::number(++made));
    return m_portalSide.registerVirtualObject(FakeSettingsPortal::kPath, &m_portal)
        && m_portalSide.registerService(FakeSettingsPortal::kService);
}

void FakeDesktop::setColorScheme(uint scheme)
{
    m_portal.change(m_portalSide, scheme);
}

} // namespace qv::test
