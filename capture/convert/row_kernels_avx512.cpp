// AVX-512 (F, BW) row kernels; this file alone is compiled with AVX-512 flags and runs only after
// a CPU check. Same arithmetic as the AVX2 kernels (row_kernels_avx2.cpp), on 16 pixel pairs a
// step: bit-exact with the table kernels for the same reasons.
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

// Per 128-bit quarter: bg = [B even 0..3, B odd 0..3, G even, G odd], rr = [R even, R odd, ..]
// of four pairs, to 24 bytes B,G,R of eight pixels (part 0: bytes 0..15, part 1: 16..23).
constexpr std::array<int8_t, 64> interleaveMask(bool fromBg, int part) {
    std::array<int8_t, 64> mask{};
    for (int quarter = 0; quarter < 4; ++quarter) {
        for (int j = 0; j < 16; ++j) {
            const int byte = part * 16 + j;
            int8_t source = -1;
            if (byte < 24) {
                const int pixel = byte / 3;
                const int channel = byte % 3;
                const int index = (pixel % 2) * 4 + pixel / 2;
                if (fromBg && channel < 2) {
                    source = static_cast<int8_t>(channel * 8 + index);
                } else if (!fromBg && channel == 2) {
                    source = static_cast<int8_t>(index);
                }
            }
            mask[quarter * 16 + j] = source;
        }
    }
    return mask;
}
constexpr auto kBgMask0 = interleaveMask(true, 0);
constexpr auto kRMask0 = interleaveMask(false, 0);
constexpr auto kBgMask1 = interleaveMask(true, 1);
constexpr auto kRMask1 = interleaveMask(false, 1);

inline __m512i loadMask(const std::array<int8_t, 64>& m) {
    return _mm512_loadu_si512(m.data());
}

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

    const __m512i out0 = _mm512_or_si512(_mm512_shuffle_epi8(bg, loadMask(kBgMask0)),
                                         _mm512_shuffle_epi8(rr, loadMask(kRMask0)));
    const __m512i out1 = _mm512_or_si512(_mm512_shuffle_epi8(bg, loadMask(kBgMask1)),
                                         _mm512_shuffle_epi8(rr, loadMask(kRMask1)));
    // Four 24-byte groups: 16 bytes from out0 and 8 from out1 each.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm512_castsi512_si128(out0));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm512_castsi512_si128(out1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 24), _mm512_extracti32x4_epi32(out0, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 40), _mm512_extracti32x4_epi32(out1, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 48), _mm512_extracti32x4_epi32(out0, 2));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 64), _mm512_extracti32x4_epi32(out1, 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 72), _mm512_extracti32x4_epi32(out0, 3));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 88), _mm512_extracti32x4_epi32(out1, 3));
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
