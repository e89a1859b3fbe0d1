#include "host/linux/paths_plugin.h"

#include "platform/channel/local_binary_messenger.h"
#include "platform/channel/platform_exception.h"
#include "platform/clients/paths_client.h"

#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

QString privateName()
{
    return QStringLiteral("/quorvellan-") + QString::number(getuid());
}

mode_t modeOf(const QString &path)
{
    struct stat info { };
    lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

TEST(PathsPlugin, TemporaryDirectoryIsPrivateToTheUser)
{
    QTemporaryDir system;
    qputenv("TMPDIR", QFile::encodeName(system.path()));
    LocalBinaryMessenger messenger;
    PathsPlugin plugin(messenger);
    const QString path = test::awaitTask(PathsClient(messenger).temporaryDirectory());
    qunsetenv("TMPDIR");
    EXPECT_EQ(path, system.path() + privateName());
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(modeOf(path), mode_t(0700));
}

TEST(PathsPlugin, RefusesWhatIsNotAPrivateDirectoryOfTheUser)
{
    struct Case {
        const char *name;
        std::function<void(const QString &path, const QString &base)> prepare;
        bool available;
    };
    const Case cases[] = {
        {"existing and private", [](const QString &p, const QString &) { mkdir(QFile::encodeName(p), 0700); }, true},
        {"existing and open to others (tightened)",
         [](const QString &p, const QString &) {
             mkdir(QFile::encodeName(p), 0777);
             chmod(QFile::encodeName(p), 0777);
         },
         true},
        {"a symbolic link to another directory",
         [](const QString &p, const QString &base) {
             QDir(base).mkdir(QStringLiteral("elsewhere"));
             QFile::link(base + QStringLiteral("/elsewhere"), p);
         },
         false},
        {"a file",
         [](const QString &p, const QString &) {
             QFile f(p);
             (void)f.open(QIODevice::WriteOnly);
         },
         false},
    };
    for (const Case &c : cases) {
        QTemporaryDir base;
        const QString path = base.path() + privateName();
        c.prepare(path, base.path());
        const MethodReply reply = PathsPlugin::privateTemporaryDirectory(base.path());
        EXPECT_EQ(reply.isSuccess(), c.available) << c.name << ": " << reply.errorMessage().toStdString();
        if (c.available) {
            EXPECT_EQ(reply.result().toString(), path) << c.name;
            EXPECT_EQ(modeOf(path), mode_t(0700)) << c.name;
        } else {
            EXPECT_EQ(reply.errorCode(), QStringLiteral("unavailable")) << c.name;
        }
    }
    const MethodReply missing = PathsPlugin::privateTemporaryDirectory(QStringLiteral("/nonexistent/qv"));
    EXPECT_EQ(missing.errorCode(), QStringLiteral("unavailable"));
}

TEST(PathsPlugin, TheClientThrowsWhenThereIsNoDirectory)
{
    LocalBinaryMessenger messenger;
    PathsPlugin plugin(messenger, QStringLiteral("/nonexistent/qv"));
    EXPECT_THROW(test::awaitTask(PathsClient(messenger).temporaryDirectory()), PlatformException);
}

} // namespace
} // namespace qv
