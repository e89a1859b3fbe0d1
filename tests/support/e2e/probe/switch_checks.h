#pragma once
// The probe's switch query: the words a person reads as a switch's label.
#include <QJsonArray>

namespace qv::probe {

// Every shown, enabled switch that a click reaches, in tree order, with the labels beside it: the
// shown, enabled labels with words (not only an icon) of its window that a click reaches, left of
// the switch and level with it (the label's height overlaps the switch's), with no other control
// between the two.
// {"class", "name" (the switch's), "ordinal" (among the shown switches of that name, in tree
//  order), "checked", "x", "y", "width", "height" (global, in X pixels),
//  "labels": [{"text", "x", "y", "width", "height"}…]}.
QJsonArray switchLabels();

} // namespace qv::probe
