/*
 * Runs the host program on an X display of its own and handles it from outside, for tests of the
 * whole application. A start brings up Xvfb if needed, launches the host with private folders and
 * a preloaded probe, and waits until the probe reports an active main window. Closing goes through
 * the X server as a window manager's request would, while other programs are run against the same
 * display. Once the host has ended it can be started again, with the same folders and thus the
 * data it saved.
 */
#include "support/e2e/e2e_app.h"

#include "support/e2e/e2e_app_shared.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace qv::test {

namespace e2e {

// Handles events for at least the given time. The loop runs once even for 0, which then only
// handles what is pending and doesn't sleep.
void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (t.elapsed() < ms)
            QThread::msleep(5);
    } while (t.elapsed() < ms);
}

// Waits in short slices so that this process's own events go on meanwhile. On a timeout it only
// returns false, and ending the process is left to the caller. A process that never started counts
// as ended, so callers check waitForStarted first.
bool waitProcess(QProcess &process, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (process.state() != QProcess::NotRunning) {
        if (t.elapsed() > timeoutMs)
            return false;
        process.waitForFinished(20);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace e2e

namespace {

using e2e::describeMatch;
using e2e::spin;
using e2e::toMatch;
using e2e::waitProcess;

QString hostPath()
{
    return QStringLiteral(QV_E2E_HOST);
}

QString appPath()
{
    return QStringLiteral(QV_E2E_APP);
}

QString probePath()
{
    return QStringLiteral(QV_E2E_PROBE);
}

// A sanitizer runtime must come first of all preloaded libraries.
QString preloadList()
{
    const QString first = QStringLiteral(QV_E2E_PRELOAD_FIRST);
    return first.isEmpty() ? probePath() : first + QLatin1Char(':') + probePath();
}

QString tail(const QString &text, int chars)
{
    return text.size() <= chars ? text : QStringLiteral("…") + text.right(chars);
}

QString readText(const QString &path)
{
    // A file that can't be opened reads as empty text, the same as an empty file.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

// What a window manager sends when a person closes the window: a WM_PROTOCOLS client message
// carrying WM_DELETE_WINDOW. Returns what went wrong, or nothing.
std::string sendDeleteWindow(const QString &display, quint64 window)
{
    int screen = 0;
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), &screen);
    // xcb_connect hands back an object even when connecting failed, so the error is asked for
    // separately and the object still has to be disconnected.
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return "cannot connect to display " + display.toStdString();
    }
    // Atom numbers belong to the server, so they are asked for on this connection. The reply is
    // allocated by xcb and freed here; no reply gives the none atom.
    auto atom = [c](const char *name) {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // The checked form lets xcb_request_check wait for the server's verdict. That also makes sure
    // the message has arrived before the connection is closed. With an empty event mask the server
    // sends it to the client that created the window.
    xcb_void_cookie_t cookie = xcb_send_event_checked(c, 0, xcb_window_t(window), XCB_EVENT_MASK_NO_EVENT,
                                                      reinterpret_cast<const char *>(&event));
    xcb_generic_error_t *error = xcb_request_check(c, cookie);
    std::string result;
    if (error) {
        result = "the X server refused the message (error " + std::to_string(error->error_code) + ")";
        std::free(error);
    }
    xcb_disconnect(c);
    return result;
}

QString safeFileName(QString name)
{
    // Slashes from parameterised tests must not become folders: Suite/Dialog.Opens/0 turns into
    // Suite_Dialog.Opens_0. Different names can end up the same.
    for (QChar &ch : name)
        if (!ch.isLetterOrNumber() && ch != QLatin1Char('.') && ch != QLatin1Char('-') && ch != QLatin1Char('_'))
            ch = QLatin1Char('_');
    return name;
}

} // namespace

std::string E2eApp::skipReason()
{
    // Names the first thing that is missing; an empty text means that the tests can run.
    for (const char *program : {"Xvfb", "xdotool", "import"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return std::string(program) + " is not installed (scripts/install-deps.sh installs it)";
    for (const QString &file : {hostPath(), appPath(), probePath()})
        if (!QFileInfo::exists(file))
            return file.toStdString() + " is not built";
    return {};
}

E2eApp::E2eApp(QString runName) : m_runName(std::move(runName))
{
    // Outside a running test there is no test info, and the plain name e2e is used.
    if (m_runName.isEmpty()) {
        const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
        m_runName = info ? QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.')
                + QString::fromLatin1(info->name())
                         : QStringLiteral("e2e");
    }
    m_runName = safeFileName(m_runName);
    m_runDir = QStringLiteral(QV_BINARY_DIR "/e2e-runs/") + m_runName;
    m_picturesDir = QStringLiteral(QV_BINARY_DIR "/e2e-pictures/") + m_runName;
    // What an earlier run of this name left is removed. Two objects alive with the same name would
    // therefore delete each other's files, so a test that needs two must name them.
    QDir(m_runDir).removeRecursively();
    QDir(m_picturesDir).removeRecursively();
    for (const QString &dir : {homeDir(), configHome(), tempDir(), m_runDir + QStringLiteral("/runtime"),
                               m_runDir + QStringLiteral("/cache"), m_runDir + QStringLiteral("/data"), m_picturesDir})
        QDir().mkpath(dir);
    // The runtime folder has to be open to its owner alone, as the XDG rules ask and Qt checks.
    QFile::setPermissions(m_runDir + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A socket path has about a hundred bytes at most; the system's temporary folder keeps it short.
    QTemporaryDir socketDir(QDir::tempPath() + QStringLiteral("/qv-e2e-XXXXXX"));
    // The QTemporaryDir object ends with this constructor and would take the folder with it; the
    // destructor of E2eApp removes it instead.
    socketDir.setAutoRemove(false);
    m_socketDir = socketDir.path();
    m_socketPath = m_socketDir + QStringLiteral("/probe");
}

E2eApp::~E2eApp()
{
    // The host ends before its display does, so it never loses the X server while running. Xvfb is
    // first asked to end, which lets it clear away its lock file and socket, and is killed only
    // after five seconds.
    kill();
    m_probe.reset();
    if (m_xvfb) {
        m_xvfb->terminate();
        if (!m_xvfb->waitForFinished(5000)) {
            m_xvfb->kill();
            m_xvfb->waitForFinished(5000);
        }
    }
    if (!m_socketDir.isEmpty())
        QDir(m_socketDir).removeRecursively();
}

void E2eApp::setEnv(const QString &name, const QString &value)
{
    // Takes effect at the next start. For a name given twice the later value wins.
    m_env.emplace_back(name, value);
}

testing::AssertionResult E2eApp::startDisplay()
{
    // Later starts share the display; a new one is made only when Xvfb has ended, and its number
    // may then differ.
    if (m_xvfb && m_xvfb->state() == QProcess::Running)
        return testing::AssertionSuccess();
    m_xvfb = std::make_unique<QProcess>();
    // -displayfd 1: the server picks a free display itself and writes its number to stdout, so
    // tests running at once never race for one.
    m_xvfb->setStandardErrorFile(m_runDir + QStringLiteral("/xvfb.log"));
    m_xvfb->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_xvfb->waitForStarted(10000))
        return testing::AssertionFailure() << "Xvfb did not start: " << m_xvfb->errorString().toStdString();
    QByteArray out;
    QElapsedTimer t;
    t.start();
    // The number can arrive in pieces, so the line end is waited for: 99 and a newline become :99.
    // A server that ends early stops the wait at once.
    while (!out.contains('\n')) {
        if (t.elapsed() > kStartMs || m_xvfb->state() != QProcess::Running)
            return testing::AssertionFailure()
                << "Xvfb named no display: " << readText(m_runDir + QStringLiteral("/xvfb.log")).toStdString();
        m_xvfb->waitForReadyRead(100);
        out += m_xvfb->readAllStandardOutput();
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(out.trimmed());
    return testing::AssertionSuccess();
}

QProcessEnvironment E2eApp::hostEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These would tie the host to the desktop the tests are run from: its message bus, session,
    // theme or scaling, which change what is drawn and where.
    for (const char *drop : {"DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY", "WAYLAND_DISPLAY", "QT_SCALE_FACTOR",
                             "QT_SCREEN_SCALE_FACTORS", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE",
                             "SESSION_MANAGER", "XDG_CURRENT_DESKTOP"})
        env.remove(QString::fromLatin1(drop));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), homeDir());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_runDir + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_runDir + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runDir + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("TMPDIR"), tempDir());
    env.insert(QStringLiteral("QV_PROBE_SOCKET"), m_socketPath);
    env.insert(QStringLiteral("LD_PRELOAD"), preloadList());
    // The test's own values go in last, so they can replace those above or put back a dropped one,
    // such as the address of a private message bus.
    for (const auto &[name, value] : m_env)
        env.insert(name, value);
    return env;
}

