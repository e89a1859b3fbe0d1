/*
 * Asks the paths plug-in for the temporary directory through its client and checks both outcomes:
 * a folder of the user's own below the system's temporary directory, or an exception when the base
 * directory does not exist.
 */
#include "host/linux/paths_plugin.h"

#include "host/private_directory_support.h"
#include "platform/channel/local_binary_messenger.h"
#include "platform/channel/platform_exception.h"
#include "platform/clients/paths_client.h"

#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::permissionsOf;
using test::privateDirectoryName;

TEST(PathsPlugin, TemporaryDirectoryIsPrivateToTheUser)
{
    QTemporaryDir system;
    // Set before the plug-in is built and removed only after the answer, so the variable holds
    // whenever the plug-in reads it.
    qputenv("TMPDIR", QFile::encodeName(system.path()));
    LocalBinaryMessenger messenger;
    PathsPlugin plugin(messenger);
    const QString path = test::awaitTask(PathsClient(messenger).temporaryDirectory());
    qunsetenv("TMPDIR");
    EXPECT_EQ(path, system.path() + privateDirectoryName());
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(permissionsOf(path), mode_t(0700));
}

TEST(PathsPlugin, TheClientThrowsWhenThereIsNoDirectory)
{
    LocalBinaryMessenger messenger;
    PathsPlugin plugin(messenger, QStringLiteral("/nonexistent/qv"));
    EXPECT_THROW(test::awaitTask(PathsClient(messenger).temporaryDirectory()), PlatformException);
}

} // namespace
} // namespace qv
