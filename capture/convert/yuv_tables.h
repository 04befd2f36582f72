#pragma once
// Fixed-point YUV to B,G,R tables of the frame conversion, and the clamp that goes with them.
//
// Each table has 256 entries indexed by a byte. Entries are the studio-range BT.601 coefficients
// scaled by 256 and rounded once, so a channel is a sum of two or three entries followed by one
// division by 256 and a clamp to 0..255:
//   blue  = clamp(ValueY_298[y] + ValueU_516[u])
//   green = clamp(ValueY_298[y] + ValueU_100[u] + ValueV_208[v])
//   red   = clamp(ValueY_298[y] + ValueV_409[v])

#include <cstdint>

namespace pixmora {

struct YuvTables {
    // The constants are fixed (every conversion must give the same bytes); their derivation, to
    // within a few thousandths:
    // 298.082 ~ 255/219 * 256, the luma scale from 16..235 to 0..255.
    int32_t ValueY_298[256];
    // -100.291 ~ -0.3918 * 256, the blue-difference share of green.
    int32_t ValueU_100[256];
    // 516.412 ~ 2.0172 * 256; -70870.016 ~ -(128 * 516.412 + 16 * 298.082) folds the chroma
    // offset 128 and the luma offset 16 into one entry.
    int32_t ValueU_516[256];
    // 408.583 ~ 1.5960 * 256; -57067.776 ~ -(128 * 408.583 + 16 * 298.082).
    int32_t ValueV_409[256];
    // -208.120 ~ -0.8130 * 256; 34707.456 ~ 128 * (100.291 + 208.120) - 16 * 298.082 carries the
    // chroma offsets of both green terms and the luma offset.
    int32_t ValueV_208[256];
    // ValueClip[k + kClipOffset] for k in -1023..1024: 0 below 0, k for 0..255, 255 above.
    uint8_t ValueClip[2048];

    static constexpr int kClipOffset = 1023;

    // Clamps a table sum s: s / 256 rounded toward zero, looked up in ValueClip. The sums of the
    // tables stay within -276 * 256 .. 534 * 256, well inside the clip table.
    uint8_t clamp(int32_t s) const { return ValueClip[s / 256 + kClipOffset]; }
};

// Fills every table. Entries are round(c * i + d) with halves to even, computed exactly in
// thousandths (all coefficients have three decimals), so no platform's floating point can
// change an entry.
void buildYuvTables(YuvTables& tables);

// The tables, built once on first use; safe to call from any thread.
const YuvTables& yuvTables();

} // namespace pixmora
