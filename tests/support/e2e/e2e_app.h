#pragma once
// End-to-end driver: the real `quorvellan` (loading the real App) on its own Xvfb display, with its
// own HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and TMPDIR under the build tree, driven only with real
// X input (xdotool). The window probe (tests/support/e2e/probe, preloaded into the host) tells where
// a widget is; it sends no input. Link `qv_e2e_support`; name the file *_e2e_test.cpp (label e2e).
//
//   if (const std::string why = qv::test::E2eApp::skipReason(); !why.empty())
//       GTEST_SKIP() << why;
//   qv::test::E2eApp app;                     // folders named after the running test
//   ASSERT_TRUE(app.start());                 // + app.setEnv("QV_BACKEND_URL", url) before it
//   ASSERT_TRUE(app.click(qv::test::byText("Create a New Pipeline")));
//   ASSERT_TRUE(app.fillField(qv::test::byName("pipeline_name_input"), "Orders"));
//   app.screenshot("details-filled");
//   ASSERT_EQ(app.closeWindow(), 0) << app.output();
//
// Every wait polls the probe while the test's own event loop turns (so loopback fakes living in the
// test process keep answering), and fails naming what it waited for, with a screenshot and a list
// of the visible widgets taken at that moment. Pictures go to <build>/e2e-pictures/<test>/, numbered
// in the order taken; the run's folders and the app's output to <build>/e2e-runs/<test>/.
#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLocalSocket;

namespace qv::test {

// What to look for: every field set must hold. A widget matches a text when its shown text (button,
// label, field, combo box's current entry, group title, window title), its accessible name or its
// placeholder equals it (a button's mnemonic "&" ignored); tabs and item-view rows match as items.
// A window size and theme a sweep runs at, and its name in test names ("1080x720_dark").
struct Window {
    int width;
    int height;
    const char *theme;
};

inline std::string windowName(const Window &w)
{
    return std::to_string(w.width) + "x" + std::to_string(w.height) + "_" + w.theme;
}

struct Find {
    QString name;         // object name (the view key)
    QString text;         // exact text
    QString textContains; // part of the text
    QString className;    // the widget inherits this class ("QLineEdit")
    int index = 0;        // which of the visible matches: uncovered ones first, each in tree order

    Find &withText(const QString &t) { text = t; return *this; }
    Find &containing(const QString &t) { textContains = t; return *this; }
    Find &ofClass(const QString &c) { className = c; return *this; }
    Find &nth(int i) { index = i; return *this; }
    std::string describe() const;
};
inline Find byName(const QString &name) { Find f; f.name = name; return f; }
inline Find byText(const QString &text) { Find f; f.text = text; return f; }
inline Find byTextContaining(const QString &text) { Find f; f.textContains = text; return f; }
inline Find byClass(const QString &className) { Find f; f.className = className; return f; }

// One widget (or tab, or row) as the probe saw it. `rect` is in screen (X) pixels.
struct Match {
    QString className;
    QString name;
    QString text;
    QString accessibleName;
    QRect rect;
    bool visible = false;
    bool hit = false; // a click at the centre reaches it (no modal route or popup over it)
    bool enabled = false;
    bool focused = false;
    bool checked = false;
    bool item = false;
    bool editable = false;
    quint64 window = 0;
    // A segmented control's labels, left to right.
    QStringList segments;
    // For a box that is not itself a field (a labelled field's frame): the field inside it.
    std::shared_ptr<Match> field;
};

// Something on the screen that does not fit the window (see the probe's fit_checks.h): which
// check found it ("text-cut", "overlap", "out-of-reach", "dropdown-short", "dialog-short",
// "icon-fallback"), the widget and what is wrong.
struct FitProblem {
    QString check;
    QString widget;
    QString detail;
};

// Where a key goes now (the probe's "keys"): the topmost route of the active window, the focus
// widget, and what the route's screen declares as its default action (the button Enter presses).
struct KeyTarget {
    QString route;
    std::optional<Match> focus;
    QString defaultAction; // the declared button's name, "(action)" or empty
    std::optional<Match> defaultButton;
};

struct TopWindow {
    quint64 id = 0;
    QString title;
    QRect geometry;
    bool visible = false;
    bool active = false;
    bool popup = false;
    QString className;
};

class E2eApp {
public:
    // Generous for a loaded two-core machine running the sanitizers.
    static constexpr int kStartMs = 90000;
    static constexpr int kWaitMs = 30000;
    static constexpr int kExitMs = 60000;

    // Empty when Xvfb, xdotool, ImageMagick's import, the built host, App and probe are there;
    // otherwise why the test cannot run.
    static std::string skipReason();

    // `runName` names the folders; by default the running test's "Suite.Name".
    explicit E2eApp(QString runName = {});
    ~E2eApp();
    E2eApp(const E2eApp &) = delete;
    E2eApp &operator=(const E2eApp &) = delete;

    // Extra environment for the host from the next start on (QV_BACKEND_URL, QV_IDENTITY_URL…).
    void setEnv(const QString &name, const QString &value);

    // Starts the display (first time only) and the host, and waits for its window and the probe.
    // A second start after closeWindow() keeps the same HOME and configuration: a restart.
    testing::AssertionResult start(const QStringList &arguments = {});
    bool running() const;
    // Starts one more copy of the host on the same profile and display, without the probe, and
    // waits for it to end: its exit code, or -1 when it had to be killed after `timeoutMs`. What it
    // wrote goes to `output` when given.
    int startAnother(const QStringList &arguments, int timeoutMs = kWaitMs, QString *output = nullptr);