testing::AssertionResult E2eApp::start(const QStringList &arguments)
{
    if (running())
        return testing::AssertionFailure() << "start: the app is still running";
    if (testing::AssertionResult display = startDisplay(); !display)
        return display;
    // Each start writes its own pair of output files, and the count tells outputText which pair is
    // the latest.
    ++m_startCount;
    // The old connection and socket file belong to the previous host. A left-over file would keep
    // the new one from listening on the same path.
    m_probe.reset();
    QFile::remove(m_socketPath);
    m_host = std::make_unique<QProcess>();
    m_host->setProcessEnvironment(hostEnvironment());
    m_host->setWorkingDirectory(homeDir());
    m_host->setStandardOutputFile(m_runDir + QStringLiteral("/app-%1.stdout").arg(m_startCount));
    m_host->setStandardErrorFile(m_runDir + QStringLiteral("/app-%1.stderr").arg(m_startCount));
    m_host->start(hostPath(), arguments);
    if (!m_host->waitForStarted(10000))
        return testing::AssertionFailure() << "the host did not start: " << m_host->errorString().toStdString();
    std::optional<TopWindow> window;
    // The window's id is waited for as well as its visibility, since xdotool needs it to give the
    // focus below.
    if (testing::AssertionResult shown = waitUntil(
            "the main window to show (and the probe to answer)",
            [&] {
                window = mainWindow();
                return window && window->visible && window->id != 0;
            },
            kStartMs);
        !shown)
        return shown;
    // No window manager gives the window the keyboard focus; set it as one would.
    if (testing::AssertionResult focused =
            tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::number(window->id)});
        !focused)
        return focused;
    return waitUntil("the main window to become active", [&] {
        window = mainWindow();
        return window && window->active;
    });
}

