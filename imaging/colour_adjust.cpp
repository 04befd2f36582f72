/*
 * Implements the colour stage's three adjustments: a levels table built in single-precision steps,
 * per-channel balance tables with an optional saturation pass, and hue, saturation and lightness
 * shifts in integer HSL. The builders fill a TLut8. ApplyLut and ApplyChannelLuts then map every
 * pixel through the tables row by row with the active kernels, so building and applying are
 * separate calls and a table can serve many frames. Power gives exact integral powers for the
 * gamma exponent and the balance steepness. Each apply routine resizes the target to the source
 * before it writes.
 */
#include "imaging/colour_adjust.h"

#include "imaging/kernels.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace pixmora {

namespace {

// Power(x, y) with Power(x, 0) = 1 and Power(0, y) = 0 for y > 0; integral exponents by repeated
// squaring, which is exact wherever the result is representable (2^1, 10^1, ...), otherwise
// exp(y ln x).
double Power(double x, double y) {
    if (y == 0.0) {
        return 1.0;
    }
    if (x == 0.0 && y > 0.0) {
        return 0.0;
    }
    // Integral exponents within int range use the squaring loop; e.g. Power(10, 2): n = 2 squares
    // base to 100, then n = 1 multiplies result by 100.
    if (std::trunc(y) == y && std::fabs(y) <= 2147483647.0) {
        long long n = static_cast<long long>(std::fabs(y));
        double result = 1.0;
        double base = x;
        while (n > 0) {
            if (n & 1) {
                result *= base;
            }
            base *= base;
            n >>= 1;
        }
        // A negative integral exponent inverts the positive power, e.g. Power(2, -1) = 0.5.
        return y < 0 ? 1.0 / result : result;
    }
    // Non-integral exponents go through the logarithm, e.g. Power(2, 0.5) = exp(0.5 ln 2), about
    // 1.414.
    return std::exp(y * std::log(x));
}

// Rounds to float; each step of BuildLevelsLut is kept at this precision.
inline float Single(double v) {
    return static_cast<float>(v);
}

// Round (ties to even) and clamp to 0..255; NaN gives 0.
inline uint8_t RoundClampByte(double v) {
    // One test catches both negatives and NaN, since every comparison with NaN is false.
    if (!(v >= 0.0)) {
        return 0;
    }
    if (v >= 255.0) {
        return 255;
    }
    // nearbyint uses the current rounding mode, by default ties to even: 127.5 gives 128, 126.5
    // gives 126.
    return static_cast<uint8_t>(std::nearbyint(v));
}

inline uint8_t ClampByte(int64_t v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

void BuildLevelsLut(const TLevelsParams& p, TLut8& table) {
    const float b = Single(p.Brightness / 100.0);
    const float c = Single(p.Contrast / 100.0);
    // Gamma 0 gives exponent 1 and a linear curve; Gamma 200 gives 10 and Gamma -200 gives 0.1.
    const float g = Single(Power(10.0, p.Gamma / 200.0));
    const float lo = Single(p.InBlack / 255.0);
    const float mid = Single(p.InMid / 255.0);
    const float hi = Single(p.InWhite / 255.0);
    const float olo = Single(p.OutBlack / 255.0);
    const float ohi = Single(p.OutWhite / 255.0);
    for (int i = 0; i < 256; ++i) {
        const float x = Single(i / 255.0);
        float o;
        // Inputs below InBlack or above InWhite go straight to 0 or 1 and skip contrast,
        // brightness and the output clamp; only the final RoundClampByte limits them.
        if (x < lo) {
            o = 0.0f;
        } else if (x > hi) {
            o = 1.0f;
        } else {
            float u;
            // Maps InBlack..InMid onto u 0..0.5 and InMid..InWhite onto 0.5..1; e.g. defaults and
            // i = 63: x is about 0.247, mid about 0.498, so u is about 0.248.
            if (x < mid) {
                u = Single((static_cast<double>(x) - lo) / 2.0 / (static_cast<double>(mid) - lo));
            } else {
                u = Single((static_cast<double>(x) - mid) / 2.0 / (static_cast<double>(hi) - mid) +
                           0.5);
            }
            const float v = Single(Power(u, g));
            // Contrast stretches around 0.5 before brightness shifts; e.g. Contrast 50 turns v =
            // 0.7 into 0.8.
            o = Single((static_cast<double>(v) - 0.5) * (1.0 + static_cast<double>(c)) + 0.5);
            o = Single(static_cast<double>(o) + b);
            if (o < olo) {
                o = olo;
            } else if (o > ohi) {
                o = ohi;
            }
        }
        // Scaling and rounding happen in double from the float o; e.g. o = 0.5 gives 127.5, which
        // rounds to 128.
        table[i] = RoundClampByte(static_cast<double>(o) * 255.0);
    }
}

void ApplyLut(Bitmap32& target, const Bitmap32& source, const TLut8& table, bool preserveAlpha) {
    target.resize(source.width(), source.height());
    const ImagingKernels& k = ActiveImagingKernels();
    for (int y = 0; y < source.height(); ++y) {
        const uint32_t* s = source.row(y);
        uint32_t* d = target.row(y);
        // The kernel uses the one table for all three channels; the alpha-keeping path is a plain
        // loop instead.
        if (!preserveAlpha) {
            k.applyLutsRow(s, d, source.width(), table.data(), table.data(), table.data());
        } else {
            for (int x = 0; x < source.width(); ++x) {
                const uint32_t c = s[x];
                d[x] = (c & 0xFF000000u) | (uint32_t(table[RedOf(c)]) << 16) |
                       (uint32_t(table[GreenOf(c)]) << 8) | table[BlueOf(c)];
            }
        }
    }
}

void BuildChannelLut(TLut8& table, int32_t a, const ColourBalance& balance) {
    // The steepness doubles for every 128 above neutral: colbalcontrast 256 gives k = 2, 0 gives
    // 0.5 and 128 gives 1.
    const double k = Power(2.0, (static_cast<double>(balance.colbalcontrast) - 128.0) / 128.0);
    const double brightness = balance.colbalbrightness;
    for (int i = 0; i < 256; ++i) {
        // Worked: a = 128 (gain 1), neutral balance, i = 200: t = 200, then (200 - 128) * 1 + 128
        // = 200, then 128 + 200 - 128 = 200.
        double t = (static_cast<double>(i) * static_cast<double>(a)) / 128.0;
        t = (t - 128.0) * k + 128.0;
        t = brightness + t - 128.0;
        table[i] = RoundClampByte(t);
    }
}

uint32_t SaturatePixel(uint8_t r, uint8_t g, uint8_t b, int32_t d) {
    // l is the truncated HSL lightness; e.g. (200, 100, 50) with d = 64: l = 125, and the channels
    // become 275, 75 and -25, clamped to 255, 75 and 0.
    const int64_t l = (std::max({r, g, b}) + std::min({r, g, b})) / 2;
    // Because of the smaller divisor, a positive amount acts twice as strongly as a negative
    // amount of the same size.
    const int64_t div = d > 0 ? 64 : 128;
    // Integer division truncates towards zero, so small offsets of either sign drop to no change.
    auto f = [&](int64_t x) { return ClampByte(x + ((x - l) * d) / div); };
    return Color32(f(r), f(g), f(b));
}

void ApplyChannelLuts(Bitmap32& target, const Bitmap32& source, const TLut8& red,
                      const TLut8& green, const TLut8& blue, const ColourBalance& balance) {
    const int32_t saturation = balance.colbalsaturation;
    target.resize(source.width(), source.height());
    const ImagingKernels& k = ActiveImagingKernels();
    for (int y = 0; y < source.height(); ++y) {
        uint32_t* d = target.row(y);
        k.applyLutsRow(source.row(y), d, source.width(), red.data(), green.data(), blue.data());
        // 128 is neutral, and then the per-pixel pass is skipped.
        if (saturation != 128) {
            // The subtraction is done in 64 bits and floored at INT32_MIN, so the result fits
            // int32_t.
            const int32_t amount = static_cast<int32_t>(
                std::max<int64_t>(static_cast<int64_t>(saturation) - 128, INT32_MIN));
            // Works on the table output already in d, so the saturation change follows the channel
            // tables.
            for (int x = 0; x < source.width(); ++x) {
                const uint32_t c = d[x];
                d[x] = SaturatePixel(RedOf(c), GreenOf(c), BlueOf(c), amount);
            }
        }
    }
}

void RGBtoHSL(uint32_t rgb, uint8_t& h, uint8_t& s, uint8_t& l) {
    const int r = RedOf(rgb), g = GreenOf(rgb), b = BlueOf(rgb);
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    // Lightness truncates; e.g. (255, 0, 0) gives l = 127.
    l = static_cast<uint8_t>((mx + mn) / 2);
    if (mx == mn) {
        h = 0;
        s = 0;
        return;
    }
    const int d = (mx - mn) * 255;
    // The darker half divides by max + min and the lighter half by 510 - max - min; e.g. (255, 0,
    // 0): d = 65025 and l = 127, so s = 65025 / 255 = 255.
    s = static_cast<uint8_t>(l <= 127 ? d / (mx + mn) : d / (510 - mx - mn));
    // Position on the colour circle in units of the range: red 0, green 2, blue 4 ranges, the
    // whole circle 6 ranges; scaled to 256 steps (green 85, blue 170; half a circle is 128).
    const int range = mx - mn;
    int t;
    if (r == mx) {
        t = g - b;
    } else if (g == mx) {
        t = 2 * range + b - r;
    } else {
        t = 4 * range + r - g;
    }
    // Only the red-maximum case can go negative (blue above green); adding a whole circle wraps
    // it. E.g. g = 0 and b = range give t = 5 * range and h = 1280 / 6 = 213.
    if (t < 0) {
        t += 6 * range;
    }
    // Truncates; green maximum with b = r gives t = 2 * range and h = 512 / 6 = 85.
    const int hl = (t * 256) / (6 * range);
    h = static_cast<uint8_t>(hl);
}

uint32_t HSLtoRGB(int h, int s, int l, int a) {
    // Hue wraps instead of clamping, so 300 becomes 44.
    h &= 255;
    s = std::clamp(s, 0, 255);
    l = std::clamp(l, 0, 255);
    int v;
    // v is the largest channel; in the darker half it is l * (256 + s) / 256, e.g. l = 100 and s =
    // 255 give 51100 >> 8 = 199.
    if (l <= 127) {
        v = (l * (256 + s)) >> 8;
    } else {
        v = l + s - static_cast<int>((static_cast<uint32_t>(l * s) * 0x8081u) >> 23);
    }
    const uint32_t alpha = static_cast<uint32_t>(std::clamp(a, 0, 255));
    // Reached only with l = 0, which gives black with the requested alpha.
    if (v <= 0) {
        return Color32(0, 0, 0, alpha);
    }
    // m is the smallest channel, mirrored around l so that m + v = 2l.
    const int m = l * 2 - v;
    // h6 >> 8 picks one of six sectors and h6 & 255 is the position within it; vsf is that rounded
    // fraction of v - m. E.g. h = 85: h6 = 510, sector 1 at 254/256, so g = v and r = m2 is within
    // a step of m.
    const int h6 = h * 6;
    const int vsf = ((v - m) * (h6 & 255) + 128) >> 8;
    const int m1 = m + vsf;
    const int m2 = v - vsf;
    int r, g, b;
    switch (h6 >> 8) {
    case 0:
        r = v, g = m1, b = m;
        break;
    case 1:
        r = m2, g = v, b = m;
        break;
    case 2:
        r = m, g = v, b = m1;
        break;
    case 3:
        r = m, g = m2, b = v;
        break;
    case 4:
        r = m1, g = m, b = v;
        break;
    default:
        r = v, g = m, b = m2;
        break;
    }
    return Color32(ClampByte(r), ClampByte(g), ClampByte(b), alpha);
}

uint8_t AdjustSaturation(uint8_t s, int32_t sat) {
    if (sat > 0) {
        // A positive sat adds a flat amount; a negative sat scales s down proportionally, e.g. s =
        // 200 and sat = -128 give 200 - 100 = 100.
        return ClampByte(static_cast<int64_t>(s) + sat);
    }
    return ClampByte(static_cast<int64_t>(s) + (static_cast<int64_t>(s) * sat) / 255);
}

uint8_t AdjustLightness(uint8_t l, int32_t lum) {
    return ClampByte(static_cast<int64_t>(l) + lum);
}

HslAdjust MakeHslAdjust(int32_t hue, int32_t sat, int32_t lum) {
    HslAdjust a;
    // The cast through uint32_t wraps negative hues: -1 gives 255.
    a.hueAdd =
        static_cast<uint8_t>(static_cast<uint32_t>(hue) & 255u); // (H + hue) mod 256 as a byte
    // Beyond plus or minus 255 every byte already clamps to the same result, so the limit changes
    // no output.
    a.sat = std::clamp(sat, -255, 255);
    a.lum = std::clamp(lum, -255, 255);
    return a;
}

void AdjustHsl(Bitmap32& target, const Bitmap32& source, int32_t hue, int32_t sat, int32_t lum) {
    target.resize(source.width(), source.height());
    const HslAdjust adj = MakeHslAdjust(hue, sat, lum);
    const ImagingKernels& k = ActiveImagingKernels();
    for (int y = 0; y < source.height(); ++y) {
        k.adjustHslRow(source.row(y), target.row(y), source.width(), adj);
    }
}

} // namespace pixmora
