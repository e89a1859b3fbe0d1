/*
 * Sends each fake call through one handler in FakePlugin, which logs it, checks it against
 * `failing`, and only then runs the answer that the constructor gave for that channel. The answers
 * read and write the fields of FakePlatform directly, so a test sets a field before the call or
 * inspects it afterwards. A call refused through `failing` therefore shows up in `calls` but
 * changes no other state. The handlers point back at the FakePlatform, so it has to stay at one
 * address while they are registered.
 */
#pragma once

// In-memory plug-ins for App tests: a registry on an in-process messenger whose plug-ins answer
// the same channels as the host's, keeping their state in plain fields a test can set and read.
// Link qv_platform to use it.

#include "platform/channel/channel_names.h"
#include "platform/channel/local_binary_messenger.h"
#include "platform/channel/method_channel.h"
#include "platform/clients/analytics_options.h"
#include "platform/clients/package_info.h"
#include "platform/host/plugin_registry.h"

#include <QCborArray>
#include <QCborMap>
#include <QHash>
#include <QList>

#include <optional>
#include <utility>
#include <QSet>
#include <QUrl>

#include <memory>

namespace qv::test {

class FakePlatform {
public:
    struct LoggedEvent {
        QString name;
        QCborMap parameters;
    };

    // State of the in-memory plug-ins.
    QString temporaryDirectory = QStringLiteral("/tmp/qv-fake");
    QHash<QString, QCborValue> preferences; // texts and arrays of texts
    std::optional<QString> preferencesNotice; // what "takeNotice" answers, once
    QList<QUrl> launchedUrls;
    bool wakelockEnabled = false;
    bool internetReachable = true;
    PackageInfo packageInfo{QStringLiteral("quorvellan"), QStringLiteral("0.0.0-test")};
    QCborMap analyticsOptions;
    bool analyticsInitialized = false;
    QList<LoggedEvent> events;
    // The names of the logged events, in order.
    QStringList eventNames() const
    {
        QStringList names;
        for (const auto &e : events)
            names.append(e.name);
        return names;
    }
    // "channel/method" pairs (channel without its "quorvellan/" prefix, e.g. "paths/getTemporaryDirectory")
    // that answer with an error reply "fake-failure".
    QSet<QString> failing;
    // Every call that reached a fake, in order, as "channel/method".
    QStringList calls;
    // Preference keys whose writes answer an error reply, as `failing` does for a whole method.
    QSet<QString> failingKeys;

    FakePlatform() : m_registry(m_messenger)
    {
        // The method name is not looked at, so whatever is called on this channel gets the
        // directory; connectivity and package info answer the same way.
        add(QStringLiteral("Paths"), channels::paths(),
            [this](const MethodCall &) { return MethodReply::success(temporaryDirectory); });
        add(QStringLiteral("Preferences"), channels::preferences(),
            [this](const MethodCall &call) { return preferencesCall(call); });
        add(QStringLiteral("UrlLauncher"), channels::urlLauncher(), [this](const MethodCall &call) {
            // Nothing is opened: the address is recorded and the reply is true. A call without
            // "url" records an empty QUrl.
            launchedUrls.append(QUrl(call.arguments.toMap().value(QStringLiteral("url")).toString()));
            return MethodReply::success(true);
        });
        add(QStringLiteral("Wakelock"), channels::wakelock(), [this](const MethodCall &call) {
            if (call.method == QLatin1String("isEnabled"))
                return MethodReply::success(wakelockEnabled);
            // Whatever is not "isEnabled" counts as a toggle, and a missing "enable" reads as
            // false.
            wakelockEnabled = call.arguments.toMap().value(QStringLiteral("enable")).toBool();
            return MethodReply::success();
        });
        add(QStringLiteral("Connectivity"), channels::connectivity(),
            [this](const MethodCall &) { return MethodReply::success(internetReachable); });
        add(QStringLiteral("PackageInfo"), channels::packageInfo(), [this](const MethodCall &) {
            return MethodReply::success(callArguments(QStringLiteral("appName"), packageInfo.appName,
                                                      QStringLiteral("version"), packageInfo.version));
        });
        add(QStringLiteral("AnalyticsCore"), channels::analyticsCore(), [this](const MethodCall &call) {
            // A later call replaces the options as a whole; nothing is merged.
            analyticsOptions = call.arguments.toMap();
            analyticsInitialized = true;
            return MethodReply::success();
        });
        add(QStringLiteral("Analytics"), channels::analytics(), [this](const MethodCall &call) {
            const QCborMap arguments = call.arguments.toMap();
            // Events are recorded whether or not analyticsInitialized is set, so a test that cares
            // about the order must check the flag itself.
            events.append({arguments.value(QStringLiteral("name")).toString(),
                           arguments.value(QStringLiteral("parameters")).toMap()});
            return MethodReply::success();
        });
    }

