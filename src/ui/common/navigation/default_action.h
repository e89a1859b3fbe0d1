#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

namespace qv {

// What Enter does on a screen (a dialog's or page's content), wherever the focus is inside the
// route that shows it: a field hands Enter on to it, a multi-line field keeps it as a new line, a
// push button reached with the keyboard is pressed itself. A screen declares one default action;
// a second declaration on the same screen replaces the first. The declaration lives with `screen`.

// Enter presses `button` while it is shown and enabled.
void setDefaultAction(QWidget *screen, QAbstractButton *button);
// Enter runs `action` while `enabled` answers true (absent: always).
void setDefaultAction(QWidget *screen, std::function<void()> action, std::function<bool()> enabled = {});
// The screen's declaration goes: Enter does nothing there.
void clearDefaultAction(QWidget *screen);

// Runs the default action that Enter takes inside `host` (a route's host) with the focus on
// `focus` (or nowhere): that of the innermost shown screen holding the focus, else that of the
// outermost shown screen. Returns whether there was one to take Enter (run, or disabled:
// Enter then does nothing).
bool triggerDefaultAction(QWidget *host, QWidget *focus);
// The button Enter would press inside `host`, or nullptr (none, or a callable action).
QAbstractButton *defaultButton(QWidget *host, QWidget *focus);

} // namespace qv
