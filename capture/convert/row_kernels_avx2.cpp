// AVX2 row kernels; this file alone is compiled with -mavx2 and runs only after a CPU check.
//
// Bit-exact with the table kernels: each table entry is computed in 32-bit lanes from its exact
// linear form (row_kernels.h), the sums are the same integers, and an arithmetic shift by 8
// followed by saturating packs clamps exactly like ValueClip: both give 0 for negative sums and
// floor(s / 256) up to 255 otherwise.
#include "capture/convert/row_kernels.h"

#include <immintrin.h>

namespace pixmora {

namespace {

inline __m256i tableForm(__m256i i32, const LinearTableForm& f) {
    const __m256i prod = _mm256_mullo_epi32(i32, _mm256_set1_epi32(f.a));
    return _mm256_srai_epi32(_mm256_add_epi32(prod, _mm256_set1_epi32(f.b)), f.shift);
}

// Converts 16 pixels. yw: 16 luma values in 16-bit lanes, pixels 0..7 in the low 128-bit half
// and 8..15 in the high half. u32, v32: the 8 chroma values of the 8 pairs in 32-bit lanes, pairs
// 0..3 low, 4..7 high. Writes 48 bytes.
inline void convert16(__m256i yw, __m256i u32, __m256i v32, uint8_t* dst) {
    const __m256i zero = _mm256_setzero_si256();
    // Pixels 0..3 | 8..11 and 4..7 | 12..15.
    const __m256i yLo = tableForm(_mm256_unpacklo_epi16(yw, zero), kFormY298);
    const __m256i yHi = tableForm(_mm256_unpackhi_epi16(yw, zero), kFormY298);

    const __m256i cb = tableForm(u32, kFormU516);
    const __m256i cg = _mm256_add_epi32(tableForm(u32, kFormU100), tableForm(v32, kFormV208));
    const __m256i cr = tableForm(v32, kFormV409);

    // Each pair's chroma serves both of its pixels: pairs 0,0,1,1 | 4,4,5,5 and 2,2,3,3 | 6,6,7,7
    // line up with yLo and yHi.
    auto channel = [&](__m256i c) {
        const __m256i lo = _mm256_srai_epi32(_mm256_add_epi32(yLo, _mm256_unpacklo_epi32(c, c)), 8);
        const __m256i hi = _mm256_srai_epi32(_mm256_add_epi32(yHi, _mm256_unpackhi_epi32(c, c)), 8);
        return _mm256_packs_epi32(lo, hi); // pixels 0..7 | 8..15, 16-bit
    };
    const __m256i b16 = channel(cb);
    const __m256i g16 = channel(cg);
    const __m256i r16 = channel(cr);
    const __m256i bg = _mm256_packus_epi16(b16, g16); // B0..7 G0..7 | B8..15 G8..15
    const __m256i rr = _mm256_packus_epi16(r16, r16); // R0..7 R0..7 | R8..15 R8..15

    // Interleave 8 pixels per 128-bit half into 24 bytes of B,G,R (-1 selects zero).
    const __m256i bgMask0 =
        _mm256_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5, 0, 8, -1, 1, 9, -1,
                         2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
    const __m256i rMask0 =
        _mm256_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, -1, 0, -1,
                         -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
    const __m256i bgMask1 =
        _mm256_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, 13, -1, 6,
                         14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i rMask1 =
        _mm256_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, 5, -1, -1,
                         6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i out0 =
        _mm256_or_si256(_mm256_shuffle_epi8(bg, bgMask0), _mm256_shuffle_epi8(rr, rMask0));
    const __m256i out1 =
        _mm256_or_si256(_mm256_shuffle_epi8(bg, bgMask1), _mm256_shuffle_epi8(rr, rMask1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(out0));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm256_castsi256_si128(out1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 24), _mm256_extracti128_si256(out0, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 40), _mm256_extracti128_si256(out1, 1));
}

} // namespace

void Yuy2ToBgr24Row_Avx2(const uint8_t* src, uint8_t* dst, int width, const YuvTables& t) {
    const __m256i lowByte = _mm256_set1_epi16(0x00FF);
    const __m256i lowWord = _mm256_set1_epi32(0xFFFF);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        const __m256i yw = _mm256_and_si256(s, lowByte);
        const __m256i uv = _mm256_srli_epi16(s, 8); // u0 v0 u1 v1 ... as 16-bit lanes
        convert16(yw, _mm256_and_si256(uv, lowWord), _mm256_srli_epi32(uv, 16), dst);
        src += 32;
        dst += 48;
    }
    Yuy2ToBgr24Row_C(src, dst, width - x, t);
}

void I420ToBgr24Row_Avx2(const uint8_t* srcY, const uint8_t* srcU, const uint8_t* srcV,
                         uint8_t* dst, int width, const YuvTables& t) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i yw =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(srcY)));
        const __m256i u32 =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(srcU)));
        const __m256i v32 =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(srcV)));
        convert16(yw, u32, v32, dst);
        srcY += 16;
        srcU += 8;
        srcV += 8;
        dst += 48;
    }
    I420ToBgr24Row_C(srcY, srcU, srcV, dst, width - x, t);
}

} // namespace pixmora
