/*
 * Computes each tone afresh from the stored hue and chroma.
 */
#include "ui/common/theme/tonal_palette.h"

#include "ui/common/theme/hct.h"

namespace qv {

QColor TonalPalette::tone(double t) const
{
    return QColor::fromRgb(Hct::toRgb(m_hue, m_chroma, t));
}

} // namespace qv
