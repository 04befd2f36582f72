#pragma once
// The colour routines of the frame pipeline's colour stage:
// brightness and contrast through a levels table, colour balance through three channel tables,
// and hue, saturation and lightness through integer HSL. All work on Bitmap32 and write alpha 255
// (except the table application with preserveAlpha). Target and source may be the same bitmap;
// the target takes the source's size first. No routine allocates once sizes are stable.

#include "imaging/bitmap32.h"

#include <array>
#include <cstdint>

namespace pixmora {

// A channel table: entry i is the new value of a channel whose value is i.
using TLut8 = std::array<uint8_t, 256>;

// Parameter record of BuildLevelsLut: eight 32-bit signed integers, in this order.
struct TLevelsParams {
    int32_t Brightness = 0; // added to the output, hundredths of full scale
    int32_t Contrast = 0;   // slope around the middle is 1 + Contrast/100
    int32_t Gamma = 0;      // exponent of the curve is 10^(Gamma/200)
    int32_t InBlack = 0;    // input level that becomes black, 0..255
    int32_t InMid = 127;    // input level that becomes the middle gray
    int32_t InWhite = 255;  // input level that becomes white
    int32_t OutBlack = 0;   // lowest output level, 0..255
    int32_t OutWhite = 255; // highest output level
};

// The three colour-balance parameters of the channel tables, each neutral at 128. A value passed
// in, so that nothing here keeps state between calls (the pipeline holds its own in
// PipelineState and sets it neutral before it uses the channel tables or AdjustHsl).
struct ColourBalance {
    int32_t colbalcontrast = 128;   // steepness of the channel tables
    int32_t colbalbrightness = 128; // offset of the channel tables
    int32_t colbalsaturation = 128; // saturation change of ApplyChannelLuts
    friend bool operator==(const ColourBalance&, const ColourBalance&) = default;
};

// Fills the table from the levels parameters, rounding to single precision after each step as
// Graphics32 does. Never fails: parameters outside their ranges (even InBlack >= InMid) give
// clamped entries.
void BuildLevelsLut(const TLevelsParams& params, TLut8& table);

// Graphics32's table application: target pixel = (preserveAlpha ? source alpha : 255,
// table[red], table[green], table[blue]).
void ApplyLut(Bitmap32& target, const Bitmap32& source, const TLut8& table, bool preserveAlpha);

// table[i] = clamp(Round(colbalbrightness + (i*a/128 - 128) * 2^((colbalcontrast-128)/128))),
// in double precision; with the balance neutral a gain of a/128.
void BuildChannelLut(TLut8& table, int32_t a, const ColourBalance& balance);

// Applies the three tables; then, when colbalsaturation is not 128, SaturatePixel with
// colbalsaturation - 128.
void ApplyChannelLuts(Bitmap32& target, const Bitmap32& source, const TLut8& red,
                      const TLut8& green, const TLut8& blue, const ColourBalance& balance);

// Moves each channel away from (d > 0) or towards (d < 0) the pixel's lightness; alpha 255.
uint32_t SaturatePixel(uint8_t r, uint8_t g, uint8_t b, int32_t amount);

// Hue offset (wraps), saturation change and lightness change through integer HSL; alpha 255.
void AdjustHsl(Bitmap32& target, const Bitmap32& source, int32_t hue, int32_t sat, int32_t lum);

// The integer HSL conversions on Graphics32's scales: H, S, L each 0..255; L = (max + min) div 2,
// S as Graphics32 computes it, S = 0 for grays. H covers the circle in 256 steps (red 0, green 85,
// blue 170, truncated), so that an offset of 128 is exactly half a circle and HSLtoRGB's six
// sectors of 256/6 match; HSLtoRGB rounds its interpolation. (Graphics32's own pair mixes a
// 255-step and a 256-step circle and drifts up to 13 levels on a round trip; this pair stays
// within 8, the loss of L's and S's byte quantisation.) Alpha of rgb is ignored.
void RGBtoHSL(uint32_t rgb, uint8_t& h, uint8_t& s, uint8_t& l);
uint32_t HSLtoRGB(int h, int s, int l, int a = 255);

// The per-pixel formulas used by the row kernels (exposed for tests).
uint8_t AdjustSaturation(uint8_t s, int32_t sat);
uint8_t AdjustLightness(uint8_t l, int32_t lum);

} // namespace pixmora