    // Matches of `find` as they are now, visible or not (no waiting).
    std::vector<Match> findAll(const Find &find);
    // The `find.index`-th visible match, if there is one now: those a click reaches come first
    // (the topmost route's Save before the covered page's).
    std::optional<Match> find(const Find &find);

    // Waits until `find` has a visible match; fills `match` with it.
    testing::AssertionResult waitFor(const Find &find, int timeoutMs = kWaitMs, Match *match = nullptr);
    // Whether `find` has a visible match within `timeoutMs`, without failing (for a screen that may
    // or may not come).
    bool appears(const Find &find, int timeoutMs);
    // Waits until `find` has no visible match.
    testing::AssertionResult waitGone(const Find &find, int timeoutMs = kWaitMs);
    // Waits until `done` holds; `what` names it in the failure.
    testing::AssertionResult waitUntil(const std::string &what, const std::function<bool()> &done,
                                       int timeoutMs = kWaitMs);

    // Waits until the match is visible, enabled and not covered, moves the real pointer to its
    // centre and clicks with the left button.
    testing::AssertionResult click(const Find &find, int timeoutMs = kWaitMs);
    // The same at a point given as fractions of the widget's width and height ((0.5, 0.5) is the
    // centre): for a widget that draws several targets itself, such as a segmented button.
    testing::AssertionResult clickAt(const Find &find, QPointF fraction, int timeoutMs = kWaitMs);
    // Moves the real pointer to `point` (screen pixels) and clicks with the left button there,
    // whatever is under it: for what the probe tells by place only (the words beside a switch).
    testing::AssertionResult clickPoint(QPoint point);
    // Moves the real pointer to `point` (screen pixels, such as a match's rect().center()) and
    // turns the mouse wheel by `notches`: positive away from the user (up), negative towards (down).
    testing::AssertionResult wheel(QPoint point, int notches);
    // Opens the drop-down `combo`, clicks its entry `entry` and waits until the drop-down shows it
    // and its list has closed.
    testing::AssertionResult choose(const Find &combo, const QString &entry, int timeoutMs = kWaitMs);
    // Types into whatever has the keyboard focus.
    testing::AssertionResult typeText(const QString &text);
    // Presses keys by their X names, as xdotool takes them: "Return", "ctrl+a", "Escape", "Tab".
    testing::AssertionResult pressKey(const QString &keys);
    // Clicks the field, waits for its focus, selects all it holds, types `text` and waits until
    // the field shows exactly `text`.
    testing::AssertionResult fillField(const Find &find, const QString &text, int timeoutMs = kWaitMs);

    // Resizes the top-level window (its inside) and waits until the application has the size.
    testing::AssertionResult resizeWindow(int width, int height, int timeoutMs = kWaitMs);
    std::optional<TopWindow> mainWindow();
    // What does not fit the window now; nullopt when the probe did not answer.
    std::optional<std::vector<FitProblem>> fitProblems();
    std::vector<TopWindow> windows();
    // Where a key goes now; nullopt when the probe did not answer.
    std::optional<KeyTarget> keyTarget();
    // The "items" of a probe query of its own ({"op": "controls"}, see the probe); nullopt when
    // the probe did not answer.
    std::optional<QJsonArray> probeItems(const QString &op);

    // A picture of the whole display, "<nn>-<stepName>.png" in picturesDir(); returns its path
    // (empty when it failed).
    QString screenshot(const QString &stepName);
    QString lastScreenshot() const { return m_lastPicture; }

    // Asks the window to close as a window manager does (WM_DELETE_WINDOW) and waits for the
    // host to end. Returns its exit code; -1 when it had to be killed, -2 when it crashed (then
    // output() says more).
    int closeWindow(int timeoutMs = kExitMs);
    // Ends the host at once (teardown after a failure).
    void kill();

    // What the current or last host wrote to stdout and stderr, for failure messages.
    std::string output() const;
    QString outputText() const;

    QString runDir() const { return m_runDir; }
    QString homeDir() const { return m_runDir + QStringLiteral("/home"); }
    QString configHome() const { return m_runDir + QStringLiteral("/config"); }
    QString tempDir() const { return m_runDir + QStringLiteral("/tmp"); }
    QString picturesDir() const { return m_picturesDir; }
    QString preferencesPath() const { return configHome() + QStringLiteral("/quorvellan/preferences.json"); }
    // The preferences document the host keeps; empty when there is none or it is no JSON object.
    QJsonObject preferences() const;
    // The locally stored pipelines in the order of the preferences' "ids", each the JSON object
    // its entry holds as text, with "id" added.
    std::vector<QJsonObject> storedPipelines() const;
    QString display() const { return m_display; }

private:
    testing::AssertionResult startDisplay();
    std::optional<QJsonObject> ask(const QJsonObject &request);
    testing::AssertionResult tool(const QString &program, const QStringList &arguments, int timeoutMs = kWaitMs);
    testing::AssertionResult failure(const std::string &what);
    QProcessEnvironment hostEnvironment() const;

    QString m_runName;
    QString m_runDir;
    QString m_picturesDir;
    QString m_socketDir;
    QString m_socketPath;
    QString m_display;
    QString m_lastPicture;
    int m_pictureCount = 0;
    int m_startCount = 0;
    std::vector<std::pair<QString, QString>> m_env;
    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_host;
    std::unique_ptr<QLocalSocket> m_probe;
};

} // namespace qv::test
