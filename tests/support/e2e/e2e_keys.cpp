/*
 * Drives one screen with real clicks and keys and judges the outcome from what the probe reports.
 * The sweep lists the clicks once, from the first opening, then runs a round for each: click, look
 * at the focus, press Return, reopen and click again if Return left the screen, press Escape. A
 * round always ends with the screen gone, which is what the next round's opening starts from. The
 * single checks return their result, and the sweep decides which failures end it and which it only
 * records.
 */
#include "support/e2e/e2e_keys.h"

#include "support/event_loop.h"

namespace qv::test {
namespace {

// What a click changes (a tab's page, a form rebuilt for a segment) is done within this, before a
// person's next key.
constexpr int kSettleMs = 300;

// The condition never holds, so the wait lasts its full time while the test's event loop keeps
// turning.
void pause(int ms)
{
    waitUntil([] { return false; }, ms, 20);
}

// The affirmative buttons a screen shows: one of them enabled, the screen has a default action.
const char *const kAffirmative[] = {"saveButton", "startButton", "nextButton"};

} // namespace

// Gathers the clicks as closures that search for their target again when run. The screen is closed
// and reopened between rounds, so a position read now could not be relied on later.
std::vector<KeyChecks::Click> KeyChecks::clicksOf(const KeyScreen &screen)
{
    std::vector<Click> out;
    for (const Match &m : m_app.findAll(byClass(QStringLiteral("QTabBar")))) {
        if (!m.item || !m.visible || !m.hit || screen.leaveAlone.count(m.text))
            continue;
        const QString text = m.text;
        out.push_back({"a click on the tab \"" + text.toStdString() + "\"",
                       [this, text] { return m_app.click(byText(text).ofClass(QStringLiteral("QTabBar"))); }});
    }
    int nth = 0;
    const std::vector<Match> segmented = m_app.findAll(byClass(QStringLiteral("qv::SegmentedButton")));
    for (const Match &m : segmented) {
        if (!m.visible || !m.hit)
            continue;
        // A control without a name is found again by its number among those in sight. The number
        // goes up before the leaveAlone test, so a control left alone still takes up its place and
        // the later ones keep theirs.
        const Find which = m.name.isEmpty() ? Find(byClass(QStringLiteral("qv::SegmentedButton"))).nth(nth)
                                            : byName(m.name);
        ++nth;
        if (screen.leaveAlone.count(m.name))
            continue;
        const qsizetype n = m.segments.size();
        for (qsizetype i = 0; i < n; ++i) {
            // The middle of segment i as a fraction of the control, its segments taken as equally
            // wide: with three, x is about 0.17, 0.5 and 0.83.
            const QPointF at((i + 0.5) / double(n), 0.5);
            out.push_back({"a click on the segment \"" + m.segments[i].toStdString() + "\" of "
                               + (m.name.isEmpty() ? std::string("a segmented control") : m.name.toStdString()),
                           [this, which, at] { return m_app.clickAt(which, at); }});
        }
    }
    return out;
}

testing::AssertionResult KeyChecks::noButtonFocused(const std::string &how)
{
    const std::optional<KeyTarget> target = m_app.keyTarget();
    if (!target)
        return testing::AssertionFailure() << "the probe did not answer";
    // No focus at all passes, and so does focus on a class other than exactly QPushButton.
    if (target->focus && target->focus->className == QLatin1String("QPushButton"))
        return testing::AssertionFailure()
            << how << " left the focus on the button \"" << target->focus->text.toStdString() << "\" ("
            << target->focus->name.toStdString() << ")"
            << "\n  picture: " << m_app.screenshot(QStringLiteral("button-focused")).toStdString();
    return testing::AssertionSuccess();
}

// Reads the key target before pressing, decides from it what Return must do, then presses and
// waits for that. The text, focus and default button compared later are therefore those from
// before the key.
testing::AssertionResult KeyChecks::enterDoesTheDefaultAction(const KeyScreen &screen, const std::string &how)
{
    const std::optional<KeyTarget> target = m_app.keyTarget();
    if (!target)
        return testing::AssertionFailure() << "the probe did not answer";
    const bool declared = target->defaultAction == QLatin1String("(action)")
        || (target->defaultButton && target->defaultButton->visible);
    // An "(action)" without a button counts as enabled. With a visible but disabled default
    // button, declared is true and acts false, so the screen has to stay.
    const bool acts = !screen.enterStays && declared
        && (!target->defaultButton || target->defaultButton->enabled);
    // Having no default action is accepted only while none of the affirmative buttons can be hit
    // and is enabled. This is settled before the key is sent, so such a screen fails without a
    // press.
    if (!declared) {
        for (const char *name : kAffirmative) {
            const std::optional<Match> button = m_app.find(byName(QString::fromLatin1(name)));
            if (button && button->hit && button->enabled)
                return testing::AssertionFailure()
                    << screen.name << " declares no default action while its " << name << " \""
                    << button->text.toStdString() << "\" is enabled (route \"" << target->route.toStdString()
                    << "\")\n  picture: " << m_app.screenshot(QStringLiteral("no-default")).toStdString();
        }
    }
    const std::string what = declared && target->defaultButton
        ? "\"" + target->defaultButton->text.toStdString() + "\""
        : std::string(declared ? "its action" : "nothing");
    if (testing::AssertionResult r = m_app.pressKey(QStringLiteral("Return")); !r)
        return r;
    ++m_presses;
    // A multi-line field keeps Return as a new line.
    if (target->focus && target->focus->editable) {
        // Counts U+2029 too, the paragraph separator Qt's text documents use, since a new line may
        // come back as either character.
        const auto lines = [](const QString &text) { return text.count(QLatin1Char('\n')) + text.count(QChar(0x2029)); };
        const qsizetype before = lines(target->focus->text);
        bool newLine = false;
        // The outcome is kept in newLine, not taken from the wait. A single-line field never gains
        // a line, so it uses up kStaysMs here and then goes on to the checks below.
        waitUntil(
            [&] {
                const std::optional<KeyTarget> now = m_app.keyTarget();
                newLine = now && now->focus && now->focus->name == target->focus->name
                    && lines(now->focus->text) > before;
                return newLine;
            },
            kStaysMs, 50);
        // A new line settles the check even when a default action is enabled: the field took the
        // key, and all that is left to ask is whether the screen is still there.
        if (newLine)
            return m_app.find(screen.shown) ? testing::AssertionSuccess()
                                            : testing::AssertionFailure() << "Return " << how << " made a new line and closed "
                                                                          << screen.name;
    }
    if (acts) {
        const bool done = waitUntil(
            [&] {
                // With afterEnter set, the next page must be open to a hit, not merely found;
                // otherwise the screen's own mark has to disappear.
                if (screen.afterEnter) {
                    const std::optional<Match> next = m_app.find(*screen.afterEnter);
                    return next && next->hit;
                }
                return !m_app.find(screen.shown);
            },
            kKeyMs, 50);
        if (!done)
            return testing::AssertionFailure()
                << "Return " << how << " did not do " << screen.name << "'s default action " << what
                << "\n  picture: " << m_app.screenshot(QStringLiteral("enter-ignored")).toStdString();
        return testing::AssertionSuccess();
    }
    // Staying open gives no event to wait for, so the time is spent in full; looking at once would
    // miss a screen that closes a moment later.
    pause(kStaysMs);
    // An action that refused (a login with empty fields) may tell why in the error dialog, which
    // Return closes in turn.
    if (m_app.find(byName(QStringLiteral("errorMessage")))) {
        if (testing::AssertionResult r = m_app.pressKey(QStringLiteral("Return")); !r)
            return r;
        ++m_presses;
        if (!waitUntil([&] { return !m_app.find(byName(QStringLiteral("errorMessage"))); }, kKeyMs, 50))
            return testing::AssertionFailure()
                << "Return did not close the error dialog over " << screen.name
                << "\n  picture: " << m_app.screenshot(QStringLiteral("error-stays")).toStdString();
    }
    if (!m_app.find(screen.shown))
        return testing::AssertionFailure() << "Return " << how << " closed " << screen.name
                                           << " though its default action (" << what << ") is not enabled";
    return testing::AssertionSuccess();
}

testing::AssertionResult KeyChecks::escapeLeaves(const KeyScreen &screen, const std::string &how)
{
    if (testing::AssertionResult r = m_app.pressKey(QStringLiteral("Escape")); !r)
        return r;
    ++m_presses;
    if (waitUntil([&] { return !m_app.find(screen.shown); }, kKeyMs, 50))
        return testing::AssertionSuccess();
    // Built before the way out below is tried, so that the picture still shows the screen that
    // ignored Escape.
    testing::AssertionResult failure = testing::AssertionFailure()
        << "Escape " << how << " did not leave " << screen.name
        << "\n  picture: " << m_app.screenshot(QStringLiteral("escape-ignored")).toStdString();
    // Left as a person would instead, so that the walk goes on.
    for (const char *name : {"cancelButton", "backButton"}) {
        // Cancel is tried before back, and only the first that can be hit is clicked. Getting out
        // this way does not soften the result: the failure is returned all the same.
        const std::optional<Match> button = m_app.find(byName(QString::fromLatin1(name)));
        if (button && button->hit) {
            if (m_app.click(byName(QString::fromLatin1(name))))
                m_app.waitGone(screen.shown);
            break;
        }
    }
    return failure;
}

// Brings the walk back to where open() starts. Without both afterEnter and backFromEnter, the
// screen only has to be gone.
testing::AssertionResult KeyChecks::leftAfterEnter(const KeyScreen &screen)
{
    if (screen.afterEnter && screen.backFromEnter)
        return screen.backFromEnter();
    return m_app.waitGone(screen.shown);
}

// An ASSERT here ends the whole sweep, because the next round could not start from a known place;
// an EXPECT records the failure and the round goes on. Two tabs and one control of three segments
// make six rounds, with at most two openings each.
void KeyChecks::sweep(const KeyScreen &screen)
{
    SCOPED_TRACE(screen.name);
    ++m_screens;
    ASSERT_TRUE(screen.open());
    std::vector<Click> clicks = clicksOf(screen);
    // The first round has an empty make, which tells the code below to press the keys with the
    // focus as the screen opened.
    clicks.insert(clicks.begin(), Click{"as it opened", {}});
    bool open = true;
    for (const Click &click : clicks) {
        SCOPED_TRACE(click.what);
        // Used twice in a round: before Return, and again if Return left the screen, so that
        // Escape meets the same focus. It opens the screen only when the flag says it is closed,
        // so one that stayed open is not opened twice.
        const auto reopenAndClick = [&]() -> testing::AssertionResult {
            if (!open) {
                if (testing::AssertionResult r = screen.open(); !r)
                    return r;
                open = true;
            }
            if (!click.make)
                return testing::AssertionSuccess();
            if (testing::AssertionResult r = click.make(); !r)
                return r;
            pause(kSettleMs);
            return testing::AssertionSuccess();
        };
        const std::string how = click.make ? "after " + click.what : click.what;
        ASSERT_TRUE(reopenAndClick());
        if (click.make) {
            EXPECT_TRUE(noButtonFocused(click.what));
        }
        EXPECT_TRUE(enterDoesTheDefaultAction(screen, how));
        // Asked of the screen itself, not taken from the check above, since Return may have left
        // it even where that check failed.
        const auto left = [&] {
            if (screen.afterEnter) {
                const std::optional<Match> next = m_app.find(*screen.afterEnter);
                return next && next->hit;
            }
            return !m_app.find(screen.shown);
        };
        if (left()) {
            ASSERT_TRUE(leftAfterEnter(screen));
            open = false;
            ASSERT_TRUE(reopenAndClick());
        }
        EXPECT_TRUE(escapeLeaves(screen, how));
        // escapeLeaves may have failed and still got out by a button. Only a screen that is still
        // open stops the sweep here.
        ASSERT_TRUE(m_app.waitGone(screen.shown));
        open = false;
    }
}

} // namespace qv::test
