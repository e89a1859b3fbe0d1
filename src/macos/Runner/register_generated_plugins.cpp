/*
 * Registers the host's plug-ins one after another, each with a registrar that the registry gives
 * out under a name of its own. Three of the channels get NotImplementedPlugin, which is told the
 * channel to serve; the other classes receive only their registrar.
 */
#include "register_generated_plugins.h"

#include "analytics_core_plugin.h"
#include "analytics_plugin.h"
#include "connectivity_plugin.h"
#include "not_implemented_plugin.h"
#include "package_info_plugin.h"
#include "paths_plugin.h"
#include "preferences_plugin.h"
#include "url_launcher_plugin.h"
#include "wakelock_plugin.h"

#include "platform/channel_names.h"

namespace qv {

// Precondition: registry is not null, since each registration calls through it.
void RegisterGeneratedPlugins(PluginRegistry *registry)
{
    ConnectivityPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("Connectivity")));
    AnalyticsPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("Analytics")));
    AnalyticsCorePlugin::registerWith(registry->registrarForPlugin(QStringLiteral("AnalyticsCore")));
    // One class stands in for three features, so both the registrar name and the channel differ
    // per call: here GoogleSignIn goes with quorvellan/google_sign_in.
    NotImplementedPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("GoogleSignIn")),
                                       channels::googleSignIn());
    PackageInfoPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("PackageInfo")));
    PathsPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("Paths")));
    NotImplementedPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("ShareSheet")),
                                       channels::shareSheet());
    PreferencesPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("Preferences")));
    NotImplementedPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("AppleSignIn")),
                                       channels::appleSignIn());
    UrlLauncherPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("UrlLauncher")));
    WakelockPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("Wakelock")));
}

} // namespace qv
