#pragma once

#include <QColor>
#include <QIcon>

#include <functional>

class QAbstractButton;

namespace qv {

// A glyph of the icon font (material_icons.h) as an icon of `size` px in `color`. A glyph put into
// a text is drawn in the text's font, which has no such glyph: the font that fills in for it may
// hold something else at that code point.
QIcon glyphIcon(char16_t glyph, const QColor &color, int size);

// Gives `button` the glyph as its icon, drawn at `size` px in the colour `color` picks from the scheme, now and after
// every theme change.
void setGlyphIcon(QAbstractButton *button, char16_t glyph, std::function<QColor()> color, int size = 18);

} // namespace qv
