#pragma once
// Row kernels of the frame conversion. A kernel converts one row and never checks its arguments;
// the frame function checks once and loops over rows. Layouts are named by their byte order in
// memory: Bgr24 is B,G,R, 3 bytes a pixel (libyuv calls this RGB24); Yuy2 is y0,u,y1,v.
//
// The plain kernels (_C) are the reference. SIMD kernels give the same bytes for every input.
// Every kernel may be called from any thread; the tables are read only.

#include "capture/convert/yuv_tables.h"
#include "mylib/simd_choice.h"

#include <cstdint>

namespace pixmora {

// Converts width / 2 pixel pairs: reads (width / 2) * 4 bytes of srcYuy2 and writes
// (width / 2) * 6 bytes of dstBgr24. An odd last pixel is left as it was.
void Yuy2ToBgr24Row_C(const uint8_t* srcYuy2, uint8_t* dstBgr24, int width, const YuvTables& t);

// Converts width / 2 pixel pairs of a planar 4:2:0 row: pair k takes luma bytes 2k and 2k + 1
// and chroma byte k of srcU and srcV. Reads width / 2 * 2 luma bytes and width / 2 bytes of each
// chroma row; writes (width / 2) * 6 bytes. An odd last pixel is left as it was.
void I420ToBgr24Row_C(const uint8_t* srcY, const uint8_t* srcU, const uint8_t* srcV,
                      uint8_t* dstBgr24, int width, const YuvTables& t);

// SIMD kernels, in files of their own built with their own flags (only inside this library, with
// PIXMORA_ENABLE_SIMD on x86-64). Reach them through rowKernelsFor(), which checks the CPU.
#if defined(PIXMORA_SIMD_AVX2)
// AVX2 kernels: 16 pixels a step, the rest through the plain kernel.
void Yuy2ToBgr24Row_Avx2(const uint8_t* srcYuy2, uint8_t* dstBgr24, int width, const YuvTables& t);
void I420ToBgr24Row_Avx2(const uint8_t* srcY, const uint8_t* srcU, const uint8_t* srcV,
                         uint8_t* dstBgr24, int width, const YuvTables& t);
#endif
#if defined(PIXMORA_SIMD_AVX512)
// AVX-512 kernels: 32 pixels a step, the rest through the AVX2 kernel.
void Yuy2ToBgr24Row_Avx512(const uint8_t* srcYuy2, uint8_t* dstBgr24, int width,
                           const YuvTables& t);
void I420ToBgr24Row_Avx512(const uint8_t* srcY, const uint8_t* srcU, const uint8_t* srcV,
                           uint8_t* dstBgr24, int width, const YuvTables& t);
#endif

using Yuy2ToBgr24RowFn = void (*)(const uint8_t*, uint8_t*, int, const YuvTables&);
using I420ToBgr24RowFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int,
                                  const YuvTables&);

// The conversion kernels of one instruction-set level.
struct RowKernels {
    Yuy2ToBgr24RowFn yuy2ToBgr24 = nullptr;
    I420ToBgr24RowFn i420ToBgr24 = nullptr;
    SimdLevel level = SimdLevel::Plain;
};

// The table of exactly `level`, or nullptr when its kernels were not built or this CPU cannot run
// them; never null for SimdLevel::Plain. Any thread. PixelConverter takes the widest at or below
// ChosenSimdLevel() (mylib/simd_choice.h).
const RowKernels* rowKernelsFor(SimdLevel level);

// Exact integer forms of the tables for SIMD lanes: entry i == (i * a + b) >> shift (arithmetic
// shift) for every byte i; found by search over (a, b, shift) and checked against the tables by
// the tests. They let a SIMD kernel compute table entries with one multiply instead of a lookup.
struct LinearTableForm {
    int32_t a;
    int32_t b;
    int shift;
    constexpr int32_t operator()(int i) const { return (i * a + b) >> shift; }
    // a == lowFactor + 128 * highFactor with both in 16 bits, so that a multiply-add of 16-bit
    // pairs (i, 128 * i) . (lowFactor, highFactor) gives i * a exactly in 32 bits.
    constexpr int32_t highFactor() const { return a / 128; }
    constexpr int32_t lowFactor() const { return a - 128 * highFactor(); }
    // The pair (lowFactor, highFactor) as one 32-bit lane.
    constexpr int32_t maddFactors() const {
        return static_cast<int32_t>((static_cast<uint32_t>(lowFactor()) & 0xFFFFu) |
                                    (static_cast<uint32_t>(highFactor()) << 16));
    }
};
inline constexpr LinearTableForm kFormY298{76309, 125, 8};
inline constexpr LinearTableForm kFormU100{-51349, 256, 9};
inline constexpr LinearTableForm kFormU516{264403, -36285201, 9};
inline constexpr LinearTableForm kFormV409{418389, -58436895, 10};
inline constexpr LinearTableForm kFormV208{-213115, 35540945, 10};

} // namespace pixmora
