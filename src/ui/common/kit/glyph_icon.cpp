/*
 * Renders icon-font glyphs into pixmaps, once for a plain icon, or again at each scheme change for
 * a button.
 */
#include "ui/common/kit/glyph_icon.h"

#include "ui/common/theme/app_theme.h"
#include "ui/common/theme/material_icons.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPixmap>

namespace qv {

QIcon glyphIcon(char16_t glyph, const QColor &color, int size)
{
    // Drawn at twice the size, so that a high-density screen shows it sharp.
    QPixmap pixmap(size * 2, size * 2);
    // Size 18 gives a 36 x 36 pixmap, still painted in 18 x 18 coordinates; the ratio must be set
    // before the painter starts.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setFont(iconFont(size));
    p.setPen(color);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, icons::glyph(glyph));
    return QIcon(pixmap);
}

void setGlyphIcon(QAbstractButton *button, char16_t glyph, std::function<QColor()> color, int size)
{
    // Calls the colour function at each drawing, so a redraw picks up the current scheme.
    const auto draw = [button, glyph, color = std::move(color), size] {
        button->setIcon(glyphIcon(glyph, color(), size));
    };
    draw();
    onSchemeChange(button, draw);
}

} // namespace qv
