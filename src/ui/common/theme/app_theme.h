#pragma once

#include "ui/common/theme/color_scheme.h"

#include <QColor>
#include <QFont>
#include <QMetaObject>
#include <QPalette>
#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace qv {

// The seed every colour of the program is generated from.
inline constexpr QRgb kSeedColor = 0xFF2196F3;

// The colour scheme of the given brightness, generated from kSeedColor: tonal palettes of the
// seed's hue (primary), a muted one (secondary), one a sixth of a turn further (tertiary), two
// near-greys (neutral, neutral variant) and a red (error), with the light or dark roles taken at
// fixed tones. The surface tint is the primary colour.
ColorScheme buildAppTheme(Brightness brightness);

// Applies a scheme to the whole application: the Fusion style, a palette and one generated style
// sheet. Widgets of the kit read currentScheme() when they paint. Open windows keep their widgets:
// they are restyled in place, and whatever follows the scheme (below) is told.
void applyAppTheme(const ColorScheme &scheme);
const ColorScheme &currentScheme();

// Runs `restyle` after every later applyAppTheme(), while `context` lives: for what a widget made
// from the scheme when it was built (its own style sheet, an icon drawn in a scheme colour).
QMetaObject::Connection onSchemeChange(QObject *context, std::function<void()> restyle);
// Gives `widget` its own style sheet made from the current scheme, now and after every theme change.
void setSchemeStyleSheet(QWidget *widget, std::function<QString(const ColorScheme &)> sheet);

// The platform's colour scheme: Qt's hint (Qt 6.5 on), else the desktop portal's (desktop_color_scheme.h),
// else the brightness of the platform's palette before the program replaced it.
Brightness systemBrightness();
// Runs `changed` while `context` lives whenever the platform's colour scheme changes (Qt's
// colour scheme signal, before Qt 6.5 the platform's theme change; or the desktop portal's).
void onSystemBrightnessChange(QObject *context, std::function<void()> changed);

// Pieces of applyAppTheme, for tests and previews.
QPalette paletteFor(const ColorScheme &scheme);
QString styleSheetFor(const ColorScheme &scheme);

// The program's text font at a pixel size and weight.
QFont appFont(int pixelSize = 14, QFont::Weight weight = QFont::Normal);
// The icon font (Material Icons) at a pixel size; glyphs are in material_icons.h.
QFont iconFont(int pixelSize = 24);

} // namespace qv
