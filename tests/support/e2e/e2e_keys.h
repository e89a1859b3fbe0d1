#pragma once
// Enter and Escape on a dialog or page of the real program, wherever a click left the focus (see
// e2e_app.h). KeyChecks::sweep() opens the screen, presses Return and then Escape on it as it
// opened, and does the same again after a click on each of its tabs and on each segment of each of
// its segmented controls (the screen opened afresh for each press):
// - the click leaves the focus on no push button (Cancel above all, which Enter would then press);
// - Return does the screen's default action when it declares one that is enabled (the screen goes,
//   or what the action leads to shows); with none, or a disabled one, the screen stays;
// - Escape leaves the screen.
// Each failure names the screen, the click and the key, with a picture.
#include "support/e2e/e2e_app.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace qv::test {

struct KeyScreen {
    KeyScreen(std::string name, std::function<testing::AssertionResult()> open, Find shown)
        : name(std::move(name)), open(std::move(open)), shown(std::move(shown))
    { }

    // Names the screen in failures.
    std::string name;
    // Opens the screen from where the walk stands; ends with `shown` visible.
    std::function<testing::AssertionResult()> open;
    // Visible while the screen is open (and not once it is gone).
    Find shown;
    // What the default action leads to when it does not close the screen (a wizard's next page),
    // and the way back from there to where `open` starts.
    std::optional<Find> afterEnter;
    std::function<testing::AssertionResult()> backFromEnter;
    // Tabs (by text) and segmented controls (by name) not to click: one whose click changes
    // more than the screen (the appearance's segments change the theme).
    std::set<QString> leaveAlone;
    // Return does nothing here even with a default action enabled (checked as "the screen stays").
    bool enterStays = false;
};

class KeyChecks {
public:
    explicit KeyChecks(E2eApp &app) : m_app(app) { }

    // The keys on `screen` as it opens, and after a click on each tab and each segment.
    void sweep(const KeyScreen &screen);

    // Return with `screen` open as it is now: its default action runs (it goes, or `afterEnter`
    // shows) when one is declared and enabled, else it stays. `how` names the moment in failures.
    testing::AssertionResult enterDoesTheDefaultAction(const KeyScreen &screen, const std::string &how);
    // Escape with `screen` open: it goes.
    testing::AssertionResult escapeLeaves(const KeyScreen &screen, const std::string &how);
    // No push button holds the focus (a click put it there, or the focus fell on it).
    testing::AssertionResult noButtonFocused(const std::string &how);

    // How many key presses were checked, and on how many screens.
    int presses() const { return m_presses; }
    int screens() const { return m_screens; }

    // How long a key may take to do what it does, and how long nothing is given to happen.
    static constexpr int kKeyMs = 5000;
    static constexpr int kStaysMs = 1200;

private:
    // One click that the sweep makes before the keys.
    struct Click {
        std::string what;
        std::function<testing::AssertionResult()> make;
    };
    std::vector<Click> clicksOf(const KeyScreen &screen);
    testing::AssertionResult leftAfterEnter(const KeyScreen &screen);

    E2eApp &m_app;
    int m_presses = 0;
    int m_screens = 0;
};

} // namespace qv::test
