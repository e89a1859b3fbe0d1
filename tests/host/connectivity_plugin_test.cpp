/*
 * Sends requests from the connectivity and package-info clients to their host plug-ins over an
 * in-process messenger, and checks the answers that come back. Each plug-in is built on the
 * messenger before its client calls. The connectivity plug-in can be given a function that
 * supplies the reachability: the table test passes one, and the next test leaves the default in
 * place.
 */
#include "host/connectivity_plugin.h"
#include "host/package_info_plugin.h"

#include "platform/channel/local_binary_messenger.h"
#include "platform/clients/connectivity_client.h"
#include "platform/clients/package_info_client.h"

#include "support/await_task.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(ConnectivityPlugin, OnlyAKnownLackOfInternetCountsAsUnreachable)
{
    using R = QNetworkInformation::Reachability;
    const std::pair<std::optional<R>, bool> cases[] = {
        {std::nullopt, true},     {R::Unknown, true}, {R::Online, true},
        {R::Disconnected, false}, {R::Local, false},  {R::Site, false},
    };
    for (const auto &[reachability, reachable] : cases) {
        LocalBinaryMessenger messenger;
        // The init capture makes a copy under a new name, because C++17 lambdas cannot capture a
        // structured binding directly.
        ConnectivityPlugin plugin(messenger, [r = reachability] { return r; });
        EXPECT_EQ(test::awaitTask(ConnectivityClient(messenger).isInternetReachable()), reachable)
            << (reachability ? int(*reachability) : -1);
    }
}

TEST(ConnectivityPlugin, TheSystemsAnswerArrives)
{
    LocalBinaryMessenger messenger;
    ConnectivityPlugin plugin(messenger);
    // The result depends on the machine's network, so only an answer without an exception is
    // required.
    EXPECT_NO_THROW(test::awaitTask(ConnectivityClient(messenger).isInternetReachable()));
}

TEST(PackageInfoPlugin, AnswersTheProjectsNameAndVersion)
{
    LocalBinaryMessenger messenger;
    PackageInfoPlugin plugin(messenger);
    const PackageInfo info = test::awaitTask(PackageInfoClient(messenger).packageInfo());
    EXPECT_EQ(info.appName, QStringLiteral("quorvellan"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d+\.\d+\.\d+$)")).match(info.version).hasMatch())
        << info.version.toStdString();
}

} // namespace
} // namespace qv
