/*
 * Portable row kernels that give the reference bytes for the SIMD versions; each works on one row
 * of width pixels.
 */
#pragma once
// The plain row kernels (see imaging/kernels.h), also used by the SIMD kernels for row tails.
#include "imaging/kernels.h"

#include <cstdint>

namespace pixmora::plain {

void Bgr24ToArgbRow_C(const uint8_t* src, uint32_t* dst, int width);
void ArgbToBgr24Row_C(const uint32_t* src, uint8_t* dst, int width);
void ArgbLutsRow_C(const uint32_t* src, uint32_t* dst, int width, const uint8_t* lutR,
                   const uint8_t* lutG, const uint8_t* lutB);
uint32_t AdjustHslPixel(uint32_t c, const HslAdjust& adj);
void ArgbAdjustHslRow_C(const uint32_t* src, uint32_t* dst, int width, const HslAdjust& adj);
// Writes only interior pixels: the first and last pixel of dst are left untouched.
void Bgr24SharpenRow_C(const uint8_t* above, const uint8_t* cur, const uint8_t* below, uint8_t* dst,
                       int width, uint32_t wC, uint32_t wN);
// Used only for exact .5 ties of n/1000 in Bgr24GrayscaleRow_C.
uint8_t GrayExtended(int r, int g, int b);
void Bgr24GrayscaleRow_C(uint8_t* row, int width);
void ArgbGrayscaleRow_C(uint32_t* row, int width);
// Counts pixels whose largest byte change reaches sens, and copies cur into prev for the next
// frame.
uint32_t MotionCompareRow_C(const uint8_t* cur, uint8_t* prev, uint8_t* mask, int width, int res,
                            uint8_t sens, bool motionNew);
void MotionPaintRow_C(uint8_t* row, const uint8_t* mask, int width, int res, uint8_t sens,
                      bool fullMask);

} // namespace pixmora::plain
