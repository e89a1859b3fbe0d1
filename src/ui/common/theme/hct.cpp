/*
 * Converts sRGB colours to and from hue, chroma and tone, and computes luminance and contrast. The
 * forward path runs from channel through linear RGB and XYZ to CAM16, and takes tone from the XYZ
 * luminance Y instead of CAM16's own lightness J. The way back therefore has no closed formula
 * here: it searches J for the wanted Y, and around that searches chroma for a colour sRGB can
 * show. Both directions share one set of viewing conditions, and linear RGB and XYZ are scaled to
 * 0..100, not 0..1, throughout.
 */
#include "ui/common/theme/hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

Vec3 mul(const Mat3 &m, const Vec3 &v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// sRGB primaries, D65 white, XYZ scaled so that white has Y = 100.
constexpr Mat3 kLinearRgbToXyz{
    {{0.41233895, 0.35762064, 0.18051042}, {0.2126, 0.7152, 0.0722}, {0.01932141, 0.11916382, 0.95034478}}};
// Inverse of the matrix above; the two must change together or a colour no longer survives the
// round trip.
constexpr Mat3 kXyzToLinearRgb{{{3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
                                {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
                                {0.05562093689691305, -0.20395524564742123, 1.0571799111220335}}};
// CAM16 cone responses from XYZ and back.
constexpr Mat3 kXyzToCam16Rgb{
    {{0.401288, 0.650173, -0.051461}, {-0.250268, 1.204414, 0.045854}, {-0.002079, 0.048952, 0.953127}}};
constexpr Mat3 kCam16RgbToXyz{{{1.8620678, -1.0112547, 0.14918678},
                               {0.38752654, 0.62144744, -0.00897398},
                               {-0.01584150, -0.03412294, 1.0499644}}};
constexpr Vec3 kWhiteXyz{95.047, 100.0, 108.883};

// Takes a channel of 0..255 to linear light of 0..100. Channels up to 10 fall on the straight part
// of the sRGB curve (10 / 255 = 0.039), and 11 is the first on the power part.
double linearized(int channel)
{
    const double c = channel / 255.0;
    return 100.0 * (c <= 0.040449936 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

// The clamp absorbs the small overshoot inGamut() lets through, so 100.0001 still gives 255.
int delinearized(double linear)
{
    const double c = std::clamp(linear / 100.0, 0.0, 1.0);
    const double v = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return std::clamp(int(std::lround(v * 255.0)), 0, 255);
}

// Inverse of lstarFromY(). L* 50 gives ft = 66 / 116 = 0.569, whose cube makes Y about 18.4; below
// about L* 8 the curve is a straight line instead of a cube.
double yFromLstar(double lstar)
{
    const double ft = (lstar + 16.0) / 116.0;
    const double ft3 = ft * ft * ft;
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    return 100.0 * (ft3 > e ? ft3 : (116.0 * ft - 16.0) / kappa);
}

double lstarFromY(double y)
{
    const double v = y / 100.0;
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    return v <= e ? kappa * v : 116.0 * std::cbrt(v) - 16.0;
}

double signum(double v)
{
    return v < 0 ? -1.0 : (v > 0 ? 1.0 : 0.0);
}

double sanitizeDegrees(double d)
{
    // fmod keeps the sign of its argument, so -30 stays -30 here and needs the turn added below to
    // become 330.
    d = std::fmod(d, 360.0);
    return d < 0 ? d + 360.0 : d;
}

// The standard viewing conditions, computed once.
struct Viewing {
    Vec3 rgbD;
    double n, aw, nbb, ncb, c, nc, fl, flRoot, z;

    Viewing()
    {
        const double adaptingLuminance = (200.0 / std::numbers::pi) * yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0;
        const double surround = 2.0;
        const Vec3 rgbW = mul(kXyzToCam16Rgb, kWhiteXyz);
        // An average surround gives f = 1, hence c = 0.69 and nc = 1.
        const double f = 0.8 + surround / 10.0;
        c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        nc = f;
        // Scales each cone response toward the white point by the degree of adaptation d, here
        // about 0.85: 1 would map white to exactly 100 in each channel, 0 would leave responses as
        // they are.
        for (int i = 0; i < 3; ++i)
            rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        flRoot = std::pow(fl, 0.25);
        n = yFromLstar(backgroundLstar) / kWhiteXyz[1];
        z = 1.48 + std::sqrt(n);
        nbb = 0.725 / std::pow(n, 0.2);
        ncb = nbb;
        Vec3 rgbA;
        for (int i = 0; i < 3; ++i) {
            const double af = std::pow(fl * rgbD[i] * rgbW[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * af / (af + 27.13);
        }
        // The achromatic response of white itself. camFromXyz() divides by it, which puts white at
        // J = 100.
        aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
    }
};

const Viewing &viewing()
{
    // Built on the first call, with initialisation that C++ makes thread-safe, and only read
    // afterwards.
    static const Viewing v;
    return v;
}

struct Cam {
    double hue, chroma, j;
};

Cam camFromXyz(const Vec3 &xyz)
{
    const Viewing &vc = viewing();
    const Vec3 rgbT = mul(kXyzToCam16Rgb, xyz);
    Vec3 rgbA;
    for (int i = 0; i < 3; ++i) {
        const double d = vc.rgbD[i] * rgbT[i];
        // The power is taken of the magnitude and the sign put back after it, because a negative
        // base with a fractional exponent would give NaN.
        const double af = std::pow(vc.fl * std::abs(d) / 100.0, 0.42);
        rgbA[i] = signum(d) * 400.0 * af / (af + 27.13);
    }
    const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
    const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
    const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
    const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;
    const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / std::numbers::pi);
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    // The 0.305 keeps the divisor above zero for black, which comes out as hue 0, chroma 0 and J
    // 0.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    return {hue, alpha * std::sqrt(j / 100.0), j};
}

// Linear RGB (0..100 per channel) of the CAM16 colour (J, C, h).
Vec3 linearRgbFromCam(double j, double chroma, double hue)
{
    const Viewing &vc = viewing();
    // Guards the division for J = 0; with alpha 0, t and gamma become 0 too and the result is a
    // grey.
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
    const double hRad = hue * std::numbers::pi / 180.0;
    const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
    const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double p2 = ac / vc.nbb;
    const double hSin = std::sin(hRad);
    const double hCos = std::cos(hRad);
    // gamma is the length of the (a, b) vector, found by solving camFromXyz()'s formula for t
    // backwards; the hue then splits it into a and b.
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    const Vec3 rgbA{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0, (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                    (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    Vec3 rgbF;
    for (int i = 0; i < 3; ++i) {
        // Undoes the compression af / (af + 27.13). Past 400 the quotient turns negative, and
        // max() keeps the power below from becoming NaN.
        const double base = std::max(0.0, 27.13 * std::abs(rgbA[i]) / (400.0 - std::abs(rgbA[i])));
        const double cc = signum(rgbA[i]) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42);
        rgbF[i] = cc / vc.rgbD[i];
    }
    return mul(kXyzToLinearRgb, mul(kCam16RgbToXyz, rgbF));
}

// Tolerates a little rounding error, without which colours on the edge of the gamut, such as pure
// primaries, could be rejected.
bool inGamut(const Vec3 &linear)
{
    constexpr double eps = 1e-4;
    return std::all_of(linear.begin(), linear.end(), [](double v) { return v >= -eps && v <= 100.0 + eps; });
}

// For a fixed hue and chroma, the lightness J whose colour has luminance Y (found by bisection:
// Y grows with J). Returns the colour's linear RGB.
Vec3 solveForY(double hue, double chroma, double y)
{
    // Forty halvings narrow J to about 1e-10. The result may have channels outside 0..100, so
    // callers must check it with inGamut().
    double lo = 0.0, hi = 100.0;
    Vec3 best{};
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2.0;
        best = linearRgbFromCam(mid, chroma, hue);
        const double yMid =
            kLinearRgbToXyz[1][0] * best[0] + kLinearRgbToXyz[1][1] * best[1] + kLinearRgbToXyz[1][2] * best[2];
        if (yMid < y)
            lo = mid;
        else
            hi = mid;
    }
    return best;
}

QRgb rgbFromLinear(const Vec3 &linear)
{
    return qRgb(delinearized(linear[0]), delinearized(linear[1]), delinearized(linear[2]));
}

} // namespace

Hct Hct::fromRgb(QRgb rgb)
{
    const Vec3 linear{linearized(qRed(rgb)), linearized(qGreen(rgb)), linearized(qBlue(rgb))};
    const Vec3 xyz = mul(kLinearRgbToXyz, linear);
    const Cam cam = camFromXyz(xyz);
    return {cam.hue, cam.chroma, lstarFromY(xyz[1])};
}

QRgb Hct::toRgb(double hue, double chroma, double tone)
{
    // Black and white are the only colours at the ends of the tone range, so hue and chroma are
    // ignored there.
    if (tone <= 0.0001)
        return qRgb(0, 0, 0);
    if (tone >= 99.9999)
        return qRgb(255, 255, 255);
    const double y = yFromLstar(tone);
    const int grey = delinearized(y);
    // Too little chroma to matter: skips the search and returns the grey of that tone, 119 per
    // channel for tone 50.
    if (chroma < 0.5)
        return qRgb(grey, grey, grey);
    hue = sanitizeDegrees(hue);
    // The largest in-gamut chroma up to the asked one: at fixed hue and tone the colours sRGB
    // can show form one interval of chroma starting at grey.
    Vec3 direct = solveForY(hue, chroma, y);
    if (inGamut(direct))
        return rgbFromLinear(direct);
    // lo stays at a chroma that fits and hi at one that does not. Asked for 80, it tries 40, then
    // 60 if 40 fitted or 20 if not. Each step runs a full solveForY(), so one call can cost over
    // 1200 CAM16 conversions.
    double lo = 0.0, hi = chroma;
    // Starts as the grey of the same luminance, so there is a valid colour to return even if no
    // candidate fits.
    Vec3 best{y, y, y};
    for (int i = 0; i < 30; ++i) {
        const double mid = (lo + hi) / 2.0;
        const Vec3 candidate = solveForY(hue, mid, y);
        if (inGamut(candidate)) {
            lo = mid;
            best = candidate;
        } else {
            hi = mid;
        }
    }
    return rgbFromLinear(best);
}

double lstarOf(QRgb rgb)
{
    return Hct::fromRgb(rgb).tone;
}

double relativeLuminance(QRgb rgb)
{
    const double y = kLinearRgbToXyz[1][0] * linearized(qRed(rgb)) + kLinearRgbToXyz[1][1] * linearized(qGreen(rgb))
        + kLinearRgbToXyz[1][2] * linearized(qBlue(rgb));
    // linearized() works in 0..100, while contrast ratios expect 0..1.
    return y / 100.0;
}

double contrastRatio(QRgb a, QRgb b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // Ordering by luminance makes the arguments interchangeable, and the 0.05 keeps the divisor
    // above zero: black and white give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace qv
