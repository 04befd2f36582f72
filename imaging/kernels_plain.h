#pragma once
// The plain row kernels (see imaging/kernels.h), also used by the SIMD kernels for row tails.
#include "imaging/kernels.h"

#include <cstdint>

namespace pixmora::plain {

void copy24To32Row(const uint8_t* src, uint32_t* dst, int width);
void copy32To24Row(const uint32_t* src, uint8_t* dst, int width);
void applyLutsRow(const uint32_t* src, uint32_t* dst, int width, const uint8_t* lutR,
                  const uint8_t* lutG, const uint8_t* lutB);
uint32_t AdjustHslPixel(uint32_t c, const HslAdjust& adj);
void adjustHslRow(const uint32_t* src, uint32_t* dst, int width, const HslAdjust& adj);
void sharpenRow(const uint8_t* above, const uint8_t* cur, const uint8_t* below, uint8_t* dst,
                int width, uint32_t wC, uint32_t wN);
uint8_t GrayExtended(int r, int g, int b);
void grayscale24Row(uint8_t* row, int width);
void grayscale32Row(uint32_t* row, int width);
uint32_t compareRow(const uint8_t* cur, uint8_t* prev, uint8_t* mask, int width, int res,
                    uint8_t sens, bool motionNew);
void paintMaskRow(uint8_t* row, const uint8_t* mask, int width, int res, uint8_t sens, bool fullMask);

} // namespace pixmora::plain