// Runs a second host with the same folders and display while the first may be running, and waits
// for its end. Gives its exit code, or -1 when it didn't start, crashed or had to be killed after
// the timeout. What it printed is handed over in each of these cases.
int E2eApp::startAnother(const QStringList &arguments, int timeoutMs, QString *output)
{
    QProcess other;
    QProcessEnvironment env = hostEnvironment();
    // Without the probe the second process can't interfere with the socket over which the first
    // one is asked.
    env.remove(QStringLiteral("QV_PROBE_SOCKET"));
    env.remove(QStringLiteral("LD_PRELOAD"));
    other.setProcessEnvironment(env);
    other.setWorkingDirectory(homeDir());
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(hostPath(), arguments);
    const bool ended = other.waitForStarted(10000) && waitProcess(other, timeoutMs);
    if (!ended) {
        other.kill();
        other.waitForFinished(10000);
    }
    if (output)
        *output = QString::fromLocal8Bit(other.readAll());
    return ended && other.exitStatus() == QProcess::NormalExit ? other.exitCode() : -1;
}

bool E2eApp::running() const
{
    return m_host && m_host->state() != QProcess::NotRunning;
}

QString E2eApp::screenshot(const QString &stepName)
{
    if (m_display.isEmpty())
        return {};
    // The number keeps the pictures in the order they were taken: the third, for a step called
    // save dialog, is 03-save_dialog.png.
    const QString path = m_picturesDir
        + QStringLiteral("/%1-%2.png").arg(++m_pictureCount, 2, 10, QLatin1Char('0')).arg(safeFileName(stepName));
    // The host's own drawing is asynchronous; a short pause lets the last repaint reach the server.
    spin(150);
    QProcess import;
    // Built from the system's environment and not the host's, so the probe isn't preloaded into
    // import.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    import.setProcessEnvironment(env);
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    // The last picture stays the earlier one when taking this one fails.
    if (!import.waitForStarted(10000) || !waitProcess(import, kWaitMs) || import.exitCode() != 0)
        return {};
    m_lastPicture = path;
    return path;
}

