#pragma once

#include "ui/common/theme/color_scheme.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

namespace qv {

// The seed every colour of the program is generated from.
inline constexpr QRgb kSeedColor = 0xFF2196F3;

// The colour scheme of the given brightness, generated from kSeedColor: tonal palettes of the
// seed's hue (primary), a muted one (secondary), one a sixth of a turn further (tertiary), two
// near-greys (neutral, neutral variant) and a red (error), with the light or dark roles taken at
// fixed tones. The surface tint is the primary colour.
ColorScheme buildAppTheme(Brightness brightness);

// Applies a scheme to the whole application: the Fusion style, a palette and one generated style
// sheet. Widgets of the kit read currentScheme() when they paint.
void applyAppTheme(const ColorScheme &scheme);
const ColorScheme &currentScheme();

// Pieces of applyAppTheme, for tests and previews.
QPalette paletteFor(const ColorScheme &scheme);
QString styleSheetFor(const ColorScheme &scheme);

// The program's text font at a pixel size and weight.
QFont appFont(int pixelSize = 14, QFont::Weight weight = QFont::Normal);
// The icon font (Material Icons) at a pixel size; glyphs are in material_icons.h.
QFont iconFont(int pixelSize = 24);

} // namespace qv
