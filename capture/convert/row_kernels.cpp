/*
 * Plain, table-driven conversions of packed and planar 4:2:0 YUV rows into B,G,R bytes, plus the
 * lookup that hands out each instruction-set level's pair of kernels. Each pixel pair shares one u
 * and one v: their chroma terms are looked up once and added to each of the two luma terms. The
 * AVX2 kernels hand the rest of each row to these plain kernels.
 */
#include "capture/convert/row_kernels.h"

namespace pixmora {

namespace {

// Each channel is the luma term plus one chroma term, passed through the table's clamp.
inline void storePixel(uint8_t* dst, const YuvTables& t, int32_t y, int32_t b, int32_t g,
                       int32_t r) {
    dst[0] = t.clamp(y + b);
    dst[1] = t.clamp(y + g);
    dst[2] = t.clamp(y + r);
}

} // namespace

void Yuy2ToBgr24Row_C(const uint8_t* src, uint8_t* dst, int width, const YuvTables& t) {
    // Runs width / 2 pairs, so an odd width leaves the last pixel unwritten: width 5 converts
    // pixels 0..3 from 8 source bytes.
    for (int k = 0; k < width / 2; ++k) {
        const int32_t u = src[1];
        const int32_t v = src[3];
        const int32_t b = t.ValueU_516[u];
        const int32_t g = t.ValueU_100[u] + t.ValueV_208[v];
        const int32_t r = t.ValueV_409[v];
        storePixel(dst, t, t.ValueY_298[src[0]], b, g, r);
        storePixel(dst + 3, t, t.ValueY_298[src[2]], b, g, r);
        src += 4;
        dst += 6;
    }
}

void I420ToBgr24Row_C(const uint8_t* srcY, const uint8_t* srcU, const uint8_t* srcV, uint8_t* dst,
                      int width, const YuvTables& t) {
    for (int k = 0; k < width / 2; ++k) {
        const int32_t u = srcU[k];
        const int32_t v = srcV[k];
        const int32_t b = t.ValueU_516[u];
        const int32_t g = t.ValueU_100[u] + t.ValueV_208[v];
        const int32_t r = t.ValueV_409[v];
        storePixel(dst, t, t.ValueY_298[srcY[0]], b, g, r);
        storePixel(dst + 3, t, t.ValueY_298[srcY[1]], b, g, r);
        srcY += 2;
        dst += 6;
    }
}

const RowKernels* rowKernelsFor(SimdLevel level) {
    static constexpr RowKernels kPlain{&Yuy2ToBgr24Row_C, &I420ToBgr24Row_C, SimdLevel::Plain};
#if defined(PIXMORA_SIMD_AVX2)
    static constexpr RowKernels kAvx2{&Yuy2ToBgr24Row_Avx2, &I420ToBgr24Row_Avx2, SimdLevel::Avx2};
#endif
#if defined(PIXMORA_SIMD_AVX512)
    static constexpr RowKernels kAvx512{&Yuy2ToBgr24Row_Avx512, &I420ToBgr24Row_Avx512,
                                        SimdLevel::Avx512};
#endif
    // A level whose kernels were not built reaches the default case and gives nullptr, as does a
    // built level the CPU cannot run. Plain always returns its table.
    switch (level) {
    case SimdLevel::Plain:
        return &kPlain;
#if defined(PIXMORA_SIMD_AVX2)
    case SimdLevel::Avx2:
        return CpuRunsSimdLevel(level) ? &kAvx2 : nullptr;
#endif
#if defined(PIXMORA_SIMD_AVX512)
    case SimdLevel::Avx512:
        return CpuRunsSimdLevel(level) ? &kAvx512 : nullptr;
#endif
    default:
        return nullptr;
    }
}

} // namespace pixmora