    BinaryMessenger &messenger() { return m_messenger; }
    PluginRegistry &registry() { return m_registry; }

private:
    using Answer = std::function<MethodReply(const MethodCall &call)>;

    class FakePlugin : public Plugin {
    public:
        FakePlugin(FakePlatform &platform, BinaryMessenger &messenger, const QString &channel, Answer answer)
            : m_channel(messenger, channel)
        {
            // Keeps what follows the first slash: "quorvellan/paths" becomes "paths", the form
            // that `failing` and `calls` use.
            const QString shortName = channel.section(QLatin1Char('/'), 1);
            // The call is taken by value so that the coroutine frame owns it, while the platform
            // is held by reference so that later changes to its fields are seen.
            m_channel.setMethodCallHandler([&platform, shortName, answer](MethodCall call) -> QCoro::Task<MethodReply> {
                const QString key = shortName + QLatin1Char('/') + call.method;
                // Logged before the failure check, so a test can also count the attempts that were
                // refused.
                platform.calls.append(key);
                if (platform.failing.contains(key))
                    co_return MethodReply::error(QStringLiteral("fake-failure"),
                                                 QStringLiteral("failing on purpose: ") + key);
                co_return answer(call);
            });
        }
        // The messenger outlives the plug-in, so the handler is cleared here; otherwise the
        // channel would keep a closure pointing at the platform.
        ~FakePlugin() override { m_channel.setMethodCallHandler({}); }

    private:
        MethodChannel m_channel;
    };

    void add(const QString &name, const QString &channel, Answer answer)
    {
        m_registry.registrarForPlugin(name)->addPlugin(
            std::make_unique<FakePlugin>(*this, m_messenger, channel, std::move(answer)));
    }

    // "getAll" and "takeNotice" are answered before the key check, so failingKeys cannot make them
    // fail; `failing` can. Of the rest, "remove" deletes and any other method name stores.
    MethodReply preferencesCall(const MethodCall &call)
    {
        const QCborMap arguments = call.arguments.toMap();
        const QString key = arguments.value(QStringLiteral("key")).toString();
        if (call.method == QLatin1String("getAll")) {
            QCborMap all;
            for (auto it = preferences.cbegin(); it != preferences.cend(); ++it)
                all.insert(it.key(), it.value());
            return MethodReply::success(all);
        }
        if (call.method == QLatin1String("takeNotice")) {
            // The exchange empties the field as it reads it, so a second "takeNotice" answers null
            // unless the test sets a new notice.
            const std::optional<QString> notice = std::exchange(preferencesNotice, std::nullopt);
            return MethodReply::success(notice ? QCborValue(*notice) : QCborValue(QCborValue::Null));
        }
        // Checked before the map is touched: with "theme" in failingKeys, writing or removing
        // "theme" gives an error and the old value stays.
        if (failingKeys.contains(key))
            return MethodReply::error(QStringLiteral("fake-failure"), QStringLiteral("failing on purpose: ") + key);
        if (call.method == QLatin1String("remove"))
            preferences.remove(key);
        else
            preferences.insert(key, arguments.value(QStringLiteral("value")));
        return MethodReply::success();
    }

    // Declared before the registry because the registry is built on it. Destruction runs in
    // reverse, so the messenger is still there when the plug-ins clear their handlers.
    LocalBinaryMessenger m_messenger;
    PluginRegistry m_registry;
};

} // namespace qv::test
