#include "support/e2e/e2e_app.h"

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
namespace {

constexpr int kPollMs = 100;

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

// Lets the test's own event loop turn (loopback fakes answer from it) for about `ms`.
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

Match toMatch(const QJsonObject &o)
{
    Match m;
    m.className = o.value(QStringLiteral("class")).toString();
    m.name = o.value(QStringLiteral("name")).toString();
    m.text = o.value(QStringLiteral("text")).toString();
    m.accessibleName = o.value(QStringLiteral("accessibleName")).toString();
    m.rect = QRect(o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt(),
                   o.value(QStringLiteral("width")).toInt(), o.value(QStringLiteral("height")).toInt());
    m.visible = o.value(QStringLiteral("visible")).toBool();
    m.hit = o.value(QStringLiteral("hit")).toBool();
    m.enabled = o.value(QStringLiteral("enabled")).toBool();
    m.focused = o.value(QStringLiteral("focused")).toBool();
    m.checked = o.value(QStringLiteral("checked")).toBool();
    m.item = o.value(QStringLiteral("item")).toBool();
    m.editable = o.value(QStringLiteral("editable")).toBool();
    m.window = o.value(QStringLiteral("window")).toString().toULongLong();
    if (o.value(QStringLiteral("field")).isObject())
        m.field = std::make_shared<Match>(toMatch(o.value(QStringLiteral("field")).toObject()));
    return m;
}

std::string describeMatch(const Match &m)
{
    return QStringLiteral("%1 \"%2\" text \"%3\" at %4,%5 %6x%7%8%9%10%11")
        .arg(m.className, m.name, m.text)
        .arg(m.rect.x())
        .arg(m.rect.y())
        .arg(m.rect.width())
        .arg(m.rect.height())
        .arg(m.visible ? QString() : QStringLiteral(" hidden"))
        .arg(m.hit ? QString() : QStringLiteral(" covered"))
        .arg(m.enabled ? QString() : QStringLiteral(" disabled"))
        .arg(m.focused ? QStringLiteral(" focused") : QString())
        .toStdString();
}

QString tail(const QString &text, int chars)
{
    return text.size() <= chars ? text : QStringLiteral("…") + text.right(chars);
}

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

// What a window manager sends when a person closes the window: a WM_PROTOCOLS client message
// carrying WM_DELETE_WINDOW. Returns what went wrong, or nothing.
std::string sendDeleteWindow(const QString &display, quint64 window)
{
    int screen = 0;
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), &screen);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return "cannot connect to display " + display.toStdString();
    }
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
    for (QChar &ch : name)
        if (!ch.isLetterOrNumber() && ch != QLatin1Char('.') && ch != QLatin1Char('-') && ch != QLatin1Char('_'))
            ch = QLatin1Char('_');
    return name;
}

} // namespace

std::string Find::describe() const
{
    QStringList parts;
    if (!name.isNull())
        parts << QStringLiteral("name \"%1\"").arg(name);
    if (!text.isNull())
        parts << QStringLiteral("text \"%1\"").arg(text);
    if (!textContains.isNull())
        parts << QStringLiteral("text containing \"%1\"").arg(textContains);
    if (!className.isNull())
        parts << QStringLiteral("class %1").arg(className);
    if (index > 0)
        parts << QStringLiteral("match #%1").arg(index);
    return QStringLiteral("widget with %1").arg(parts.join(QStringLiteral(", "))).toStdString();
}

