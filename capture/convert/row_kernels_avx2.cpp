// AVX2 row kernels; this file alone is compiled with -mavx2 and runs only after a CPU check.
//
// Bit-exact with the table kernels: each table entry is computed in 32-bit lanes from its exact
// linear form (row_kernels.h) with one 16-bit multiply-add, the sums are the same integers, and
// an arithmetic shift by 8 followed by saturating packs clamps exactly like ValueClip: both give
// 0 for negative sums and floor(s / 256) up to 255 otherwise.
//
// One 32-bit lane holds one pixel pair (even pixel, odd pixel, shared u and v), so the chroma
// terms line up with both pixels without shuffling; the last step interleaves the bytes.
#include "capture/convert/row_kernels.h"

#include <immintrin.h>

#include <array>

namespace pixmora {

namespace {

constexpr bool fitsMadd(const LinearTableForm& f) {
    return f.lowFactor() >= -32768 && f.lowFactor() <= 32767 && f.highFactor() >= -32768 &&
           f.highFactor() <= 32767 && f.lowFactor() + 128 * f.highFactor() == f.a;
}
static_assert(fitsMadd(kFormY298) && fitsMadd(kFormU100) && fitsMadd(kFormU516) &&
                  fitsMadd(kFormV409) && fitsMadd(kFormV208),
              "every table form splits into 16-bit multiply-add factors");

// Entry of a table for byte values i in 32-bit lanes: madd of (i, 128 * i) with the form's factor
// pair, plus its offset, shifted.
inline __m256i tableForm(__m256i i32, const LinearTableForm& f) {
    const __m256i pair = _mm256_or_si256(i32, _mm256_slli_epi32(i32, 23));
    const __m256i prod = _mm256_madd_epi16(pair, _mm256_set1_epi32(f.maddFactors()));
    return _mm256_srai_epi32(_mm256_add_epi32(prod, _mm256_set1_epi32(f.b)), f.shift);
}

// Byte shuffles that turn, per 128-bit half, bg = [B even 0..3, B odd 0..3, G even, G odd] and
// rr = [R even 0..3, R odd 0..3, ...] of pairs 0..3 into 24 bytes B,G,R of pixels 0..7:
// the first 16 bytes (part 0) and the last 8 (part 1). -1 (0x80) selects zero.
constexpr std::array<int8_t, 32> interleaveMask(bool fromBg, int part) {
    std::array<int8_t, 32> mask{};
    for (int lane = 0; lane < 2; ++lane) {
        for (int j = 0; j < 16; ++j) {
            const int byte = part * 16 + j; // output byte within the 24
            int8_t source = -1;
            if (byte < 24) {
                const int pixel = byte / 3;
                const int channel = byte % 3; // 0 B, 1 G, 2 R
                const int index = (pixel % 2) * 4 + pixel / 2;
                if (fromBg && channel < 2) {
                    source = static_cast<int8_t>(channel * 8 + index);
                } else if (!fromBg && channel == 2) {
                    source = static_cast<int8_t>(index);
                }
            }
            mask[lane * 16 + j] = source;
        }
    }
    return mask;
}
constexpr auto kBgMask0 = interleaveMask(true, 0);
constexpr auto kRMask0 = interleaveMask(false, 0);
constexpr auto kBgMask1 = interleaveMask(true, 1);
constexpr auto kRMask1 = interleaveMask(false, 1);

inline __m256i loadMask(const std::array<int8_t, 32>& m) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m.data()));
}

// Converts 8 pairs (16 pixels): ye, yo, u, v hold bytes in 32-bit lanes, pairs 0..3 in the low
// half and 4..7 in the high half. Writes 48 bytes.
inline void convert16(__m256i ye, __m256i yo, __m256i u, __m256i v, uint8_t* dst) {
    const __m256i te = tableForm(ye, kFormY298);
    const __m256i to = tableForm(yo, kFormY298);
    const __m256i cb = tableForm(u, kFormU516);
    const __m256i cg = _mm256_add_epi32(tableForm(u, kFormU100), tableForm(v, kFormV208));
    const __m256i cr = tableForm(v, kFormV409);

    auto channel = [&](__m256i c) {
        const __m256i even = _mm256_srai_epi32(_mm256_add_epi32(te, c), 8);
        const __m256i odd = _mm256_srai_epi32(_mm256_add_epi32(to, c), 8);
        return _mm256_packs_epi32(even, odd);
    };
    const __m256i bg = _mm256_packus_epi16(channel(cb), channel(cg));
    const __m256i r16 = channel(cr);
    const __m256i rr = _mm256_packus_epi16(r16, r16);

    const __m256i out0 = _mm256_or_si256(_mm256_shuffle_epi8(bg, loadMask(kBgMask0)),
                                         _mm256_shuffle_epi8(rr, loadMask(kRMask0)));
    const __m256i out1 = _mm256_or_si256(_mm256_shuffle_epi8(bg, loadMask(kBgMask1)),
                                         _mm256_shuffle_epi8(rr, loadMask(kRMask1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(out0));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm256_castsi256_si128(out1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 24), _mm256_extracti128_si256(out0, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 40), _mm256_extracti128_si256(out1, 1));
}

} // namespace

void Yuy2ToBgr24Row_Avx2(const uint8_t* src, uint8_t* dst, int width, const YuvTables& t) {
    const __m256i lowByte = _mm256_set1_epi32(0xFF);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        // Each 32-bit lane is one pair: y0 | u << 8 | y1 << 16 | v << 24.
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        convert16(_mm256_and_si256(s, lowByte), _mm256_and_si256(_mm256_srli_epi32(s, 16), lowByte),
                  _mm256_and_si256(_mm256_srli_epi32(s, 8), lowByte), _mm256_srli_epi32(s, 24),
                  dst);
        src += 32;
        dst += 48;
    }
    Yuy2ToBgr24Row_C(src, dst, width - x, t);
}

void I420ToBgr24Row_Avx2(const uint8_t* srcY, const uint8_t* srcU, const uint8_t* srcV,
                         uint8_t* dst, int width, const YuvTables& t) {
    const __m256i lowByte = _mm256_set1_epi32(0xFF);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i y = _mm256_cvtepu16_epi32(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcY))); // y0 | y1 << 8 per pair
        const __m256i u =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(srcU)));
        const __m256i v =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(srcV)));
        convert16(_mm256_and_si256(y, lowByte), _mm256_srli_epi32(y, 8), u, v, dst);
        srcY += 16;
        srcU += 8;
        srcV += 8;
        dst += 48;
    }
    I420ToBgr24Row_C(srcY, srcU, srcV, dst, width - x, t);
}

} // namespace pixmora
