#pragma once
// What a person's wheel, a theme change and a typed "&" must leave alone, checked on the screen the
// real program shows now (the probe reads the widgets, see probe/control_checks.h). Each failure
// names the screen. On every check():
// - the wheel over each drop-down, slider and spin box in sight that has no focus changes no value,
//   gives no focus, and scrolls the page holding it while the page can scroll further (the page is
//   then turned back, so that the walk goes on where it was);
// - no button, tab, menu entry or check box shows a name the person typed with an "&" as a shortcut
//   mark;
// - no widget has a colour of the other theme that the current one has nowhere, and none that lived
//   through a theme change kept a colour the change gave another value.
// themeChangesInPlace() changes the theme with the screen open, and back: every shown widget stays
// where it was with its text, and the colours are checked after each change.
#include "support/e2e/e2e_app.h"
#include "ui/common/theme/color_scheme.h"

#include <map>
#include <set>
#include <string>

namespace qv::test {

class ControlChecks {
public:
    enum Check { ampersands = 1, colours = 2, wheel = 4, all = 7 };

    // `typedNames`: names the person gave, each with an "&".
    ControlChecks(E2eApp &app, QStringList typedNames);

    // The program shows `now`; `other` is what a theme change would turn it to.
    void schemes(const ColorScheme &now, const ColorScheme &other);
    // The theme is about to change to `to` (from the scheme in force): the widgets that live
    // through the change are compared, at the next check, with the colours they have now.
    void changing(const ColorScheme &to);

    // The checks `which` on the screen as it is now.
    void check(const std::string &screen, int which = all);

    // Changes the theme to the other scheme with `change` and back, the screen open: after each
    // change the application's palette has turned, the shown widgets are as before (places, texts,
    // focus) and the colours hold as check() checks them.
    void themeChangesInPlace(const std::string &screen, const std::function<void(Brightness to)> &change);

    // Waits until the application's palette is of the brightness of `scheme`.
    testing::AssertionResult waitForScheme(const ColorScheme &scheme);

    int screens() const { return m_screens; }
    // How much the checks saw: controls wheeled over, widgets with colours of their own, theme
    // changes made in place, and the typed names found on controls.
    int wheeled() const { return m_wheeled; }
    int coloured() const { return m_coloured; }
    int themeChanges() const { return m_themeChanges; }
    const std::set<QString> &namesSeen() const { return m_namesSeen; }
    // The time the checks took, in milliseconds.
    qint64 elapsedMs() const { return m_elapsedMs; }

private:
    using OwnColours = std::map<QString, std::pair<std::string, std::set<QRgb>>>;
    void checkAmpersands();
    void checkColours();
    void checkWheel();
    OwnColours ownColours();
    // Each shown widget, tab and row: its class, name, text, place, focus and check state.
    std::vector<std::string> shownWidgets();

    E2eApp &m_app;
    QStringList m_typedNames;
    ColorScheme m_now;
    ColorScheme m_other;
    std::set<QRgb> m_staleColours;   // the other theme's, which the current one has nowhere
    std::set<QRgb> m_changedColours; // the roles' colours before the change that it gave other values
    OwnColours m_before;             // own colours before the change
    int m_screens = 0;
    int m_wheeled = 0;
    int m_coloured = 0;
    int m_themeChanges = 0;
    qint64 m_elapsedMs = 0;
    std::set<QString> m_namesSeen;
};

} // namespace qv::test