std::string E2eApp::skipReason()
{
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
    if (m_runName.isEmpty()) {
        const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
        m_runName = info ? QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.')
                + QString::fromLatin1(info->name())
                         : QStringLiteral("e2e");
    }
    m_runName = safeFileName(m_runName);
    m_runDir = QStringLiteral(QV_BINARY_DIR "/e2e-runs/") + m_runName;
    m_picturesDir = QStringLiteral(QV_BINARY_DIR "/e2e-pictures/") + m_runName;
    QDir(m_runDir).removeRecursively();
    QDir(m_picturesDir).removeRecursively();
    for (const QString &dir : {homeDir(), configHome(), tempDir(), m_runDir + QStringLiteral("/runtime"),
                               m_runDir + QStringLiteral("/cache"), m_runDir + QStringLiteral("/data"), m_picturesDir})
        QDir().mkpath(dir);
    QFile::setPermissions(m_runDir + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A socket path has about a hundred bytes at most; the system's temporary folder keeps it short.
    QTemporaryDir socketDir(QDir::tempPath() + QStringLiteral("/qv-e2e-XXXXXX"));
    socketDir.setAutoRemove(false);
    m_socketDir = socketDir.path();
    m_socketPath = m_socketDir + QStringLiteral("/probe");
}

E2eApp::~E2eApp()
{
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
    m_env.emplace_back(name, value);
}

testing::AssertionResult E2eApp::startDisplay()
{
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
    ++m_startCount;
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

bool E2eApp::running() const
{
    return m_host && m_host->state() != QProcess::NotRunning;
}

std::optional<QJsonObject> E2eApp::ask(const QJsonObject &request)
{
    if (!running())
        return std::nullopt;
    if (!m_probe || m_probe->state() != QLocalSocket::ConnectedState) {
        m_probe = std::make_unique<QLocalSocket>();
        m_probe->connectToServer(m_socketPath);
        if (!m_probe->waitForConnected(2000)) {
            m_probe.reset();
            return std::nullopt;
        }
    }
    m_probe->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    m_probe->flush();
    QElapsedTimer t;
    t.start();
    while (!m_probe->canReadLine()) {
        // A busy host (sanitizers, a loaded machine) may take a while; a dead one never answers.
        if (t.elapsed() > 20000 || m_probe->state() != QLocalSocket::ConnectedState || !running()) {
            m_probe.reset();
            return std::nullopt;
        }
        m_probe->waitForReadyRead(20);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const QJsonDocument answer = QJsonDocument::fromJson(m_probe->readLine());
    if (!answer.isObject() || !answer.object().value(QStringLiteral("ok")).toBool())
        return std::nullopt;
    return answer.object();
}

std::vector<Match> E2eApp::findAll(const Find &find)
{
    QJsonObject request{{QStringLiteral("op"), QStringLiteral("find")}};
    if (!find.name.isNull())
        request.insert(QStringLiteral("name"), find.name);
    if (!find.text.isNull())
        request.insert(QStringLiteral("text"), find.text);
    if (!find.textContains.isNull())
        request.insert(QStringLiteral("textContains"), find.textContains);
    if (!find.className.isNull())
        request.insert(QStringLiteral("class"), find.className);
    std::vector<Match> out;
    if (const std::optional<QJsonObject> answer = ask(request))
        for (const QJsonValue &v : answer->value(QStringLiteral("matches")).toArray())
            out.push_back(toMatch(v.toObject()));
    return out;
}

std::optional<Match> E2eApp::find(const Find &find)
{
    // What a person sees first: the uncovered matches (the topmost route's), then the covered.
    std::vector<Match> uncovered;
    std::vector<Match> covered;
    for (const Match &m : findAll(find))
        if (m.visible)
            (m.hit ? uncovered : covered).push_back(m);
    uncovered.insert(uncovered.end(), covered.begin(), covered.end());
    if (find.index < 0 || size_t(find.index) >= uncovered.size())
        return std::nullopt;
    return uncovered[size_t(find.index)];
}

testing::AssertionResult E2eApp::waitUntil(const std::string &what, const std::function<bool()> &done,
                                           int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (!running())
            return failure("waiting for " + what + ": the app ended (exit code "
                           + std::to_string(m_host ? m_host->exitCode() : -1) + ")");
        if (t.elapsed() > timeoutMs)
            return failure("timed out after " + std::to_string(timeoutMs / 1000) + " s waiting for " + what);
        spin(kPollMs);
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult E2eApp::waitFor(const Find &f, int timeoutMs, Match *match)
{
    std::optional<Match> found;
    testing::AssertionResult r = waitUntil(
        f.describe() + " to be visible",
        [&] {
            found = find(f);
            return found.has_value();
        },
        timeoutMs);
    if (r && match)
        *match = *found;
    return r;
}

bool E2eApp::appears(const Find &f, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!find(f)) {
        if (!running() || t.elapsed() > timeoutMs)
            return false;
        spin(kPollMs);
    }
    return true;
}

testing::AssertionResult E2eApp::waitGone(const Find &f, int timeoutMs)
{
    return waitUntil(f.describe() + " to disappear", [&] { return !find(f).has_value(); }, timeoutMs);
}

testing::AssertionResult E2eApp::click(const Find &f, int timeoutMs)
{
    return clickAt(f, QPointF(0.5, 0.5), timeoutMs);
}

testing::AssertionResult E2eApp::clickAt(const Find &f, QPointF fraction, int timeoutMs)
{
    std::optional<Match> found;
    std::optional<Match> last;
    testing::AssertionResult ready = waitUntil(
        f.describe() + " to be visible, enabled and uncovered, to click it",
        [&] {
            found = find(f);
            if (found)
                last = found;
            return found && found->hit && found->enabled;
        },
        timeoutMs);
    if (!ready)
        return ready << (last ? "; last seen: " + describeMatch(*last) : std::string("; never seen"));
    const QRect r = found->rect;
    return clickPoint(QPoint(r.x() + int(fraction.x() * r.width()), r.y() + int(fraction.y() * r.height())));
}

testing::AssertionResult E2eApp::clickPoint(QPoint point)
{
    return tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                            QString::number(point.x()), QString::number(point.y()),
                                            QStringLiteral("click"), QStringLiteral("1")});
}

testing::AssertionResult E2eApp::wheel(QPoint centre, int notches)
{
    // X reports the wheel as buttons 4 (up) and 5 (down), one click a notch.
    return tool(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(centre.x()),
                 QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                 QString::number(std::abs(notches)), QStringLiteral("--delay"), QStringLiteral("40"),
                 notches > 0 ? QStringLiteral("4") : QStringLiteral("5")});
}

