#pragma once

#include <QRgb>

namespace qv {

// A colour in hue, chroma and tone: hue and chroma of the CAM16 colour appearance model (under
// the standard sRGB viewing conditions: D65 white, a mid-grey background of L* 50, average
// surround) and tone as CIE L* (0 black .. 100 white). Equal tone steps look like equal
// lightness steps whatever the hue, which is what makes tonal palettes work.
struct Hct {
    double hue = 0;    // degrees, 0 <= hue < 360
    double chroma = 0; // colourfulness, 0 = grey
    double tone = 0;   // L*

    static Hct fromRgb(QRgb rgb);
    // The sRGB colour of the given hue and tone with the chroma closest to `chroma` that sRGB
    // can show (chroma is lowered, never hue or tone).
    static QRgb toRgb(double hue, double chroma, double tone);
};

// CIE L* of an sRGB colour and the relative luminance (0..1) used by contrast ratios.
double lstarOf(QRgb rgb);
double relativeLuminance(QRgb rgb);
// The contrast ratio of two colours, 1 (same) .. 21 (black on white).
double contrastRatio(QRgb a, QRgb b);

} // namespace qv
