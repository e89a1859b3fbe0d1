#include "home_fixture.h"

#include "app/root_app.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/desktop_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <deque>

namespace qv::test {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Settings");

// A message bus of the test's own: no services to start, nothing of the desktop's.
class PrivateBus {
public:
    ~PrivateBus()
    {
        for (const QString &name : m_names)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    bool start()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty() || !m_dir.isValid())
            return false;
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                    "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                                    "<allow receive_sender=\"*\"/><allow own=\"*\"/>"
                                    "</policy></busconfig>")
                         .arg(m_dir.path())
                         .toUtf8());
        config.close();
        m_daemon.start(daemon,
                       {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(10000))
            return false;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) { }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }

    QDBusConnection connect(const QString &name)
    {
        m_names << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

// The desktop's settings portal as far as the colour scheme goes; an older one knows only Read,
// which wraps the value in one variant more.
class FakeSettingsPortal : public QDBusVirtualObject {
public:
    std::atomic<uint> scheme = 0;
    bool knowsReadOne = true;

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != kPortalInterface)
            return false;
        const bool readOne = message.member() == QLatin1String("ReadOne") && knowsReadOne;
        if (!readOne && message.member() != QLatin1String("Read")) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
            return true;
        }
        QVariant value = QVariant::fromValue(QDBusVariant(uint(scheme)));
        if (!readOne)
            value = QVariant::fromValue(QDBusVariant(value));
        connection.send(message.createReply(value));
        return true;
    }

    // The desktop's colour scheme is switched: the portal says so to everyone listening.
    void change(const QDBusConnection &connection, uint now)
    {
        scheme = now;
        QDBusMessage signal =
            QDBusMessage::createSignal(kPortalPath, kPortalInterface, QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(now));
        connection.send(signal);
    }
};

