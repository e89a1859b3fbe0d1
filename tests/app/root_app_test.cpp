/*
 * Checks how the stored theme text and the platform's brightness turn into a colour scheme, first
 * through the plain function themeChoiceFor and then through a RootApp standing in a window.
 * RootAppTest::build reads its input from fixture members (preferences, session, system,
 * platformScheme), so a test sets them before it builds. The outcome is read back through
 * currentScheme(), which belongs to no single window and so shows what the latest change left
 * behind. One test feeds the brightness in from a fake desktop portal on a message bus of its own.
 */
#include "home_fixture.h"

#include "support/desktop_portal.h"

#include "app/root_app.h"
#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/desktop_color_scheme.h"

#include <QDBusConnection>
#include <QLineEdit>

#include <deque>

namespace qv::test {
namespace {

// Missing and unknown text both end in dark, whatever the system says: "sepia" on a light system
// gives ThemeMode::dark with Brightness::Dark. The system's brightness comes through in the two
// "system" rows alone.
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
    // fromRgba reads the top byte as alpha, so 0xFF here makes the expected colour opaque.
    EXPECT_EQ(homeScheme(Brightness::Light).primaryContainer, QColor::fromRgba(0xFF42A5F5));
    EXPECT_EQ(homeScheme(Brightness::Dark).onPrimaryContainer, QColor(Qt::white));
}

class RootAppTest : public HomeFixture {
protected:
    // Puts a new root into a new window, which takes the place of the window built before. The
    // window is the root's parent and owns it, so the returned pointer is good until the next
    // build or window.reset().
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
        // Both arms are wrapped in std::function because a function and a capturing lambda have no
        // common type for the conditional. The lambda reads `system` when it is called, so a test
        // can change the brightness after the build.
        args.systemBrightness = platformScheme ? std::function<Brightness()>(systemBrightness)
                                               : std::function<Brightness()>([this] { return system; });
        auto *app = new RootApp(std::move(args), window.get());
        window->show();
        settle();
        return app;
    }

    // The root was given the fixture's preferences and session, so the window goes before the base
    // class clears up.
    void TearDown() override
    {
        window.reset();
        HomeFixture::TearDown();
    }

    // Counts the OpenEditor events logged so far; a count that stays at 1 over a theme change
    // shows that no editor was opened a second time.
    int opened() const { return int(events().count(QStringLiteral("OpenEditor"))); }

    std::unique_ptr<QWidget> window;
    // Changing this tells the root nothing by itself; it takes effect when the root next asks, as
    // after saveThemeMode or systemSchemeChanged.
    Brightness system = Brightness::Light;
    // The root asks the platform itself (systemBrightness) in place of `system`.
    bool platformScheme = false;
};

// The page is told the raw text while the scheme follows the choice made from it: "sepia" is told
// as "sepia" and still shows dark.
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
        // Nothing clears the preference between rounds, so the case with nothing stored has to
        // stay the first.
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
    // The first opening has to be over before the theme changes, or it could be taken for a second
    // one caused by the change.
    waitUntil([&] { return opened() == 1; });
    // A QPointer turns null when its object is deleted, so a rebuilt page fails the check below
    // instead of leaving a dangling pointer.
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
    // Here the stored text stays "system" and the platform alone changes, so the root has to ask
    // for the brightness again.
    app->systemSchemeChanged();
    EXPECT_FALSE(currentScheme().isDark());
    EXPECT_TRUE(typed);

    // A theme of its own ignores the platform.
    awaitTask(app->saveThemeMode(QStringLiteral("dark")));
    system = Brightness::Light;
    // The same call that turned the scheme light under "system" must leave it dark now.
    app->systemSchemeChanged();
    EXPECT_TRUE(currentScheme().isDark());
}

TEST_F(RootAppTest, AutoFollowsTheDesktopsSettingWhileItRunsAndTheOtherThemesIgnoreIt)
{
    // A deque keeps its elements in place while it grows, so the pointers registered on the bus in
    // earlier rounds stay good; a vector could move them.
    std::deque<FakeSettingsPortal> portals; // outlive the bus's connections
    PrivateBus bus;
    if (!bus.start())
        GTEST_SKIP() << "no dbus-daemon to run a bus of the test's own";
    platformScheme = true;
    // Taken before any portal is followed, as the value to expect when the desktop states no
    // preference.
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
        // The count before this round's portal is added, 0 to 3, gives both connections names not
        // used before: "portal0" and "app0", then "portal1" and "app1".
        const QString round = QString::number(portals.size());
        QDBusConnection portalSide = bus.connect(QStringLiteral("portal") + round);
        FakeSettingsPortal &portal = portals.emplace_back();
        portal.knowsReadOne = !c.olderPortal;
        portal.scheme = 1;
        // The object is registered before the service name, so whoever sees the name appear finds
        // the object already answering.
        ASSERT_TRUE(portalSide.registerVirtualObject(FakeSettingsPortal::kPath, &portal));
        ASSERT_TRUE(portalSide.registerService(FakeSettingsPortal::kService));
        followDesktopColorScheme(bus.connect(QStringLiteral("app") + round));
        awaitTask(preferences->setString(QStringLiteral("themeMode"), c.stored));
        const bool storedDark = c.stored == QLatin1String("dark");
        RootApp *app = build();
        // The portal starts at 1, so the platform's brightness turns dark in all four rounds, also
        // where the stored theme ignores it. The scheme is judged after that, once the setting is
        // known to have arrived.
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
            // With "light" stored, setting 1 makes systemBrightness() dark and the scheme must
            // still be light; with "system" it must turn dark.
            EXPECT_EQ(currentScheme().isDark(), c.follows ? brightness == Brightness::Dark : storedDark);
        }
        ASSERT_TRUE(typed) << "the open page went";
        EXPECT_EQ(typed->text(), QStringLiteral("half typed"));
        window.reset();
        // The next round claims the same service name from another connection, so this one gives
        // it up first.
        portalSide.unregisterService(FakeSettingsPortal::kService);
        portalSide.unregisterObject(FakeSettingsPortal::kPath);
    }

    // No bus at all: nothing fails and the start's choice stays.
    followDesktopColorScheme(QDBusConnection(QStringLiteral("no such bus")));
    EXPECT_EQ(systemBrightness(), fromPalette);
}

TEST_F(RootAppTest, TheSharedModeIsDarkWhateverIsStored)
{
    qputenv("QV_BACKEND_URL", "http://127.0.0.1:9");
    // Missing text would end in dark anyway, so "light" is stored to show that the shared mode
    // overrides it.
    awaitTask(preferences->setString(QStringLiteral("themeMode"), QStringLiteral("light")));
    RootApp *app = build(true);
    EXPECT_TRUE(app->sharedPage());
    EXPECT_TRUE(currentScheme().isDark());
    EXPECT_EQ(currentScheme().onSurface, QColor(Qt::white));
}

} // namespace
} // namespace qv::test
