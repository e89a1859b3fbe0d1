#pragma once
// The probe's fit checks: what on the visible screens does not fit the window as a person sees it.
#include <QJsonArray>
#include <QString>

class QWidget;

namespace qv::probe {

// Every fault found now among the visible widgets of all top-level windows, one object each:
// {"check": "text-cut" | "overlap" | "out-of-reach" | "dropdown-short" | "dialog-short" |
//  "icon-fallback",
//  "widget": "<class> '<name>' \"<text>\" at x,y wxh", "detail": "…"}.
//   text-cut        a text wider (or, wrapped, higher) than the room its widget gives it, without an
//                   ellipsis;
//   overlap         two visible siblings placed by the same layout share more than a pixel row;
//   out-of-reach    a control placed by a layout lies (partly) outside an ancestor, past what its
//                   scroll areas can scroll to;
//   dropdown-short  an open drop-down shows fewer whole entries than min(its entries, 10);
//   dialog-short    a dialog or sheet scrolls its content while the window has room to show more,
//                   or scrolls to blank room below its content's last widget;
//   icon-fallback   a label or button draws an icon font's code point (private use) in a font that
//                   has no glyph there, so that whichever font fills in decides what shows;
// and the look checks' findings (look_checks.h).
QJsonArray fitProblems();

// Appends one finding about `w` to `out` in the form above; `text` replaces the widget's own in
// its description.
void reportProblem(QJsonArray &out, const char *check, const QWidget *w, const QString &detail,
                   const QString &text = {});

} // namespace qv::probe
