#pragma once
// Row kernels of the imaging core and their start-up choice.
//
// Every hot loop is a row function; the frame loops (imaging/*.cpp) call them through the table
// returned by ActiveImagingKernels(). The plain table is portable C++ and defines the results; the
// SIMD tables (imaging/kernels_avx2.cpp, and imaging/kernels_avx512.cpp, the AVX2 table with the
// channel tables' row on 64-byte byte permutes) give the same bytes. The level is chosen once for
// every kernel family (mylib/simd_choice.h); PIXMORA_SIMD=plain forces the plain kernels.
// tests/imaging/kernels_test.cpp compares every SIMD kernel with the plain one.
//
// The kernels are named in libyuv's shape, <Src>To<Dst>Row_<Isa> (Bgr24ToArgbRow_C,
// Bgr24ToArgbRow_Avx2): Bgr24 is the frame bitmap's B,G,R bytes (libyuv's RGB24), Argb the
// Bitmap32 word 0xAARRGGBB, B,G,R,A in memory (libyuv's ARGB). A kernel never checks its
// arguments; the frame functions do, once per frame.

#include "mylib/simd_choice.h"

#include <cstdint>

namespace pixmora {

// Per-frame constants of AdjustHsl, prepared once per call.
struct HslAdjust {
    uint8_t hueAdd = 0; // (hue mod 256), added to H with wrap-around
    int32_t sat = 0;    // saturation change, limited to -255..255 (same results as unlimited)
    int32_t lum = 0;    // lightness change, limited to -255..255 (same results as unlimited)
};
HslAdjust MakeHslAdjust(int32_t hue, int32_t sat, int32_t lum);

struct ImagingKernels {
    SimdLevel level;
    // 24 -> 32 bits (alpha 255) and back; exact copies of the colour bytes.
    void (*copy24To32Row)(const uint8_t* src, uint32_t* dst, int width);
    void (*copy32To24Row)(const uint32_t* src, uint8_t* dst, int width);
    // dst = (255, lutR[r], lutG[g], lutB[b]); src may equal dst.
    void (*applyLutsRow)(const uint32_t* src, uint32_t* dst, int width, const uint8_t* lutR,
                         const uint8_t* lutG, const uint8_t* lutB);
    // AdjustHsl on one row; src may equal dst.
    void (*adjustHslRow)(const uint32_t* src, uint32_t* dst, int width, const HslAdjust& adj);
    // Sharpening of the interior pixels 1..width-2 of one row (dst gets those pixels only); above,
    // cur and below are the source rows. width >= 3.
    void (*sharpenRow)(const uint8_t* above, const uint8_t* cur, const uint8_t* below, uint8_t* dst,
                       int width, uint32_t wC, uint32_t wN);
    // Grayscale of a 24-bit row (Round(0.299 R + 0.587 G + 0.114 B) in extended precision).
    void (*grayscale24Row)(uint8_t* row, int width);
    // Grayscale of a 32-bit row ((54 R + 184 G + 18 B) >> 8, alpha kept).
    void (*grayscale32Row)(uint32_t* row, int width);
    // Motion comparison of one row of `res`-byte pixels (compareLine): prev takes the
    // current bytes; mask (may be null) takes each pixel's largest difference, or 0 under
    // motionNew when the pixel was already changed. Returns the number of pixels with d >= sens.
    uint32_t (*compareRow)(const uint8_t* cur, uint8_t* prev, uint8_t* mask, int width, int res,
                           uint8_t sens, bool motionNew);
    // The highlight (getImage) on one row of `res`-byte pixels (3 or 4).
    void (*paintMaskRow)(uint8_t* row, const uint8_t* mask, int width, int res, uint8_t sens,
                         bool fullMask);
    // dst pixel x (B, G, R) <- src[map[x]] (the mirror's write-back, MirrorRow32To24); width >= 1.
    void (*mirror32To24Row)(const uint32_t* src, uint8_t* dst, const int32_t* map, int width);
};

// The table of exactly `level`, or nullptr when its kernels were not built or this CPU cannot run
// them; never null for SimdLevel::Plain. Any thread.
const ImagingKernels* ImagingKernelsFor(SimdLevel level);

// The table in use: the widest at or below ChosenSimdLevel(). Any thread.
const ImagingKernels& ActiveImagingKernels();

} // namespace pixmora
