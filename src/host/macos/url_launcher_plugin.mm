#include "host/macos/url_launcher_plugin.h"

#include "host/plugin_arguments.h"

#include "platform/channel/channel_names.h"

#include <QUrl>

#import <AppKit/AppKit.h>

namespace qv {

void UrlLauncherPlugin::registerWith(PluginRegistrar *registrar)
{
    if (registrar)
        registrar->addPlugin(std::make_unique<UrlLauncherPlugin>(registrar->messenger()));
}

UrlLauncherPlugin::UrlLauncherPlugin(BinaryMessenger &messenger) : m_channel(messenger, channels::urlLauncher())
{
    m_channel.setMethodCallHandler([](MethodCall call) -> QCoro::Task<MethodReply> {
        if (call.method != QLatin1String("launch"))
            co_return MethodReply::notImplemented();
        const std::optional<QString> text = plugin_arguments::text(call, QStringLiteral("url"));
        if (!text)
            co_return plugin_arguments::invalid(call, QStringLiteral("an address"));
        const QUrl url(*text, QUrl::StrictMode);
        const QString scheme = url.scheme();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            || url.host().isEmpty())
            co_return MethodReply::error(QStringLiteral("invalid-url"),
                                         QStringLiteral("only http and https addresses are opened"));
        NSURL *address = url.toNSURL();
        co_return MethodReply::success(address && [NSWorkspace.sharedWorkspace openURL:address]);
    });
}

UrlLauncherPlugin::~UrlLauncherPlugin()
{
    m_channel.setMethodCallHandler({});
}

} // namespace qv
