/*
 * Connects each plug-in to the App's channels at start-up: the registry yields a registrar for a
 * name, and the plug-in's registerWith uses it to add an instance. The platform is chosen by the
 * includes alone. Both branches provide classes of the same names in the same namespace, so the
 * function body needs no conditions, and only one branch may be included at a time.
 */
#include "host/register_generated_plugins.h"

#include "host/analytics_core_plugin.h"
#include "host/analytics_plugin.h"
#include "host/connectivity_plugin.h"
#include "host/not_implemented_plugin.h"
#include "host/package_info_plugin.h"
#if defined(__APPLE__)
#include "host/macos/paths_plugin.h"
#include "host/macos/preferences_plugin.h"
#include "host/macos/url_launcher_plugin.h"
#include "host/macos/wakelock_plugin.h"
#else
#include "host/linux/paths_plugin.h"
#include "host/linux/preferences_plugin.h"
#include "host/linux/url_launcher_plugin.h"
#include "host/linux/wakelock_plugin.h"
#endif

#include "platform/channel/channel_names.h"

namespace qv {

// The registry must not be null, as it is used unchecked.
void RegisterGeneratedPlugins(PluginRegistry *registry)
{
    ConnectivityPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("Connectivity")));
    AnalyticsPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("Analytics")));
    AnalyticsCorePlugin::registerWith(registry->registrarForPlugin(QStringLiteral("AnalyticsCore")));
    // Three registrations share this class. The registry name and the channel are separate here:
    // the first tells the entries apart, the second decides whose calls are answered with "not
    // implemented".
    NotImplementedPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("GoogleSignIn")),
                                       channels::googleSignIn());
    PackageInfoPlugin::registerWith(registry->registrarForPlugin(QStringLiteral("PackageInfo")));
    // This class, like those for preferences, links and the wakelock, comes from the platform
    // branch included above.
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
