// The driver's questions to the probe in the host, and the waits built on its answers.
#include "support/e2e/e2e_app.h"

#include "support/e2e/e2e_app_shared.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>

namespace qv::test {

namespace e2e {

// A key absent from the answer reads as false, 0 or an empty string, so a match without "visible"
// counts as hidden.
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
    // The id travels as text because a JSON number held as a double is exact only up to 2^53.
    m.window = o.value(QStringLiteral("window")).toString().toULongLong();
    for (const QJsonValue &segment : o.value(QStringLiteral("segments")).toArray())
        m.segments << segment.toString();
    // The inner field has the same shape and is read by the same function; without one the pointer
    // stays null, which fillField checks for.
    if (o.value(QStringLiteral("field")).isObject())
        m.field = std::make_shared<Match>(toMatch(o.value(QStringLiteral("field")).toObject()));
    return m;
}

std::string describeMatch(const Match &m)
{
    // Mostly what stands in the way of a click is spelled out: a covered button 120 by 32 at
    // 40,300 reads `QPushButton "save" text "Save" at 40,300 120x32 covered`, while a plain
    // clickable one has nothing after its size.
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

} // namespace e2e

using e2e::kPollMs;
using e2e::spin;
using e2e::toMatch;

// Unset fields are null strings, which differ from empty ones: byText("") is a real condition and
// is named. findAll makes the same tests, so the words match the query sent. The index counts from
// 0, so "match #1" is the second match.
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

// Sends one request and waits for its one-line answer, keeping the connection for the next call.
// No host, no connection, a lost or late answer and an answer without a true "ok" all give
// nullopt, so callers that poll simply ask again.
std::optional<QJsonObject> E2eApp::ask(const QJsonObject &request)
{
    if (!running())
        return std::nullopt;
    // Connects on first use and again after a drop, so start and restart need no separate step
    // here.
    if (!m_probe || m_probe->state() != QLocalSocket::ConnectedState) {
        m_probe = std::make_unique<QLocalSocket>();
        m_probe->connectToServer(m_socketPath);
        if (!m_probe->waitForConnected(2000)) {
            m_probe.reset();
            return std::nullopt;
        }
    }
    // The newline marks the end of the request. Compact JSON has none inside, as line breaks
    // within strings are escaped.
    m_probe->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    m_probe->flush();
    QElapsedTimer t;
    t.start();
    while (!m_probe->canReadLine()) {
        // A busy host (sanitizers, a loaded machine) may take a while; a dead one never answers.
        if (t.elapsed() > 20000 || m_probe->state() != QLocalSocket::ConnectedState || !running()) {
            // The socket must go along with the unanswered request: kept open, it could deliver
            // the late answer as the reply to the next question.
            m_probe.reset();
            return std::nullopt;
        }
        // Waits briefly for the socket, then lets the test's own events run, since the host may
        // need a reply from a fake server in this process before it can go on. Code run by those
        // events must not query the probe, as it would share this socket and could take the
        // awaited line.
        m_probe->waitForReadyRead(20);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const QJsonDocument answer = QJsonDocument::fromJson(m_probe->readLine());
    if (!answer.isObject() || !answer.object().value(QStringLiteral("ok")).toBool())
        return std::nullopt;
    return answer.object();
}

// The index is not sent; find() applies it after sorting. An empty result means either no match or
// no answer from the probe.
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
    // For matches A covered, B uncovered, C hidden and D uncovered the order becomes B, D, A:
    // index 0 gives B, index 2 gives A and index 3 nothing.
    uncovered.insert(uncovered.end(), covered.begin(), covered.end());
    if (find.index < 0 || size_t(find.index) >= uncovered.size())
        return std::nullopt;
    return uncovered[size_t(find.index)];
}

// The condition is tested before the clock, so one that already holds passes even with a timeout
// of 0. The time is looked at only between tests, so a slow probe answer inside `done` can carry
// the wait past `timeoutMs`.
testing::AssertionResult E2eApp::waitUntil(const std::string &what, const std::function<bool()> &done,
                                           int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        // Once the host has ended no later poll can succeed, so the wait stops at once and reports
        // the exit code instead of using up its time.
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
    // `match` is written only on success; after a failure the caller's value is as it was.
    if (r && match)
        *match = *found;
    return r;
}

// Has its own loop because waitUntil reports a timeout through failure(), while here a screen that
// does not come is an ordinary answer.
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

// A covered widget is still visible to find(), so a dialog opened over it does not make it gone.
// With an index of 1 the wait ends as soon as fewer than two visible matches are left.
testing::AssertionResult E2eApp::waitGone(const Find &f, int timeoutMs)
{
    return waitUntil(f.describe() + " to disappear", [&] { return !find(f).has_value(); }, timeoutMs);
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

// Keeps nullopt apart from an empty list, so that a silent probe is not taken for a window where
// everything fits.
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
    // An answer without "items" gives an empty array, not nullopt.
    return answer->value(QStringLiteral("items")).toArray();
}

std::optional<KeyTarget> E2eApp::keyTarget()
{
    const std::optional<QJsonObject> answer = ask({{QStringLiteral("op"), QStringLiteral("keys")}});
    if (!answer || !answer->value(QStringLiteral("ok")).toBool())
        return std::nullopt;
    KeyTarget out;
    out.route = answer->value(QStringLiteral("route")).toString();
    out.defaultAction = answer->value(QStringLiteral("defaultAction")).toString();
    // Without the object test a missing focus would become a Match full of defaults, and callers
    // could not tell it from a real widget.
    if (answer->value(QStringLiteral("focus")).isObject())
        out.focus = toMatch(answer->value(QStringLiteral("focus")).toObject());
    if (answer->value(QStringLiteral("default")).isObject())
        out.defaultButton = toMatch(answer->value(QStringLiteral("default")).toObject());
    return out;
}

// Asks the probe anew on each call, so resizeWindow sees the current geometry when it polls. The
// class name sets the main window apart from other top-level windows, and an id of 0, which
// unreadable text also gives, is passed over because xdotool needs a real window id.
std::optional<TopWindow> E2eApp::mainWindow()
{
    for (const TopWindow &w : windows())
        if (w.visible && !w.popup && w.id != 0 && w.className == QLatin1String("qv::MainWindow"))
            return w;
    return std::nullopt;
}

} // namespace qv::test
