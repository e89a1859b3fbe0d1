// The driver's real X input: the pointer, the wheel, the keyboard and the window's size, sent
// with xdotool where the probe says a widget is.
#include "support/e2e/e2e_app.h"

#include "support/e2e/e2e_app_shared.h"

#include <QJsonArray>
#include <QJsonObject>

namespace qv::test {

using e2e::describeMatch;
using e2e::spin;

// The probe's `hit` speaks of the widget's centre, so the point clicked here is the one the wait
// has checked. With other fractions clickAt still waits for the centre to be uncovered, not for
// the chosen point.
testing::AssertionResult E2eApp::click(const Find &f, int timeoutMs)
{
    return clickAt(f, QPointF(0.5, 0.5), timeoutMs);
}

testing::AssertionResult E2eApp::clickAt(const Find &f, QPointF fraction, int timeoutMs)
{
    std::optional<Match> found;
    // `found` is emptied whenever a poll sees no match; `last` keeps the latest one seen, so a
    // timeout can tell a widget that stayed covered or disabled from one that never came.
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
    // A successful wait means the last poll filled `found`, and its rectangle comes from the same
    // answer that called the widget uncovered and enabled.
    const QRect r = found->rect;
    // A widget at x 100 and 80 wide with fraction 0.25 is clicked at 100 + 20 = 120. Keep
    // fractions below 1: 1.0 gives x 180, one pixel past the right edge at 179.
    return clickPoint(QPoint(r.x() + int(fraction.x() * r.width()), r.y() + int(fraction.y() * r.height())));
}

testing::AssertionResult E2eApp::clickPoint(QPoint point)
{
    // `--sync` holds the click back until the pointer has really moved; without it the button
    // could go down at the old place.
    return tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                            QString::number(point.x()), QString::number(point.y()),
                                            QStringLiteral("click"), QStringLiteral("1")});
}

// The sign picks the button and the size the repeat count: -3 sends three clicks of button 5, 40
// ms apart.
testing::AssertionResult E2eApp::wheel(QPoint centre, int notches)
{
    // X reports the wheel as buttons 4 (up) and 5 (down), one click a notch.
    return tool(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(centre.x()),
                 QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                 QString::number(std::abs(notches)), QStringLiteral("--delay"), QStringLiteral("40"),
                 notches > 0 ? QStringLiteral("4") : QStringLiteral("5")});
}

// Each of the five waits below gets the whole `timeoutMs`, so a slow choice can take several times
// that long.
testing::AssertionResult E2eApp::choose(const Find &combo, const QString &entry, int timeoutMs)
{
    // The class keeps the search to rows of the open list. By text alone the drop-down itself
    // would match once it shows the entry, and the last wait for the item to go would time out.
    const Find item = Find(byText(entry)).ofClass(QStringLiteral("QAbstractItemView"));
    // The search for the drop-down with its text replaced by the entry; its other conditions, such
    // as the name, must still hold after the choice.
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
    // `--` ends the options, so text that begins with a dash is typed and not read as a flag.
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
    // With a name, only name and class are followed from here on. The index goes back to 0 because
    // it counted matches of the fuller search, so the name has to pick out the field by itself.
    // Without a name the whole search is kept and must go on matching while the text changes.
    if (!byKey.name.isNull()) {
        byKey.text = QString();
        byKey.textContains = QString();
        byKey.index = 0;
    }
    // Accepts a match that is editable itself, or else the visible field inside a labelled frame.
    // Anything else counts as not found, and the waits go on polling.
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
    // Clicks the field's own centre, since `f` may have matched the larger frame around it.
    if (testing::AssertionResult r = clickPoint(field->rect.center()); !r)
        return r;
    // xdotool types into whatever has the focus, so keys sent before the focus arrives could land
    // in another widget.
    if (testing::AssertionResult r = waitUntil(
            "the field of " + f.describe() + " to take the keyboard focus",
            [&] {
                field = fieldOf(byKey);
                return field && field->focused;
            },
            timeoutMs);
        !r)
        return r;
    // With the old content selected, the first character typed replaces it instead of being added
    // to it.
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
    // `field` is what the last poll saw; it is empty when the field had gone, and then there is no
    // text to report.
    if (!shows && field)
        shows << "; it shows \"" << field->text.toStdString() << "\"";
    return shows;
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
    // The command returns before the new size has taken effect, so the probe is asked until it
    // reports exactly this size. A size the window does not accept ends in the timeout.
    return waitUntil(
        "the window to be " + std::to_string(width) + " x " + std::to_string(height),
        [&] {
            const std::optional<TopWindow> w = mainWindow();
            return w && w->geometry.size() == QSize(width, height);
        },
        timeoutMs);
}

} // namespace qv::test
