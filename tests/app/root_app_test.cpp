#include "home_fixture.h"

#include "app/root_app.h"
#include "ui/common/theme/app_theme.h"

namespace qv::test {
namespace {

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
        args.systemBrightness = [this] { return system; };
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
