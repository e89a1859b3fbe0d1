/*
 * Chooses between two screens for one window, the home page or a shared pipeline, and keeps the
 * window's colours in step with the stored theme. Construction and openShared both go through
 * build, which replaces the navigator and pushes one page into it. In the normal mode the stored
 * text becomes a mode and a brightness, then a colour scheme; a saved choice or a platform change
 * runs that path again without rebuilding pages. The shared mode fixes the theme to dark and
 * ignores both triggers.
 */
#include "app/root_app.h"

#include "app/home_page.h"
#include "platform/clients/preferences_client.h"
#include "services/analytics_logger.h"
#include "services/app_session.h"
#include "services/ui/shared_pipeline_page.h"
#include "ui/common/navigation/navigator.h"
#include "ui/common/theme/app_theme.h"

#include <QJsonObject>
#include <QVBoxLayout>

namespace qv {
namespace {

const QString kThemeKey = QStringLiteral("themeMode");

} // namespace

ThemeChoice themeChoiceFor(const std::optional<QString> &stored, Brightness system)
{
    // An empty optional equals no string, so an absent setting falls through to dark.
    if (stored == QStringLiteral("light"))
        return {ThemeMode::light, Brightness::Light};
    if (stored == QStringLiteral("system"))
        return {ThemeMode::system, system};
    return {ThemeMode::dark, Brightness::Dark};
}

ColorScheme homeScheme(Brightness brightness)
{
    ColorScheme scheme = buildAppTheme(brightness);
    scheme.primaryContainer = QColor::fromRgba(0xFF42A5F5);
    scheme.onPrimaryContainer = QColor(Qt::white);
    return scheme;
}

ColorScheme sharedScheme()
{
    ColorScheme scheme = buildAppTheme(Brightness::Dark);
    scheme.onSurface = QColor(Qt::white);
    return scheme;
}

RootApp::RootApp(Args args, QWidget *rootView) : QWidget(rootView), m_args(std::move(args))
{
    setObjectName(QStringLiteral("rootApp"));
    // A widget holds one layout at a time, so one that is already there is reused.
    auto *outer = rootView->layout() ? rootView->layout() : new QVBoxLayout(rootView);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
    onSystemBrightnessChange(this, [this] { systemSchemeChanged(); });
}

Navigator *RootApp::navigator() const
{
    return m_navigator;
}

HomePage *RootApp::homePage() const
{
    return m_home;
}

SharedPipelinePage *RootApp::sharedPage() const
{
    return m_shared;
}

void RootApp::build()
{
    const std::shared_ptr<AppSession> &session = m_args.session;
    AnalyticsLogger *analytics = session ? session->analytics.get() : nullptr;
    window()->setWindowTitle(QStringLiteral("Quorvellan"));

    // The old screens may be the ones that asked for the rebuild: they go once their call returns.
    if (m_navigator) {
        // Deletion waits for the event loop, so the old navigator leaves the screen and the layout
        // now; otherwise both would share the space.
        m_navigator->hide();
        layout()->removeWidget(m_navigator);
        m_navigator->deleteLater();
    }
    m_navigator = new Navigator(this);
    m_navigator->setObjectName(QStringLiteral("rootNavigator"));
    layout()->addWidget(m_navigator);

    if (m_args.isShared) {
        if (analytics)
            analytics->logAnalyticsEvent(QStringLiteral("OpenShared"),
                                         QJsonObject{{QStringLiteral("uid"), m_args.shareCode.value_or(QString())}});
        m_theme = {ThemeMode::dark, Brightness::Dark};
        m_themeText = QStringLiteral("dark");
        applyAppTheme(sharedScheme());
        SharedPipelinePage::Args page;
        page.session = session;
        page.shareCode = m_args.shareCode.value_or(QString());
        page.links = m_args.links;
        auto *shared = new SharedPipelinePage(std::move(page));
        m_shared = shared;
        m_navigator->push(shared, RouteSpec{});
        return;
    }

    // Runs before the home page is made, because its arguments copy m_themeText.
    applyStoredTheme();
    if (analytics)
        analytics->logAnalyticsEvent(QStringLiteral("OpenEditor"), QJsonObject{});

    HomePage::Args home;
    // The operation outlives neither the root nor the settings page that awaits it: it holds a guard.
    QPointer<RootApp> self(this);
    home.onThemeChanged = [self](QString mode) -> QCoro::Task<void> {
        if (self)
            return self->saveThemeMode(std::move(mode));
        // This coroutine lambda captures nothing, since its closure dies with the statement while
        // the task lives on.
        return []() -> QCoro::Task<void> { co_return; }();
    };
    home.themeText = m_themeText;
    home.session = session;
    home.links = m_args.links;
    home.packageInfo = m_args.packageInfo;
    auto *page = new HomePage(std::move(home));
    m_home = page;
    m_navigator->push(page, RouteSpec{});
}

void RootApp::openShared(const QString &shareCode)
{
    m_args.isShared = true;
    m_args.shareCode = shareCode;
    build();
}

void RootApp::applyStoredTheme()
{
    const std::optional<QString> stored = m_args.preferences ? m_args.preferences->getString(kThemeKey) : std::nullopt;
    const Brightness system = m_args.systemBrightness ? m_args.systemBrightness() : Brightness::Dark;
    m_theme = themeChoiceFor(stored, system);
    // Keeps the stored text as it is: "blue" gives the dark theme, yet the text stays "blue".
    m_themeText = stored.value_or(QStringLiteral("dark"));
    applyAppTheme(homeScheme(m_theme.brightness));
    if (m_home)
        m_home->setThemeText(m_themeText);
}

QCoro::Task<void> RootApp::saveThemeMode(QString mode)
{
    QPointer<RootApp> self(this);
    // The local copy keeps the client alive through the wait, even if the root is destroyed
    // meanwhile.
    const std::shared_ptr<PreferencesClient> preferences = m_args.preferences;
    if (preferences)
        co_await preferences->setString(kThemeKey, mode);
    // Both can change during the wait: the root may be gone, or openShared may have switched
    // modes, and the home colours would then overwrite the shared ones.
    if (self && !self->m_args.isShared)
        self->applyStoredTheme();
}

void RootApp::systemSchemeChanged()
{
    if (m_args.isShared || m_theme.mode != ThemeMode::system)
        return;
    const Brightness now = m_args.systemBrightness ? m_args.systemBrightness() : Brightness::Dark;
    // A notice that leaves the brightness the same, such as dark to dark, restyles nothing.
    if (now != m_theme.brightness)
        applyStoredTheme();
}

} // namespace qv