// Gives the host's exit code, -2 when it crashed, and -1 when it was never started or couldn't be
// closed. A host that has already ended just gives its result, without failing the test.
int E2eApp::closeWindow(int timeoutMs)
{
    if (!running())
        return m_host ? (m_host->exitStatus() == QProcess::CrashExit ? -2 : m_host->exitCode()) : -1;
    const std::optional<TopWindow> window = mainWindow();
    if (!window) {
        ADD_FAILURE() << "closeWindow: no main window";
        kill();
        return -1;
    }
    if (const std::string error = sendDeleteWindow(m_display, window->id); !error.empty()) {
        ADD_FAILURE() << "closeWindow: " << error;
        kill();
        return -1;
    }
    // The host may be gone at any moment now, so the probe connection is given up before the wait.
    // The process object stays, as the exit code is read from it.
    m_probe.reset();
    if (!waitProcess(*m_host, timeoutMs)) {
        // The host is killed after the failure is noted; left running, it would make the next
        // start refuse.
        ADD_FAILURE() << "closeWindow: the app did not end within " << timeoutMs / 1000 << " s";
        kill();
        return -1;
    }
    return m_host->exitStatus() == QProcess::CrashExit ? -2 : m_host->exitCode();
}

void E2eApp::kill()
{
    m_probe.reset();
    if (running()) {
        // A killed process counts as crashed, so closeWindow after this returns -2.
        m_host->kill();
        m_host->waitForFinished(10000);
    }
}

std::string E2eApp::output() const
{
    return outputText().toStdString();
}

QString E2eApp::outputText() const
{
    if (m_startCount == 0)
        return {};
    const QString out = readText(m_runDir + QStringLiteral("/app-%1.stdout").arg(m_startCount));
    const QString err = readText(m_runDir + QStringLiteral("/app-%1.stderr").arg(m_startCount));
    return QStringLiteral("--- app stdout ---\n%1--- app stderr ---\n%2").arg(out, err);
}

// Read from disk on each call, so it shows what the host has written so far. A missing or
// unreadable file gives an empty object.
QJsonObject E2eApp::preferences() const
{
    QFile f(preferencesPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

std::vector<QJsonObject> E2eApp::storedPipelines() const
{
    const QJsonObject all = preferences();
    std::vector<QJsonObject> out;
    // The ids are listed under one key, and each id is itself a key whose value is the pipeline as
    // JSON text, hence the second parse. An id without such a text still gives an object, holding
    // only its id, so the result has as many entries as the list.
    for (const QJsonValue &id : all.value(QStringLiteral("ids")).toArray()) {
        QJsonObject pipeline =
            QJsonDocument::fromJson(all.value(id.toString()).toString().toUtf8()).object();
        pipeline.insert(QStringLiteral("id"), id);
        out.push_back(pipeline);
    }
    return out;
}

// Runs a program on the test's display while this process's events go on. Not starting, not
// finishing in time, a crash and a nonzero exit code all count as failure.
testing::AssertionResult E2eApp::tool(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.remove(QStringLiteral("XAUTHORITY"));
    process.setProcessEnvironment(env);
    // Error output is merged in, so the failure message can quote what the program complained
    // about.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const std::string command = (program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '))).toStdString();
    if (!process.waitForStarted(10000))
        return failure(command + " did not start: " + process.errorString().toStdString());
    if (!waitProcess(process, timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return failure(command + " did not finish");
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return failure(command + " failed: " + QString::fromLocal8Bit(process.readAll()).toStdString());
    return testing::AssertionSuccess();
}

// Gathers what is needed to understand a failure after the run. The picture comes from screenshot,
// which runs import itself: going through tool would lead back here when the display is broken.
testing::AssertionResult E2eApp::failure(const std::string &what)
{
    testing::AssertionResult r = testing::AssertionFailure() << what;
    const QString picture = screenshot(QStringLiteral("failure"));
    r << "\n  screenshot: " << (picture.isEmpty() ? std::string("(none)") : picture.toStdString());
    // A probe that doesn't answer, as after a crash, leaves out the widget list, and the rest is
    // still reported.
    if (const std::optional<QJsonObject> dump = ask({{QStringLiteral("op"), QStringLiteral("dump")}})) {
        QString lines;
        for (const QJsonValue &v : dump->value(QStringLiteral("matches")).toArray())
            lines += QString::fromStdString(describeMatch(toMatch(v.toObject()))) + QLatin1Char('\n');
        // The count was raised by the picture just taken, so both files share a number, such as
        // 04-failure.png and 04-failure-widgets.txt.
        const QString path = m_picturesDir + QStringLiteral("/%1-failure-widgets.txt").arg(m_pictureCount, 2, 10, QLatin1Char('0'));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(lines.toUtf8());
        r << "\n  visible widgets: " << path.toStdString();
    }
    r << "\n" << tail(outputText(), 3000).toStdString();
    return r;
}

} // namespace qv::test
