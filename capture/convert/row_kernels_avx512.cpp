// AVX-512 (F, BW, VBMI) row kernels; this file alone is compiled with AVX-512 flags and runs only
// after a CPU check. Same arithmetic as the AVX2 kernels (row_kernels_avx2.cpp), on 16 pixel pairs
// a step: bit-exact with the table kernels for the same reasons. VBMI's two-table byte permute
// interleaves B,G,R in two instructions and two whole stores.
#include "capture/convert/row_kernels.h"

#include <immintrin.h>

#include <array>

namespace pixmora {

namespace {

inline __m512i tableForm(__m512i i32, const LinearTableForm& f) {
    const __m512i pair = _mm512_or_si512(i32, _mm512_slli_epi32(i32, 23));
    const __m512i prod = _mm512_madd_epi16(pair, _mm512_set1_epi32(f.maddFactors()));
    return _mm512_srai_epi32(_mm512_add_epi32(prod, _mm512_set1_epi32(f.b)), f.shift);
}

// Byte permutation from bg and rr (below) to 96 bytes of B,G,R for 32 pixels: output byte o is
// pixel o / 3, channel o % 3; pixel p belongs to pair p / 2, its even or odd pixel. In quarter q
// of bg, bytes 0..3 hold B of the even pixels of pairs 4q..4q+3, 4..7 B of the odd ones, 8..11
// and 12..15 G likewise; rr the same for R. Index bit 6 selects rr.
constexpr std::array<uint8_t, 128> interleaveIndex() {
    std::array<uint8_t, 128> index{};
    for (int o = 0; o < 96; ++o) {
        const int pixel = o / 3;
        const int channel = o % 3;
        const int pair = pixel / 2;
        const int within = (pair / 4) * 16 + (pixel % 2) * 4 + pair % 4;
        index[o] = static_cast<uint8_t>(channel == 2 ? 64 + within : channel * 8 + within);
    }
    return index;
}
constexpr auto kInterleave = interleaveIndex();

// 16 pairs (32 pixels), pairs 4q..4q+3 in quarter q. Writes 96 bytes.
inline void convert32(__m512i ye, __m512i yo, __m512i u, __m512i v, uint8_t* dst) {
    const __m512i te = tableForm(ye, kFormY298);
    const __m512i to = tableForm(yo, kFormY298);
    const __m512i cb = tableForm(u, kFormU516);
    const __m512i cg = _mm512_add_epi32(tableForm(u, kFormU100), tableForm(v, kFormV208));
    const __m512i cr = tableForm(v, kFormV409);

    auto channel = [&](__m512i c) {
        const __m512i even = _mm512_srai_epi32(_mm512_add_epi32(te, c), 8);
        const __m512i odd = _mm512_srai_epi32(_mm512_add_epi32(to, c), 8);
        return _mm512_packs_epi32(even, odd);
    };
    const __m512i bg = _mm512_packus_epi16(channel(cb), channel(cg));
    const __m512i r16 = channel(cr);
    const __m512i rr = _mm512_packus_epi16(r16, r16);

    const __m512i out0 = _mm512_permutex2var_epi8(bg, _mm512_loadu_si512(kInterleave.data()), rr);
    const __m512i out1 =
        _mm512_permutex2var_epi8(bg, _mm512_loadu_si512(kInterleave.data() + 64), rr);
    _mm512_storeu_si512(dst, out0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 64), _mm512_castsi512_si256(out1));
}

} // namespace

void Yuy2ToBgr24Row_Avx512(const uint8_t* src, uint8_t* dst, int width, const YuvTables& t) {
    const __m512i lowByte = _mm512_set1_epi32(0xFF);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        // Each 32-bit lane is one pair: y0 | u << 8 | y1 << 16 | v << 24.
        const __m512i s = _mm512_loadu_si512(src);
        convert32(_mm512_and_si512(s, lowByte), _mm512_and_si512(_mm512_srli_epi32(s, 16), lowByte),
                  _mm512_and_si512(_mm512_srli_epi32(s, 8), lowByte), _mm512_srli_epi32(s, 24),
                  dst);
        src += 64;
        dst += 96;
    }
    Yuy2ToBgr24Row_Avx2(src, dst, width - x, t);
}

void I420ToBgr24Row_Avx512(const uint8_t* srcY, const uint8_t* srcU, const uint8_t* srcV,
                           uint8_t* dst, int width, const YuvTables& t) {
    const __m512i lowByte = _mm512_set1_epi32(0xFF);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m512i y = _mm512_cvtepu16_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcY))); // y0 | y1 << 8 per pair
        const __m512i u =
            _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(srcU)));
        const __m512i v =
            _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(srcV)));
        convert32(_mm512_and_si512(y, lowByte), _mm512_srli_epi32(y, 8), u, v, dst);
        srcY += 32;
        srcU += 16;
        srcV += 16;
        dst += 96;
    }
    I420ToBgr24Row_Avx2(srcY, srcU, srcV, dst, width - x, t);
}

} // namespace pixmora