testing::AssertionResult E2eApp::choose(const Find &combo, const QString &entry, int timeoutMs)
{
    const Find item = Find(byText(entry)).ofClass(QStringLiteral("QAbstractItemView"));
    Find shown = combo;
    shown.text = entry;
    if (testing::AssertionResult r = click(combo, timeoutMs); !r)
        return r;
    if (testing::AssertionResult r = waitFor(item, timeoutMs); !r)
        return r;
    // A drop-down ignores a release that comes within a double-click interval of its opening
    // (press, drag, release chooses too); a person is never that fast.
    spin(600);
    if (testing::AssertionResult r = click(item, timeoutMs); !r)
        return r;
    if (testing::AssertionResult r = waitFor(shown, timeoutMs); !r)
        return r;
    return waitGone(item, timeoutMs);
}

testing::AssertionResult E2eApp::typeText(const QString &text)
{
    return tool(QStringLiteral("xdotool"),
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("--"), text});
}

testing::AssertionResult E2eApp::pressKey(const QString &keys)
{
    return tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"),
                                            QStringLiteral("--"), keys});
}

testing::AssertionResult E2eApp::fillField(const Find &f, const QString &text, int timeoutMs)
{
    // After the first keystroke the field may no longer match by its text; follow it by its name.
    Find byKey = f;
    if (!byKey.name.isNull()) {
        byKey.text = QString();
        byKey.textContains = QString();
        byKey.index = 0;
    }
    const auto fieldOf = [this](const Find &which) -> std::optional<Match> {
        const std::optional<Match> m = find(which);
        if (!m)
            return std::nullopt;
        if (m->editable)
            return m;
        if (m->field && m->field->visible)
            return *m->field;
        return std::nullopt;
    };
    std::optional<Match> field;
    if (testing::AssertionResult r = waitUntil(
            "a field in " + f.describe() + " to be visible, enabled and uncovered",
            [&] {
                field = fieldOf(f);
                return field && field->hit && field->enabled;
            },
            timeoutMs);
        !r)
        return r;
    if (testing::AssertionResult r = clickPoint(field->rect.center()); !r)
        return r;
    if (testing::AssertionResult r = waitUntil(
            "the field of " + f.describe() + " to take the keyboard focus",
            [&] {
                field = fieldOf(byKey);
                return field && field->focused;
            },
            timeoutMs);
        !r)
        return r;
    if (testing::AssertionResult r = pressKey(QStringLiteral("ctrl+a")); !r)
        return r;
    if (testing::AssertionResult r = typeText(text); !r)
        return r;
    testing::AssertionResult shows = waitUntil(
        "the field of " + f.describe() + " to show \"" + text.toStdString() + "\"",
        [&] {
            field = fieldOf(byKey);
            return field && field->text == text;
        },
        timeoutMs);
    if (!shows && field)
        shows << "; it shows \"" << field->text.toStdString() << "\"";
    return shows;
}

