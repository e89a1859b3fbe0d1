#pragma once

#include "services/ui/screen_links.h"
#include "ui/common/theme/color_scheme.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AppSession;
class HomePage;
class Navigator;
class PackageInfoClient;
class PreferencesClient;
class SharedPipelinePage;

// How the frame follows a stored "themeMode".
enum class ThemeMode { light, dark, system };

struct ThemeChoice {
    ThemeMode mode = ThemeMode::dark;
    Brightness brightness = Brightness::Dark;
    bool operator==(const ThemeChoice &) const = default;
};

// "light" is light, "system" follows `system`; absent, "dark" and any other text are dark.
ThemeChoice themeChoiceFor(const std::optional<QString> &stored, Brightness system);

// The normal mode's colours: the seed scheme of `brightness` with the primary container 0xFF42A5F5
// and white on it.
ColorScheme homeScheme(Brightness brightness);
// The shared mode's colours: the dark seed scheme with white texts.
ColorScheme sharedScheme();

// The root view: the window's navigator with the home page (normal mode) or the shared-pipeline
// page (shared mode), in the theme "themeMode" asks for. A theme change restyles the window in
// place: every open page and dialog stays as it is. "system" follows the platform's colour scheme,
// also when it changes while the program runs.
class RootApp : public QWidget {
    Q_OBJECT
public:
    struct Args {
        std::optional<QString> shareCode; // none in the normal mode
        std::shared_ptr<PreferencesClient> preferences;
        std::shared_ptr<AppSession> session;
        bool isShared = false;
        // The platform's brightness, asked whenever the theme follows the system.
        std::function<Brightness()> systemBrightness;
        ScreenLinks links;
        std::shared_ptr<const PackageInfoClient> packageInfo;
    };

    // Fills `rootView` and builds.
    RootApp(Args args, QWidget *rootView);

    void build();
    // Shows the shared pipeline of `shareCode` in place of what the window showed, as a start with
    // its share link would (the session's store is the caller's to set).
    void openShared(const QString &shareCode);
    // Writes "light", "dark" or "system" to "themeMode", waits for the write, then applies the theme
    // in place. A failing write leaves the theme as it is and goes to the caller.
    QCoro::Task<void> saveThemeMode(QString mode);
    // The platform's colour scheme changed: a theme that follows it is applied again.
    void systemSchemeChanged();

    Navigator *navigator() const;
    HomePage *homePage() const;
    SharedPipelinePage *sharedPage() const;
    const std::shared_ptr<AppSession> &session() const { return m_args.session; }
    ThemeChoice theme() const { return m_theme; }
    // The text the home page was told ("dark" when none is stored).
    QString themeText() const { return m_themeText; }

private:
    // Reads "themeMode" and applies its theme (the normal mode only).
    void applyStoredTheme();

    Args m_args;
    QPointer<Navigator> m_navigator;
    QPointer<HomePage> m_home;
    QPointer<SharedPipelinePage> m_shared;
    ThemeChoice m_theme;
    QString m_themeText;
};

} // namespace qv
