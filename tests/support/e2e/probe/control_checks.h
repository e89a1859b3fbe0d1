#pragma once
// The probe's control checks: what a person's wheel, a theme change and a typed "&" should leave
// alone, read off the widgets.
#include <QJsonArray>

namespace qv::probe {

// Every shown drop-down, slider (not a scroll bar) and spin box, in tree order, also one scrolled
// out of sight:
// {"class", "name", "value" (the choice's text, the slider's value, the spin box's text), "focused",
//  "hit" (a pointer at its centre reaches it), "x", "y" (its centre, in X pixels), "area" (the scroll
//  area holding it, "" when none), "scroll" and "scrollMax" (that area's vertical scroll bar)}.
QJsonArray controlStates();

// Every widget, shown or not, that was given colours of its own (see own_colours.h):
// {"widget": "<class> '<name>'", "id" (the widget's address, the same while it lives),
//  "colours": ["#rrggbb"…]}.
QJsonArray ownColourList();

// The text of every button, check box, tab, menu entry and checkable group box of Qt's own classes
// as the person reads it (a mnemonic "&" taken out, "&&" shown as "&"; the program's own buttons
// draw their texts themselves): {"widget": "<class> '<name>'", "shown": "…"}.
QJsonArray shownControlTexts();

// The application palette's window and text colours, what a theme change replaces first:
// [{"role": "window" | "text", "colour": "#rrggbb"}].
QJsonArray paletteColours();

} // namespace qv::probe
