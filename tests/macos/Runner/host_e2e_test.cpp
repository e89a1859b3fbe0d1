/*
 * Runs the built program as a child process against a throwaway home directory and looks at its
 * effects from outside. The test plants a staging folder, starts the host offscreen, waits until
 * the folder is gone, then stops the process. The folder has to exist before the start, because
 * its disappearance is the sign that the App came up and reached the plug-in.
 */
#include "support/event_loop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The real host starts the real App offscreen; the App asks the paths plug-in for the temporary
// directory over the channel and clears the staging folder an earlier run left there.
TEST(Host, StartsTheAppWhichReachesThePathsPlugin)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString systemTemp = home.path() + QStringLiteral("/tmp");
    // The user id is part of the folder name, so for user 1000 this is <home>/tmp/quorvellan-1000.
    // The test must build the same path as the program, or nothing would be cleared.
    const QString privateTemp = systemTemp + QStringLiteral("/quorvellan-") + QString::number(getuid());
    ASSERT_TRUE(QDir().mkpath(privateTemp + QStringLiteral("/data/run")));
    QFile::setPermissions(privateTemp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile staged(privateTemp + QStringLiteral("/data/run/output.csv"));
    ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
    staged.write("a,b\n");
    staged.close();

    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("TMPDIR"), systemTemp);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // With this variable gone, HOME alone decides where the configuration lives.
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(QStringLiteral(QV_BINARY_DIR "/bin/quorvellan"), {});
    ASSERT_TRUE(host.waitForStarted(10000)) << host.errorString().toStdString();

    const bool cleared = qv::test::waitUntil(
        [&] { return !QFileInfo::exists(privateTemp + QStringLiteral("/data")); }, 20000);
    // Sampled before the kill, after which the process would count as stopped in every case.
    const bool stillRunning = host.state() == QProcess::Running;
    host.kill();
    host.waitForFinished(10000);
    const std::string output = host.readAll().toStdString();
    EXPECT_TRUE(cleared) << output;
    EXPECT_TRUE(stillRunning) << output;
    EXPECT_TRUE(QFileInfo(privateTemp).isDir());
    EXPECT_EQ(output.find("could not start"), std::string::npos) << output;
}

} // namespace