TEST(RootTheme, TheStoredTextPicksTheTheme)
{
    struct Case {
        std::optional<QString> stored;
        Brightness system;
        ThemeChoice expected;
    };
    const Case cases[] = {
        {std::nullopt, Brightness::Light, {ThemeMode::dark, Brightness::Dark}},
        {QStringLiteral("dark"), Brightness::Light, {ThemeMode::dark, Brightness::Dark}},
        {QStringLiteral("light"), Brightness::Dark, {ThemeMode::light, Brightness::Light}},
        {QStringLiteral("system"), Brightness::Light, {ThemeMode::system, Brightness::Light}},
        {QStringLiteral("system"), Brightness::Dark, {ThemeMode::system, Brightness::Dark}},
        {QStringLiteral("sepia"), Brightness::Light, {ThemeMode::dark, Brightness::Dark}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(themeChoiceFor(c.stored, c.system), c.expected)
            << c.stored.value_or(QStringLiteral("none")).toStdString();
    EXPECT_EQ(homeScheme(Brightness::Light).primaryContainer, QColor::fromRgba(0xFF42A5F5));
    EXPECT_EQ(homeScheme(Brightness::Dark).onPrimaryContainer, QColor(Qt::white));
}

class RootAppTest : public HomeFixture {
protected:
    RootApp *build(bool shared = false)
    {
        window = std::make_unique<QWidget>();
        window->resize(kNarrow);
        RootApp::Args args;
        args.preferences = preferences;
        args.session = session;
        args.isShared = shared;
        if (shared)
            args.shareCode = QStringLiteral("abcde");
        args.systemBrightness = platformScheme ? std::function<Brightness()>(systemBrightness)
                                               : std::function<Brightness()>([this] { return system; });
        auto *app = new RootApp(std::move(args), window.get());
        window->show();
        settle();
        return app;
    }

    void TearDown() override
    {
        window.reset();
        HomeFixture::TearDown();
    }

    int opened() const { return int(events().count(QStringLiteral("OpenEditor"))); }

    std::unique_ptr<QWidget> window;
    Brightness system = Brightness::Light;
    // The root asks the platform itself (systemBrightness) in place of `system`.
    bool platformScheme = false;
};

TEST_F(RootAppTest, TellsTheHomePageTheStoredTextAndBuildsItsTheme)
{
    struct Case {
        std::optional<QString> stored;
        QString told;
        bool dark;
    };
    const Case cases[] = {
        {std::nullopt, QStringLiteral("dark"), true},
        {QStringLiteral("light"), QStringLiteral("light"), false},
        {QStringLiteral("system"), QStringLiteral("system"), false},
        {QStringLiteral("sepia"), QStringLiteral("sepia"), true},
    };
    for (const Case &c : cases) {
        if (c.stored)
            awaitTask(preferences->setString(QStringLiteral("themeMode"), *c.stored));
        RootApp *app = build();
        ASSERT_TRUE(app->homePage());
        EXPECT_EQ(app->homePage()->themeText(), c.told);
        EXPECT_EQ(currentScheme().isDark(), c.dark) << c.told.toStdString();
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvellan"));
    }
}

TEST_F(RootAppTest, SavingAThemeWritesItAndRestylesInPlace)
{
    store_(pipelineNamed(QStringLiteral("p1"), QStringLiteral("Orders")));
    RootApp *app = build();
    waitUntil([&] { return opened() == 1; });
    QPointer<HomePage> home = app->homePage();
    waitUntil([&] { return !home->isLoading(); });
    // A page open over the home page, with something typed in it.
    auto *open = new QLineEdit;
    app->navigator()->push(open, RouteSpec{});
    settle();
    open->setText(QStringLiteral("half typed"));
    QPointer<QLineEdit> typed(open);

    awaitTask(app->saveThemeMode(QStringLiteral("light")));
    settle();
    EXPECT_EQ(preferences->getString(QStringLiteral("themeMode")), QStringLiteral("light"));
    EXPECT_FALSE(currentScheme().isDark());
    ASSERT_TRUE(home) << "the home page was rebuilt";
    EXPECT_EQ(app->homePage(), home.data());
    ASSERT_TRUE(typed) << "the open page went";
    EXPECT_EQ(typed->text(), QStringLiteral("half typed"));
    EXPECT_TRUE(typed->isVisible());
    EXPECT_EQ(home->themeText(), QStringLiteral("light")) << "the settings page opens with the new choice";
    EXPECT_EQ(opened(), 1);
    EXPECT_EQ(home->loadedPipelines().size(), 1u);

    // "system" follows the platform as it is now, and again whenever it changes.
    system = Brightness::Dark;
    awaitTask(app->saveThemeMode(QStringLiteral("system")));
    settle();
    EXPECT_TRUE(currentScheme().isDark());
    system = Brightness::Light;
    app->systemSchemeChanged();
    EXPECT_FALSE(currentScheme().isDark());
    EXPECT_TRUE(typed);

    // A theme of its own ignores the platform.
    awaitTask(app->saveThemeMode(QStringLiteral("dark")));
    system = Brightness::Light;
    app->systemSchemeChanged();
    EXPECT_TRUE(currentScheme().isDark());
}

TEST_F(RootAppTest, AutoFollowsTheDesktopsSettingWhileItRunsAndTheOtherThemesIgnoreIt)
{
    std::deque<FakeSettingsPortal> portals; // outlive the bus's connections
    PrivateBus bus;
    if (!bus.start())
        GTEST_SKIP() << "no dbus-daemon to run a bus of the test's own";
    platformScheme = true;
    const Brightness fromPalette = systemBrightness();
    struct Case {
        QString stored;
        bool olderPortal;
        bool follows;
    };
    const Case cases[] = {
        {QStringLiteral("system"), false, true},
        {QStringLiteral("system"), true, true},
        {QStringLiteral("light"), false, false},
        {QStringLiteral("dark"), false, false},
    };
    // The desktop's setting as the portal tells it, and the brightness the program should take
    // from it: 2 light, 1 dark, 0 no preference (the palette of the start counts again).
    const std::pair<uint, Brightness> changes[] = {{2, Brightness::Light}, {1, Brightness::Dark}, {0, fromPalette}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString() + (c.olderPortal ? " (older portal)" : ""));
        const QString round = QString::number(portals.size());
        QDBusConnection portalSide = bus.connect(QStringLiteral("portal") + round);
        FakeSettingsPortal &portal = portals.emplace_back();
        portal.knowsReadOne = !c.olderPortal;
        portal.scheme = 1;
        ASSERT_TRUE(portalSide.registerVirtualObject(kPortalPath, &portal));
        ASSERT_TRUE(portalSide.registerService(kPortalService));
        followDesktopColorScheme(bus.connect(QStringLiteral("app") + round));
        awaitTask(preferences->setString(QStringLiteral("themeMode"), c.stored));
        const bool storedDark = c.stored == QLatin1String("dark");
        RootApp *app = build();
        EXPECT_TRUE(waitUntil([&] { return systemBrightness() == Brightness::Dark; })) << "the portal was not read";
        settle();
        EXPECT_EQ(currentScheme().isDark(), c.follows || storedDark);
        auto *open = new QLineEdit;
        app->navigator()->push(open, RouteSpec{});
        open->setText(QStringLiteral("half typed"));
        QPointer<QLineEdit> typed(open);

        for (const auto &[setting, brightness] : changes) {
            SCOPED_TRACE(setting);
            portal.change(portalSide, setting);
            EXPECT_TRUE(waitUntil([&] { return systemBrightness() == brightness; })) << "the change did not arrive";
            settle();
            EXPECT_EQ(currentScheme().isDark(), c.follows ? brightness == Brightness::Dark : storedDark);
        }
        ASSERT_TRUE(typed) << "the open page went";
        EXPECT_EQ(typed->text(), QStringLiteral("half typed"));
        window.reset();
        portalSide.unregisterService(kPortalService);
        portalSide.unregisterObject(kPortalPath);
    }

    // No bus at all: nothing fails and the start's choice stays.
    followDesktopColorScheme(QDBusConnection(QStringLiteral("no such bus")));
    EXPECT_EQ(systemBrightness(), fromPalette);
}

TEST_F(RootAppTest, TheSharedModeIsDarkWhateverIsStored)
{
    qputenv("QV_BACKEND_URL", "http://127.0.0.1:9");
    awaitTask(preferences->setString(QStringLiteral("themeMode"), QStringLiteral("light")));
    RootApp *app = build(true);
    EXPECT_TRUE(app->sharedPage());
    EXPECT_TRUE(currentScheme().isDark());
    EXPECT_EQ(currentScheme().onSurface, QColor(Qt::white));
}

} // namespace
} // namespace qv::test
