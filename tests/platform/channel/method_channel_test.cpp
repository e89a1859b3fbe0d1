/*
 * Exercises method calls end to end: a caller encodes a call, a messenger carries the bytes to the
 * handler set under the same channel name, and the reply travels back. The same echo handler
 * serves a plain local messenger and a host and App pair joined by the bridge, in both directions.
 * Further tests cover bad bytes, unanswered calls and the registry that owns plug-ins. Handler and
 * caller meet only through the messenger and the channel name, so both ends must use the same
 * name.
 */
#include "platform/channel/foreign_binary_messenger.h"
#include "platform/channel/local_binary_messenger.h"
#include "platform/channel/method_channel.h"
#include "platform/channel/platform_exception.h"
#include "platform/channel/standard_method_codec.h"
#include "platform/host/messenger_bridge.h"
#include "platform/host/plugin_registry.h"

#include "support/await_task.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <stdexcept>

namespace qv {
namespace {

// A plug-in side that echoes, fails, throws or stays silent depending on the method.
void installEchoHandler(MethodChannel &channel)
{
    // Four outcomes hang on the method name; a name outside the three tested here ends in the
    // not-implemented reply.
    channel.setMethodCallHandler([](MethodCall call) -> QCoro::Task<MethodReply> {
        if (call.method == QLatin1String("echo"))
            co_return MethodReply::success(call.arguments);
        if (call.method == QLatin1String("fail"))
            co_return MethodReply::error(QStringLiteral("bad"), QStringLiteral("it failed"), call.arguments);
        if (call.method == QLatin1String("throw"))
            throw std::runtime_error("handler blew up");
        co_return MethodReply::notImplemented();
    });
}

// The host side and the App side joined through the C interface, as the engine joins them.
struct BridgedMessengers {
    // The order of these members matters: the bridge needs the host messenger and the App side
    // needs the bridge's interface. They are built top to bottom and destroyed in reverse, so
    // neither outlives what it refers to.
    LocalBinaryMessenger host;
    MessengerBridge bridge{host};
    ForeignBinaryMessenger app{*bridge.api()};
};

TEST(MethodChannel, RepliesReachTheCallerOverEveryMessenger)
{
    BridgedMessengers bridged;
    LocalBinaryMessenger local;
    // In the first pass one messenger plays both sides; in the second the call crosses the bridge
    // from the App to the host. The expectations are the same for both.
    for (auto [hostSide, appSide] :
         {std::pair<BinaryMessenger *, BinaryMessenger *>{&local, &local}, {&bridged.host, &bridged.app}}) {
        MethodChannel plugin(*hostSide, QStringLiteral("test/echo"));
        installEchoHandler(plugin);
        const MethodChannel caller(*appSide, QStringLiteral("test/echo"));

        EXPECT_EQ(test::awaitTask(caller.invoke(QStringLiteral("echo"), QStringLiteral("hé"))),
                  MethodReply::success(QStringLiteral("hé")));
        // The argument 3 comes back as the error's details, which shows that details cross the
        // messenger as well.
        EXPECT_EQ(test::awaitTask(caller.invoke(QStringLiteral("fail"), 3)),
                  MethodReply::error(QStringLiteral("bad"), QStringLiteral("it failed"), 3));
        EXPECT_EQ(test::awaitTask(caller.invoke(QStringLiteral("other"))), MethodReply::notImplemented());
        // An exception leaving the handler reaches the caller as an error reply carrying the
        // exception's text, not as an exception.
        const MethodReply thrown = test::awaitTask(caller.invoke(QStringLiteral("throw")));
        EXPECT_EQ(thrown.errorCode(), QString::fromLatin1(reply_codes::Internal));
        EXPECT_EQ(thrown.errorMessage(), QStringLiteral("handler blew up"));

        const MethodChannel nobody(*appSide, QStringLiteral("test/nobody"));
        EXPECT_EQ(test::awaitTask(nobody.invoke(QStringLiteral("echo"))), MethodReply::notImplemented());
    }
}

TEST(MethodChannel, CallThrowsForErrorsAndMissingImplementations)
{
    LocalBinaryMessenger messenger;
    MethodChannel plugin(messenger, QStringLiteral("test/echo"));
    installEchoHandler(plugin);
    const MethodChannel caller(messenger, QStringLiteral("test/echo"));

    // Unlike invoke, which hands back the whole reply, call returns the bare result and turns the
    // other two kinds of reply into exceptions.
    EXPECT_EQ(test::awaitTask(caller.call(QStringLiteral("echo"), 5)), QCborValue(5));
    const std::pair<const char *, const char *> failures[] = {{"fail", "bad"}, {"other", "not-implemented"}};
    for (const auto &[method, code] : failures) {
        try {
            test::awaitTask(caller.call(QString::fromLatin1(method)));
            // Reached only if the call returned normally, which would otherwise pass unnoticed.
            ADD_FAILURE() << method << " did not throw";
        } catch (const PlatformException &e) {
            EXPECT_EQ(e.code(), QString::fromLatin1(code)) << method;
        }
    }
}

TEST(MethodChannel, MalformedCallBytesGetAnErrorReply)
{
    LocalBinaryMessenger messenger;
    MethodChannel plugin(messenger, QStringLiteral("test/echo"));
    installEchoHandler(plugin);
    QByteArray replyBytes;
    bool replied = false;
    // Sent straight through the messenger, because a MethodChannel would only produce well-formed
    // calls. The callback writes to locals, so the test waits for it before they go out of scope.
    messenger.send(QStringLiteral("test/echo"), QByteArray::fromHex("ff00"), [&](const QByteArray &bytes) {
        replyBytes = bytes;
        replied = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return replied; }));
    EXPECT_EQ(StandardMethodCodec::decodeReply(replyBytes).errorCode(),
              QString::fromLatin1(reply_codes::MalformedCall));
}

TEST(MethodChannel, HostCanCallHandlersTheAppSets)
{
    BridgedMessengers bridged;
    MethodChannel appHandler(bridged.app, QStringLiteral("test/app"));
    installEchoHandler(appHandler);
    const MethodChannel hostCaller(bridged.host, QStringLiteral("test/app"));
    EXPECT_EQ(test::awaitTask(hostCaller.invoke(QStringLiteral("echo"), 7)), MethodReply::success(7));
    // An empty function takes the handler away, so the same call that returned 7 is now not
    // implemented.
    appHandler.setMethodCallHandler({});
    EXPECT_EQ(test::awaitTask(hostCaller.invoke(QStringLiteral("echo"), 7)), MethodReply::notImplemented());
}

TEST(MethodChannel, DroppedRepliesReadAsNotImplemented)
{
    LocalBinaryMessenger messenger;
    // The handler lets its reply object go without calling it. The caller must still get an
    // answer, or awaiting it would never finish.
    messenger.setMessageHandler(QStringLiteral("test/silent"), [](const QByteArray &, BinaryReply) {});
    const MethodChannel caller(messenger, QStringLiteral("test/silent"));
    EXPECT_EQ(test::awaitTask(caller.invoke(QStringLiteral("anything"))), MethodReply::notImplemented());
}

class CountedPlugin : public Plugin {
public:
    // The counter is held by reference and touched again in the destructor, so it has to outlive
    // the plug-in.
    explicit CountedPlugin(int &alive) : m_alive(alive) { ++m_alive; }
    ~CountedPlugin() override { --m_alive; }

private:
    int &m_alive;
};

TEST(PluginRegistry, HandsOutOneRegistrarPerNameAndOwnsThePlugins)
{
    LocalBinaryMessenger messenger;
    int alive = 0;
    {
        PluginRegistry registry(messenger);
        PluginRegistrar *first = registry.registrarForPlugin(QStringLiteral("First"));
        // Stops the test here, since the pointer is used in the next lines.
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(&first->messenger(), &messenger);
        first->addPlugin(std::make_unique<CountedPlugin>(alive));
        registry.registrarForPlugin(QStringLiteral("Second"))->addPlugin(std::make_unique<CountedPlugin>(alive));
        // A name is given out once; the refused request adds no second entry to the names below.
        EXPECT_EQ(registry.registrarForPlugin(QStringLiteral("First")), nullptr);
        EXPECT_EQ(registry.pluginNames(), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
        EXPECT_EQ(alive, 2);
    }
    // The registry's scope has closed, and both plug-ins went with it.
    EXPECT_EQ(alive, 0);
}

} // namespace
} // namespace qv
