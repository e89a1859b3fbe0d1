#include "host/macos/paths_plugin.h"

#include "platform/channel/channel_names.h"

#import <Foundation/Foundation.h>

namespace qv {

void PathsPlugin::registerWith(PluginRegistrar *registrar)
{
    if (registrar)
        registrar->addPlugin(std::make_unique<PathsPlugin>(registrar->messenger()));
}

PathsPlugin::PathsPlugin(BinaryMessenger &messenger) : m_channel(messenger, channels::paths())
{
    m_channel.setMethodCallHandler([](MethodCall call) -> QCoro::Task<MethodReply> {
        if (call.method != QLatin1String("getTemporaryDirectory"))
            co_return MethodReply::notImplemented();
        NSString *directory = NSTemporaryDirectory();
        if (directory.length == 0)
            co_return MethodReply::error(reply_codes::Unavailable,
                                         QStringLiteral("the system gives no temporary directory"));
        QString path = QString::fromNSString(directory);
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        co_return MethodReply::success(path);
    });
}

PathsPlugin::~PathsPlugin()
{
    m_channel.setMethodCallHandler({});
}

} // namespace qv
