#include "support/event_loop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Starts `host` with its own HOME and temporary directory, in which an earlier run left a staged
// file; returns what went wrong, or nothing when the App cleared the staging folder.
std::string startAndWatchStagingFolder(const QString &host)
{
    QTemporaryDir home;
    const QString systemTemp = home.path() + QStringLiteral("/tmp");
    const QString privateTemp = systemTemp + QStringLiteral("/quorvellan-") + QString::number(getuid());
    if (!QDir().mkpath(privateTemp + QStringLiteral("/data/run")))
        return "cannot prepare " + privateTemp.toStdString();
    QFile::setPermissions(privateTemp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile staged(privateTemp + QStringLiteral("/data/run/output.csv"));
    if (!staged.open(QIODevice::WriteOnly))
        return "cannot stage a file";
    staged.write("a,b\n");
    staged.close();

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("TMPDIR"), systemTemp);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(host, {});
    if (!process.waitForStarted(10000))
        return process.errorString().toStdString();

    const bool cleared =
        qv::test::waitUntil([&] { return !QFileInfo::exists(privateTemp + QStringLiteral("/data")); }, 20000);
    const bool stillRunning = process.state() == QProcess::Running;
    process.kill();
    process.waitForFinished(10000);
    const std::string output = process.readAll().toStdString();
    if (!cleared || !stillRunning || !QFileInfo(privateTemp).isDir()
        || output.find("could not start") != std::string::npos)
        return "the App did not clear the staging folder: " + output;
    return {};
}

// The real host starts the real App offscreen, from the build tree and from an installed tree;
// the App asks the paths plug-in for the temporary directory over the channel and clears the
// staging folder an earlier run left there.
TEST(Host, StartsTheAppWhichReachesThePathsPlugin)
{
    QTemporaryDir prefix;
    QProcess install;
    install.start(
        QStringLiteral(QV_CMAKE_COMMAND),
        {QStringLiteral("--install"), QStringLiteral(QV_BINARY_DIR), QStringLiteral("--prefix"), prefix.path()});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo::exists(prefix.path() + QStringLiteral("/lib/libApp.so")));

    const std::pair<const char *, QString> hosts[] = {
        {"build tree", QStringLiteral(QV_BINARY_DIR "/bin/quorvellan")},
        {"installed", prefix.path() + QStringLiteral("/bin/quorvellan")},
    };
    for (const auto &[where, host] : hosts)
        EXPECT_EQ(startAndWatchStagingFolder(host), "") << where;
}

} // namespace
