#pragma once
// The probe's look checks: what a person cannot read or tell apart on the visible screens, popups
// (a calendar, a time picker, a cheatsheet) included. Each finding is an object like those of
// fitProblems() (fit_checks.h):
//   contrast            a shown, enabled text (a label's, a button's, a tab's, an entry of a small
//                       item view such as a calendar) that nothing covers, drawn with a contrast of
//                       less than 4.5:1 (WCAG, text) or 3:1 (an icon glyph) against what is behind it;
//   cell-cut            an entry of a small item view (a calendar's day or weekday) higher or
//                       wider than its cell;
//   arrows-cut          a spin box whose up and down arrows lie partly outside it, under its text
//                       field, or are narrower than 16 px;
//   disabled-look       a disabled button drawn exactly as it is drawn enabled;
//   scrollbar-covers    a shown scroll bar over content: the content of a scroll area reaches
//                       under its vertical bar (wider than the room beside the bar), or a bar lies
//                       over a sibling.
#include <QJsonArray>

namespace qv::probe {

// Appends the look problems of every visible top-level window to `out`.
void appendLookProblems(QJsonArray &out);

} // namespace qv::probe
