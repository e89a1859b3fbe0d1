#include "host/macos/paths_plugin.h"

#include "host/private_temporary_directory.h"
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
        const QString base = QString::fromNSString(directory);
        co_return privateTemporaryDirectory(base);
    });
}

PathsPlugin::~PathsPlugin()
{
    m_channel.setMethodCallHandler({});
}

} // namespace qv
