// Real copies of the built program started on one profile (one HOME): the first runs, every later
// start hands its location to it and ends before anything of the App runs, so no two copies ever
// hold the settings and pipelines of one profile in memory and overwrite each other's.
#include "support/e2e/e2e_app.h"
#include "support/event_loop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kHost = QStringLiteral(QV_BINARY_DIR "/bin/quorvellan");

// One start of the program on the profile in `home`, offscreen, its services out of reach.
class Copy {
public:
    Copy(const QString &home, const QStringList &arguments = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QV_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
        environment.insert(QStringLiteral("QV_IDENTITY_URL"), QStringLiteral("http://127.0.0.1:9"));
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        QDir().mkpath(home + QStringLiteral("/tmp"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(kHost, arguments);
        m_process.waitForStarted(10000);
    }
    ~Copy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    QProcess &process() { return m_process; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    const QString &output()
    {
        m_output += QString::fromLocal8Bit(m_process.readAll());
        return m_output;
    }
    bool says(const QString &text, int timeoutMs = 20000)
    {
        return qv::test::waitUntil([&] { return output().contains(text); }, timeoutMs, 20);
    }
    // Ended by itself, with `code`.
    bool endedWith(int code, int timeoutMs = 20000)
    {
        const bool ended = qv::test::waitUntil([&] { return !running(); }, timeoutMs, 20);
        output();
        return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == code;
    }

private:
    QProcess m_process;
    QString m_output;
};

QString socketOf(const QString &home)
{
    return home + QStringLiteral("/.config/quorvellan/instance.socket");
}

bool listening(const QString &home)
{
    return qv::test::waitUntil([&] { return QFileInfo::exists(socketOf(home)); }, 20000, 20);
}

// A share link given to a later start opens in the running copy; a start without one brings that
// copy's window forward. Neither later start runs the App; a copy on another profile runs beside.
TEST(SingleInstance, ALaterStartHandsItsLocationToTheRunningCopyAndEnds)
{
    QTemporaryDir home;
    Copy first(home.path());
    ASSERT_TRUE(listening(home.path())) << first.output().toStdString();

    Copy linked(home.path(), {QStringLiteral("share/abcde")});
    EXPECT_TRUE(linked.endedWith(0)) << linked.output().toStdString();
    EXPECT_TRUE(linked.output().contains("already open on this profile")) << linked.output().toStdString();
    EXPECT_TRUE(first.says("a later start handed over share/abcde - opened")) << first.output().toStdString();

    Copy plain(home.path());
    EXPECT_TRUE(plain.endedWith(0)) << plain.output().toStdString();
    EXPECT_TRUE(first.says("a later start on this profile raised this window")) << first.output().toStdString();

    Copy notALink(home.path(), {QStringLiteral("/etc/passwd")});
    EXPECT_TRUE(notALink.endedWith(0)) << notALink.output().toStdString();
    EXPECT_TRUE(first.says("a later start handed over /etc/passwd - it names nothing to open"))
        << first.output().toStdString();

    QTemporaryDir otherHome;
    Copy other(otherHome.path());
    EXPECT_TRUE(listening(otherHome.path())) << other.output().toStdString();
    EXPECT_TRUE(other.running());
    EXPECT_TRUE(first.running()) << first.output().toStdString();
}

// Whether a running copy holds the profile in `home`.
bool held(const QString &home)
{
    const QByteArray path = QFile::encodeName(home + QStringLiteral("/.config/quorvellan/instance.lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return taken;
}

// A copy killed outright leaves its lock file and socket behind; neither blocks the next start,
// which becomes the running copy that later starts go to.
TEST(SingleInstance, AKilledCopyBlocksNoStart)
{
    QTemporaryDir home;
    {
        Copy killed(home.path());
        ASSERT_TRUE(listening(home.path())) << killed.output().toStdString();
        ASSERT_TRUE(held(home.path()));
        killed.process().kill();
        ASSERT_TRUE(killed.process().waitForFinished(10000));
    }
    ASSERT_TRUE(QFileInfo::exists(socketOf(home.path())));
    ASSERT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/.config/quorvellan/instance.lock")));
    ASSERT_FALSE(held(home.path()));

    Copy next(home.path());
    ASSERT_TRUE(qv::test::waitUntil([&] { return held(home.path()); }, 20000, 20)) << next.output().toStdString();
    Copy later(home.path(), {QStringLiteral("share/fghij")});
    EXPECT_TRUE(later.endedWith(0)) << later.output().toStdString();
    EXPECT_TRUE(next.says("a later start handed over share/fghij - opened")) << next.output().toStdString();
    EXPECT_TRUE(next.running()) << next.output().toStdString();
}

// A copy that holds the profile but never answers (here: this test holding the lock) keeps a later
// start from running beside it; that start says why in a window instead of going on.
TEST(SingleInstance, ALaterStartBesideACopyThatDoesNotAnswerSaysSoAndDoesNotRun)
{
    QTemporaryDir home;
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/.config/quorvellan")));
    const QByteArray path = QFile::encodeName(home.path() + QStringLiteral("/.config/quorvellan/instance.lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    Copy later(home.path());
    EXPECT_TRUE(later.says("that window does not answer", 40000)) << later.output().toStdString();
    EXPECT_TRUE(later.running()) << "the window that says so stays until it is closed";
    EXPECT_FALSE(later.output().contains("nothing to clear")) << "the App ran: " << later.output().toStdString();
    ::close(fd);
}

// Copies started at the same moment on a new profile: one of them runs, every other hands over.
TEST(SingleInstance, CopiesStartedTogetherLeaveOneRunning)
{
    QTemporaryDir home;
    std::vector<std::unique_ptr<Copy>> copies;
    for (int i = 0; i < 4; ++i)
        copies.push_back(std::make_unique<Copy>(home.path()));
    const auto runningCount = [&] {
        int n = 0;
        for (const auto &copy : copies)
            n += copy->running() ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(qv::test::waitUntil([&] { return runningCount() <= 1; }, 30000, 20));
    ASSERT_EQ(runningCount(), 1);
    for (const auto &copy : copies) {
        if (copy->running())
            continue;
        EXPECT_TRUE(copy->endedWith(0)) << copy->output().toStdString();
    }
    for (const auto &copy : copies) {
        if (!copy->running())
            continue;
        EXPECT_TRUE(qv::test::waitUntil([&] { return copy->output().count("raised this window") == 3; }, 20000, 20))
            << copy->output().toStdString();
    }
}

// In the real window: a share link given to a later start while the home page shows opens that
// shared pipeline in the window, as a start with the link would.
TEST(SingleInstance, AShareLinkGivenToALaterStartOpensInTheRunningWindow)
{
    using qv::test::E2eApp;
    if (const std::string why = E2eApp::skipReason(); !why.empty())
        GTEST_SKIP() << why;
    E2eApp app;
    // Nothing answers there: the shared page shows, then its failure.
    app.setEnv(QStringLiteral("QV_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitFor(qv::test::byText(QStringLiteral("Create a New Pipeline"))));
    QString output;
    EXPECT_EQ(app.startAnother({QStringLiteral("share/abcde")}, E2eApp::kWaitMs, &output), 0) << output.toStdString();
    ASSERT_TRUE(app.waitFor(qv::test::byName(QStringLiteral("sharedPipelinePage")))) << app.output();
    app.screenshot(QStringLiteral("handed-over"));
    ASSERT_EQ(app.closeWindow(), 0) << app.output();
}

} // namespace
