#pragma once

#include <QString>

// The channels between the App library and the host's plug-ins. Both sides use these names.
namespace qv::channels {

inline QString paths()
{
    return QStringLiteral("quorvellan/paths");
}
inline QString preferences()
{
    return QStringLiteral("quorvellan/preferences");
}
inline QString urlLauncher()
{
    return QStringLiteral("quorvellan/url_launcher");
}
inline QString wakelock()
{
    return QStringLiteral("quorvellan/wakelock");
}
inline QString connectivity()
{
    return QStringLiteral("quorvellan/connectivity");
}
inline QString packageInfo()
{
    return QStringLiteral("quorvellan/package_info");
}
inline QString analytics()
{
    return QStringLiteral("quorvellan/analytics");
}
inline QString analyticsCore()
{
    return QStringLiteral("quorvellan/analytics_core");
}
// The other way round: the App answers, the host calls it with the location of a later start of the
// program on the same profile ("open"; true when the App opened something).
inline QString startLocation()
{
    return QStringLiteral("quorvellan/start_location");
}
// Registered by the host and never called by the App.
inline QString googleSignIn()
{
    return QStringLiteral("quorvellan/google_sign_in");
}
inline QString shareSheet()
{
    return QStringLiteral("quorvellan/share_sheet");
}
inline QString appleSignIn()
{
    return QStringLiteral("quorvellan/apple_sign_in");
}

} // namespace qv::channels
