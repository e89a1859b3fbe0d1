/*
 * Registers the plug-ins on a fresh messenger and checks the registry's names, the handlers on the
 * channels and the replies of three channels that implement nothing.
 */
#include "host/register_generated_plugins.h"

#include "platform/channel/channel_names.h"
#include "platform/channel/local_binary_messenger.h"
#include "platform/channel/method_channel.h"

#include "support/await_task.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(RegisterGeneratedPlugins, RegistersTheElevenPluginsInOrder)
{
    LocalBinaryMessenger messenger;
    PluginRegistry registry(messenger);
    RegisterGeneratedPlugins(&registry);
    // The comparison includes the order. A plug-in added or removed also changes the count of 11
    // that main_window_test.cpp expects.
    EXPECT_EQ(registry.pluginNames(),
              (QStringList{"Connectivity", "Analytics", "AnalyticsCore", "GoogleSignIn", "PackageInfo", "Paths",
                           "ShareSheet", "Preferences", "AppleSignIn", "UrlLauncher", "Wakelock"}));
    // Checked separately, because a name in the registry does not show that the plug-in listens on
    // its channel.
    for (const QString &channel :
         {channels::paths(), channels::preferences(), channels::urlLauncher(), channels::wakelock(),
          channels::connectivity(), channels::packageInfo(), channels::analytics(), channels::analyticsCore(),
          channels::googleSignIn(), channels::shareSheet(), channels::appleSignIn()})
        EXPECT_TRUE(messenger.hasHandler(channel)) << channel.toStdString();
}

TEST(RegisterGeneratedPlugins, PluginsTheAppNeverCallsAnswerNotImplemented)
{
    LocalBinaryMessenger messenger;
    PluginRegistry registry(messenger);
    RegisterGeneratedPlugins(&registry);
    for (const QString &channel : {channels::googleSignIn(), channels::shareSheet(), channels::appleSignIn()}) {
        const MethodChannel caller(messenger, channel);
        // The missing implementation arrives as an ordinary reply, not as an exception, so it can
        // be compared as a value.
        EXPECT_EQ(test::awaitTask(caller.invoke(QStringLiteral("signIn"))), MethodReply::notImplemented())
            << channel.toStdString();
    }
}

} // namespace
} // namespace qv