std::vector<TopWindow> E2eApp::windows()
{
    std::vector<TopWindow> out;
    const std::optional<QJsonObject> answer = ask({{QStringLiteral("op"), QStringLiteral("windows")}});
    if (!answer)
        return out;
    for (const QJsonValue &v : answer->value(QStringLiteral("windows")).toArray()) {
        const QJsonObject o = v.toObject();
        TopWindow w;
        w.id = o.value(QStringLiteral("id")).toString().toULongLong();
        w.title = o.value(QStringLiteral("title")).toString();
        w.geometry = QRect(o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt(),
                           o.value(QStringLiteral("width")).toInt(), o.value(QStringLiteral("height")).toInt());
        w.visible = o.value(QStringLiteral("visible")).toBool();
        w.active = o.value(QStringLiteral("active")).toBool();
        w.popup = o.value(QStringLiteral("popup")).toBool();
        w.className = o.value(QStringLiteral("class")).toString();
        out.push_back(w);
    }
    return out;
}

std::optional<std::vector<FitProblem>> E2eApp::fitProblems()
{
    const std::optional<QJsonObject> answer = ask({{QStringLiteral("op"), QStringLiteral("fit")}});
    if (!answer)
        return std::nullopt;
    std::vector<FitProblem> out;
    for (const QJsonValue &v : answer->value(QStringLiteral("problems")).toArray()) {
        const QJsonObject o = v.toObject();
        out.push_back({o.value(QStringLiteral("check")).toString(), o.value(QStringLiteral("widget")).toString(),
                       o.value(QStringLiteral("detail")).toString()});
    }
    return out;
}

std::optional<QJsonArray> E2eApp::probeItems(const QString &op)
{
    const std::optional<QJsonObject> answer = ask({{QStringLiteral("op"), op}});
    if (!answer || !answer->value(QStringLiteral("ok")).toBool())
        return std::nullopt;
    return answer->value(QStringLiteral("items")).toArray();
}

std::optional<TopWindow> E2eApp::mainWindow()
{
    for (const TopWindow &w : windows())
        if (w.visible && !w.popup && w.id != 0 && w.className == QLatin1String("qv::MainWindow"))
            return w;
    return std::nullopt;
}

testing::AssertionResult E2eApp::resizeWindow(int width, int height, int timeoutMs)
{
    const std::optional<TopWindow> window = mainWindow();
    if (!window)
        return failure("resize: no main window");
    if (testing::AssertionResult r = tool(QStringLiteral("xdotool"),
                                          {QStringLiteral("windowsize"), QString::number(window->id),
                                           QString::number(width), QString::number(height)});
        !r)
        return r;
    return waitUntil(
        "the window to be " + std::to_string(width) + " x " + std::to_string(height),
        [&] {
            const std::optional<TopWindow> w = mainWindow();
            return w && w->geometry.size() == QSize(width, height);
        },
        timeoutMs);
}

QString E2eApp::screenshot(const QString &stepName)
{
    if (m_display.isEmpty())
        return {};
    const QString path = m_picturesDir
        + QStringLiteral("/%1-%2.png").arg(++m_pictureCount, 2, 10, QLatin1Char('0')).arg(safeFileName(stepName));
    // The host's own drawing is asynchronous; a short pause lets the last repaint reach the server.
    spin(150);
    QProcess import;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    import.setProcessEnvironment(env);
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    if (!import.waitForStarted(10000) || !waitProcess(import, kWaitMs) || import.exitCode() != 0)
        return {};
    m_lastPicture = path;
    return path;
}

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
    m_probe.reset();
    if (!waitProcess(*m_host, timeoutMs)) {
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
    for (const QJsonValue &id : all.value(QStringLiteral("ids")).toArray()) {
        QJsonObject pipeline =
            QJsonDocument::fromJson(all.value(id.toString()).toString().toUtf8()).object();
        pipeline.insert(QStringLiteral("id"), id);
        out.push_back(pipeline);
    }
    return out;
}

testing::AssertionResult E2eApp::tool(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.remove(QStringLiteral("XAUTHORITY"));
    process.setProcessEnvironment(env);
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

testing::AssertionResult E2eApp::failure(const std::string &what)
{
    testing::AssertionResult r = testing::AssertionFailure() << what;
    const QString picture = screenshot(QStringLiteral("failure"));
    r << "\n  screenshot: " << (picture.isEmpty() ? std::string("(none)") : picture.toStdString());
    if (const std::optional<QJsonObject> dump = ask({{QStringLiteral("op"), QStringLiteral("dump")}})) {
        QString lines;
        for (const QJsonValue &v : dump->value(QStringLiteral("matches")).toArray())
            lines += QString::fromStdString(describeMatch(toMatch(v.toObject()))) + QLatin1Char('\n');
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
