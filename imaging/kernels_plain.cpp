// The plain row kernels: portable C++, the reference for every SIMD kernel.
#include "imaging/kernels_plain.h"

#include "imaging/bitmap32.h"
#include "imaging/colour_adjust.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pixmora::plain {

void Bgr24ToArgbRow_C(const uint8_t* src, uint32_t* dst, int width) {
    for (int x = 0; x < width; ++x) {
        dst[x] = 0xFF000000u | (uint32_t(src[2]) << 16) | (uint32_t(src[1]) << 8) | src[0];
        src += 3;
    }
}

void ArgbToBgr24Row_C(const uint32_t* src, uint8_t* dst, int width) {
    for (int x = 0; x < width; ++x) {
        const uint32_t c = src[x];
        dst[0] = static_cast<uint8_t>(c);
        dst[1] = static_cast<uint8_t>(c >> 8);
        dst[2] = static_cast<uint8_t>(c >> 16);
        dst += 3;
    }
}

void ArgbLutsRow_C(const uint32_t* src, uint32_t* dst, int width, const uint8_t* lutR,
                   const uint8_t* lutG, const uint8_t* lutB) {
    for (int x = 0; x < width; ++x) {
        const uint32_t c = src[x];
        dst[x] = 0xFF000000u | (uint32_t(lutR[(c >> 16) & 255]) << 16) |
                 (uint32_t(lutG[(c >> 8) & 255]) << 8) | lutB[c & 255];
    }
}

uint32_t AdjustHslPixel(uint32_t c, const HslAdjust& adj) {
    uint8_t h, s, l;
    RGBtoHSL(c, h, s, l);
    h = static_cast<uint8_t>(h + adj.hueAdd);
    s = AdjustSaturation(s, adj.sat);
    l = AdjustLightness(l, adj.lum);
    return HSLtoRGB(h, s, l, 255);
}

void ArgbAdjustHslRow_C(const uint32_t* src, uint32_t* dst, int width, const HslAdjust& adj) {
    for (int x = 0; x < width; ++x) {
        dst[x] = AdjustHslPixel(src[x], adj);
    }
}

void Bgr24SharpenRow_C(const uint8_t* above, const uint8_t* cur, const uint8_t* below, uint8_t* dst,
                       int width, uint32_t wC, uint32_t wN) {
    for (int i = 3; i < (width - 1) * 3; ++i) {
        const uint32_t c = cur[i];
        const uint32_t s = c + cur[i - 3] + cur[i + 3] + above[i] + below[i];
        const int v =
            static_cast<int>((c * wC + 32767u) >> 16) - static_cast<int>((s * wN + 32767u) >> 16);
        dst[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
}

uint8_t GrayExtended(int r, int g, int b) {
    // Round(0.299 R + 0.587 G + 0.114 B) in extended precision, evaluated left to
    // right; long double is the x87 80-bit format on x86 and rounding is to nearest, ties to even.
    const long double v = 0.299L * r + 0.587L * g + 0.114L * b;
    return static_cast<uint8_t>(std::llrint(v));
}

void Bgr24GrayscaleRow_C(uint8_t* p, int width) {
    for (int x = 0; x < width; ++x, p += 3) {
        const int n = 299 * p[2] + 587 * p[1] + 114 * p[0];
        // Away from a tie the exact rounding of n/1000 is what extended precision gives (its error
        // is below 1e-15, a non-tie is at least 0.001 from x.5); ties are evaluated in extended
        // precision, where the decimal constants make them round either way.
        const uint8_t gray = (n % 1000 == 500) ? GrayExtended(p[2], p[1], p[0])
                                               : static_cast<uint8_t>((n + 500) / 1000);
        p[0] = p[1] = p[2] = gray;
    }
}

void ArgbGrayscaleRow_C(uint32_t* p, int width) {
    for (int x = 0; x < width; ++x) {
        const uint32_t c = p[x];
        const uint32_t g = (54 * ((c >> 16) & 255) + 184 * ((c >> 8) & 255) + 18 * (c & 255)) >> 8;
        p[x] = (c & 0xFF000000u) | (g << 16) | (g << 8) | g;
    }
}

uint32_t MotionCompareRow_C(const uint8_t* cur, uint8_t* prev, uint8_t* mask, int width, int res,
                            uint8_t sens, bool motionNew) {
    uint32_t count = 0;
    for (int x = 0; x < width; ++x) {
        int d = 0;
        for (int k = 0; k < res; ++k) {
            const int c = cur[k];
            d = std::max(d, std::abs(static_cast<int>(prev[k]) - c));
            prev[k] = static_cast<uint8_t>(c);
        }
        cur += res;
        prev += res;
        if (d >= sens) {
            ++count;
        }
        if (mask) {
            mask[x] = (motionNew && d >= sens && mask[x] >= sens) ? 0 : static_cast<uint8_t>(d);
        }
    }
    return count;
}

void MotionPaintRow_C(uint8_t* p, const uint8_t* mask, int width, int res, uint8_t sens,
                      bool fullMask) {
    for (int x = 0; x < width; ++x, p += res) {
        const int m = mask[x];
        if (m > sens) {
            p[2] = static_cast<uint8_t>(std::min(p[2] + m, 255));
            p[1] = 0;
            p[0] = 0;
        } else if (fullMask) {
            p[2] = 0;
            p[1] = static_cast<uint8_t>(std::min(p[1] + m, 255));
            p[0] = 0;
        }
    }
}

} // namespace pixmora::plain
