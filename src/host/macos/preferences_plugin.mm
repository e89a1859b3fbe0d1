#include "host/macos/preferences_plugin.h"

#include "host/plugin_arguments.h"

#include "platform/channel/channel_names.h"

#include <QCborArray>
#include <QCborMap>

#import <Foundation/Foundation.h>

namespace qv {
namespace {

// The bundle's own domain: the global domain's entries are not preferences of this program.
NSDictionary *storedEntries()
{
    NSString *domain = NSBundle.mainBundle.bundleIdentifier;
    if (!domain)
        return @{};
    NSDictionary *entries = [NSUserDefaults.standardUserDefaults persistentDomainForName:domain];
    return entries ? entries : @{};
}

QCborValue toCbor(id value)
{
    if ([value isKindOfClass:NSString.class])
        return QString::fromNSString(value);
    if ([value isKindOfClass:NSArray.class]) {
        QCborArray list;
        for (id item in (NSArray *)value) {
            if (![item isKindOfClass:NSString.class])
                return QCborValue(QCborSimpleType::Undefined);
            list.append(QString::fromNSString(item));
        }
        return list;
    }
    return QCborValue(QCborSimpleType::Undefined);
}

} // namespace

void PreferencesPlugin::registerWith(PluginRegistrar *registrar)
{
    if (registrar)
        registrar->addPlugin(std::make_unique<PreferencesPlugin>(registrar->messenger()));
}

PreferencesPlugin::PreferencesPlugin(BinaryMessenger &messenger) : m_channel(messenger, channels::preferences())
{
    m_channel.setMethodCallHandler([](MethodCall call) -> QCoro::Task<MethodReply> {
        NSUserDefaults *defaults = NSUserDefaults.standardUserDefaults;
        if (call.method == QLatin1String("getAll")) {
            QCborMap all;
            NSDictionary *entries = storedEntries();
            for (NSString *key in entries) {
                const QCborValue value = toCbor(entries[key]);
                if (!value.isUndefined())
                    all.insert(QString::fromNSString(key), value);
            }
            co_return MethodReply::success(all);
        }
        const bool setText = call.method == QLatin1String("setString");
        const bool setList = call.method == QLatin1String("setStringList");
        const bool remove = call.method == QLatin1String("remove");
        if (!setText && !setList && !remove)
            co_return MethodReply::notImplemented();
        const std::optional<QString> key = plugin_arguments::text(call, QStringLiteral("key"));
        if (!key)
            co_return plugin_arguments::invalid(call, QStringLiteral("a key"));
        const QCborValue value = call.arguments.toMap().value(QStringLiteral("value"));
        if (remove) {
            [defaults removeObjectForKey:key->toNSString()];
        } else if (setText) {
            if (!value.isString())
                co_return plugin_arguments::invalid(call, QStringLiteral("a text value"));
            [defaults setObject:value.toString().toNSString() forKey:key->toNSString()];
        } else {
            if (!value.isArray())
                co_return plugin_arguments::invalid(call, QStringLiteral("a list of texts"));
            const QCborArray items = value.toArray();
            NSMutableArray *list = [NSMutableArray array];
            for (const QCborValue &item : items) {
                if (!item.isString())
                    co_return plugin_arguments::invalid(call, QStringLiteral("a list of texts"));
                [list addObject:item.toString().toNSString()];
            }
            [defaults setObject:list forKey:key->toNSString()];
        }
        co_return MethodReply::success();
    });
}

PreferencesPlugin::~PreferencesPlugin()
{
    m_channel.setMethodCallHandler({});
}

} // namespace qv
