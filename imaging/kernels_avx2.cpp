// AVX2 (with SSSE3/SSE4.1) row kernels. Compiled with -mavx2 and used only when the CPU has AVX2
// (imaging/kernels.cpp, mylib/simd_choice.h). Every kernel gives the same bytes as its plain
// version in imaging/kernels_plain.cpp; tests/imaging/kernels_test.cpp checks that. Row tails go to
// the plain kernels.
#include "imaging/frame_ops.h"
#include "imaging/kernels.h"
#include "imaging/kernels_plain.h"

#include <immintrin.h>

#include <cstring>

namespace pixmora::avx2 {

namespace {

inline __m128i Load128(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline void Store128(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
inline __m256i Load256(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
inline void Store256(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

constexpr char Z = static_cast<char>(0x80);

// 48 bytes of 16 B,G,R pixels -> three vectors of 16 blue, green and red bytes.
inline void Deinterleave48(__m128i a, __m128i b, __m128i c, __m128i& bl, __m128i& gr, __m128i& rd) {
    bl = _mm_or_si128(
        _mm_or_si128(
            _mm_shuffle_epi8(a, _mm_setr_epi8(0, 3, 6, 9, 12, 15, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z)),
            _mm_shuffle_epi8(b, _mm_setr_epi8(Z, Z, Z, Z, Z, Z, 2, 5, 8, 11, 14, Z, Z, Z, Z, Z))),
        _mm_shuffle_epi8(c, _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 1, 4, 7, 10, 13)));
    gr = _mm_or_si128(
        _mm_or_si128(
            _mm_shuffle_epi8(a, _mm_setr_epi8(1, 4, 7, 10, 13, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z)),
            _mm_shuffle_epi8(b, _mm_setr_epi8(Z, Z, Z, Z, Z, 0, 3, 6, 9, 12, 15, Z, Z, Z, Z, Z))),
        _mm_shuffle_epi8(c, _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 2, 5, 8, 11, 14)));
    rd = _mm_or_si128(
        _mm_or_si128(
            _mm_shuffle_epi8(a, _mm_setr_epi8(2, 5, 8, 11, 14, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z)),
            _mm_shuffle_epi8(b, _mm_setr_epi8(Z, Z, Z, Z, Z, 1, 4, 7, 10, 13, Z, Z, Z, Z, Z, Z))),
        _mm_shuffle_epi8(c, _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 0, 3, 6, 9, 12, 15)));
}

// 16 bytes, one per pixel -> 48 bytes with each byte repeated three times.
inline void Triple48(__m128i v, __m128i& o0, __m128i& o1, __m128i& o2) {
    o0 = _mm_shuffle_epi8(v, _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5));
    o1 = _mm_shuffle_epi8(v, _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10));
    o2 = _mm_shuffle_epi8(
        v, _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15));
}

// ---- 24 <-> 32 bits ----

void Bgr24ToArgbRow_Avx2(const uint8_t* src, uint32_t* dst, int width) {
    const __m256i shuf = _mm256_setr_epi8(0, 1, 2, Z, 3, 4, 5, Z, 6, 7, 8, Z, 9, 10, 11, Z, //
                                          0, 1, 2, Z, 3, 4, 5, Z, 6, 7, 8, Z, 9, 10, 11, Z);
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    // Each step reads 16 bytes at 3x and at 3x + 12: up to byte 3x + 28 < 3 (x + 10).
    for (; x + 10 <= width; x += 8) {
        const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(src + 3 * x + 12),
                                              reinterpret_cast<const __m128i*>(src + 3 * x));
        Store256(dst + x, _mm256_or_si256(_mm256_shuffle_epi8(v, shuf), alpha));
    }
    plain::Bgr24ToArgbRow_C(src + 3 * x, dst + x, width - x);
}

void ArgbToBgr24Row_Avx2(const uint32_t* src, uint8_t* dst, int width) {
    const __m256i shuf = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, Z, Z, Z, Z, //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, Z, Z, Z, Z);
    int x = 0;
    // Each step writes 16 bytes at 3x + 12, up to byte 3x + 27 < 3 (x + 10); the last 4 are
    // overwritten by the next step or the tail.
    for (; x + 10 <= width; x += 8) {
        const __m256i v = _mm256_shuffle_epi8(Load256(src + x), shuf);
        Store128(dst + 3 * x, _mm256_castsi256_si128(v));
        Store128(dst + 3 * x + 12, _mm256_extracti128_si256(v, 1));
    }
    plain::ArgbToBgr24Row_C(src + x, dst + 3 * x, width - x);
}

// ---- AdjustHsl ----

// Exact floor(x / 255) for 0 <= x <= 65025, as in HSLtoRGB (Div255 = (x * 0x8081) >> 23).
inline __m256i Div255(__m256i x) {
    return _mm256_srli_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(0x8081)), 23);
}

void ArgbAdjustHslRow_Avx2(const uint32_t* src, uint32_t* dst, int width, const HslAdjust& adj) {
    const __m256i k255 = _mm256_set1_epi32(255);
    const __m256i k0 = _mm256_setzero_si256();
    const __m256i hueAdd = _mm256_set1_epi32(adj.hueAdd);
    const __m256i satv = _mm256_set1_epi32(adj.sat);
    const __m256i negSat = _mm256_set1_epi32(-adj.sat);
    const __m256i lumv = _mm256_set1_epi32(adj.lum);
    const bool satPositive = adj.sat > 0;
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i c = Load256(src + x);
        const __m256i r = _mm256_and_si256(_mm256_srli_epi32(c, 16), k255);
        const __m256i g = _mm256_and_si256(_mm256_srli_epi32(c, 8), k255);
        const __m256i b = _mm256_and_si256(c, k255);
        const __m256i mx = _mm256_max_epi32(r, _mm256_max_epi32(g, b));
        const __m256i mn = _mm256_min_epi32(r, _mm256_min_epi32(g, b));
        const __m256i sum = _mm256_add_epi32(mx, mn);
        __m256i l = _mm256_srli_epi32(sum, 1);
        const __m256i range = _mm256_sub_epi32(mx, mn);
        const __m256i gray = _mm256_cmpeq_epi32(range, k0);
        // S = D div (max + min) or D div (510 - max - min); exact through single-precision
        // division (quotient <= 255, a non-integral quotient is >= 1/510 from an integer).
        const __m256i lowL = _mm256_cmpgt_epi32(_mm256_set1_epi32(128), l);
        const __m256i den =
            _mm256_blendv_epi8(_mm256_sub_epi32(_mm256_set1_epi32(510), sum), sum, lowL);
        const __m256 dnum = _mm256_cvtepi32_ps(_mm256_mullo_epi32(range, k255));
        const __m256 dden = _mm256_cvtepi32_ps(_mm256_max_epi32(den, _mm256_set1_epi32(1)));
        __m256i s = _mm256_cvttps_epi32(_mm256_div_ps(dnum, dden));
        // H = t * 256 / (6 * range) with t the position on the circle in ranges; exact likewise
        // (quotient < 256, a non-integral quotient is >= 1/1530 from an integer).
        const __m256i rIsMax = _mm256_cmpeq_epi32(r, mx);
        const __m256i gIsMax = _mm256_cmpeq_epi32(g, mx);
        const __m256i range2 = _mm256_add_epi32(range, range);
        __m256i t = _mm256_add_epi32(_mm256_add_epi32(range2, range2), _mm256_sub_epi32(r, g));
        t = _mm256_blendv_epi8(t, _mm256_add_epi32(range2, _mm256_sub_epi32(b, r)), gIsMax);
        t = _mm256_blendv_epi8(t, _mm256_sub_epi32(g, b), rIsMax);
        const __m256i range6 = _mm256_add_epi32(range2, _mm256_add_epi32(range2, range2));
        t = _mm256_add_epi32(t, _mm256_and_si256(_mm256_cmpgt_epi32(k0, t), range6));
        const __m256 hn = _mm256_cvtepi32_ps(_mm256_slli_epi32(t, 8));
        const __m256 hd = _mm256_cvtepi32_ps(_mm256_max_epi32(range6, _mm256_set1_epi32(1)));
        __m256i h = _mm256_cvttps_epi32(_mm256_div_ps(hn, hd));
        h = _mm256_andnot_si256(gray, h);
        s = _mm256_andnot_si256(gray, s);
        // Adjust.
        h = _mm256_and_si256(_mm256_add_epi32(h, hueAdd), k255);
        if (satPositive) {
            s = _mm256_min_epi32(_mm256_add_epi32(s, satv), k255);
        } else {
            // S + (S * sat) div 255 with sat <= 0: S - floor(S * -sat / 255).
            s = _mm256_sub_epi32(s, Div255(_mm256_mullo_epi32(s, negSat)));
            s = _mm256_max_epi32(s, k0);
        }
        l = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(l, lumv), k0), k255);
        // HSLtoRGB.
        const __m256i vLow = _mm256_srli_epi32(
            _mm256_mullo_epi32(l, _mm256_add_epi32(s, _mm256_set1_epi32(256))), 8);
        const __m256i vHigh =
            _mm256_sub_epi32(_mm256_add_epi32(l, s), Div255(_mm256_mullo_epi32(l, s)));
        const __m256i v =
            _mm256_blendv_epi8(vHigh, vLow, _mm256_cmpgt_epi32(_mm256_set1_epi32(128), l));
        const __m256i m = _mm256_sub_epi32(_mm256_add_epi32(l, l), v);
        const __m256i h6 = _mm256_mullo_epi32(h, _mm256_set1_epi32(6));
        const __m256i vsf = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(v, m), _mm256_and_si256(h6, k255)),
                             _mm256_set1_epi32(128)),
            8);
        const __m256i m1 = _mm256_add_epi32(m, vsf);
        const __m256i m2 = _mm256_sub_epi32(v, vsf);
        const __m256i sector = _mm256_srli_epi32(h6, 8);
        const __m256i s0 = _mm256_cmpeq_epi32(sector, k0);
        const __m256i s1 = _mm256_cmpeq_epi32(sector, _mm256_set1_epi32(1));
        const __m256i s2 = _mm256_cmpeq_epi32(sector, _mm256_set1_epi32(2));
        const __m256i s3 = _mm256_cmpeq_epi32(sector, _mm256_set1_epi32(3));
        const __m256i s4 = _mm256_cmpeq_epi32(sector, _mm256_set1_epi32(4));
        // sector: 0 1 2 3 4 5 -> R: v m2 m m m1 v; G: m1 v v m2 m m; B: m m m1 v v m2
        __m256i ro = v;
        ro = _mm256_blendv_epi8(ro, m2, s1);
        ro = _mm256_blendv_epi8(ro, m, _mm256_or_si256(s2, s3));
        ro = _mm256_blendv_epi8(ro, m1, s4);
        __m256i go = m;
        go = _mm256_blendv_epi8(go, m1, s0);
        go = _mm256_blendv_epi8(go, v, _mm256_or_si256(s1, s2));
        go = _mm256_blendv_epi8(go, m2, s3);
        __m256i bo = m2;
        bo = _mm256_blendv_epi8(bo, m, _mm256_or_si256(s0, s1));
        bo = _mm256_blendv_epi8(bo, m1, s2);
        bo = _mm256_blendv_epi8(bo, v, _mm256_or_si256(s3, s4));
        const __m256i black = _mm256_cmpgt_epi32(_mm256_set1_epi32(1), v); // v <= 0
        auto clampByte = [&](__m256i t) { return _mm256_min_epi32(_mm256_max_epi32(t, k0), k255); };
        __m256i out =
            _mm256_or_si256(_mm256_slli_epi32(clampByte(ro), 16),
                            _mm256_or_si256(_mm256_slli_epi32(clampByte(go), 8), clampByte(bo)));
        out = _mm256_andnot_si256(black, out);
        Store256(dst + x, _mm256_or_si256(out, alpha));
    }
    plain::ArgbAdjustHslRow_C(src + x, dst + x, width - x, adj);
}

// ---- Sharpen ----

// (x * w + 32767) >> 16 for 16-bit lanes x (x * wLo < 2^32) and w = wHi * 65536 + wLo.
inline __m256i MulRound16(__m256i x, __m256i wLo, __m256i wHi) {
    const __m256i hi = _mm256_mulhi_epu16(x, wLo);
    const __m256i lo = _mm256_mullo_epi16(x, wLo);
    // carry when lo >= 32769 (unsigned): (lo ^ 0x8000) > 0 as signed
    const __m256i carry =
        _mm256_cmpgt_epi16(_mm256_xor_si256(lo, _mm256_set1_epi16(static_cast<short>(0x8000))),
                           _mm256_setzero_si256());
    return _mm256_sub_epi16(_mm256_add_epi16(hi, _mm256_mullo_epi16(x, wHi)), carry);
}

void Bgr24SharpenRow_Avx2(const uint8_t* above, const uint8_t* cur, const uint8_t* below,
                          uint8_t* dst, int width, uint32_t wC, uint32_t wN) {
    if (wC >= (8u << 16) ||
        wN >= (4u << 16)) { // outside what 16-bit lanes hold; never for 1 < amount < 6
        plain::Bgr24SharpenRow_C(above, cur, below, dst, width, wC, wN);
        return;
    }
    const __m256i wCLo = _mm256_set1_epi16(static_cast<short>(wC & 0xFFFF));
    const __m256i wCHi = _mm256_set1_epi16(static_cast<short>(wC >> 16));
    const __m256i wNLo = _mm256_set1_epi16(static_cast<short>(wN & 0xFFFF));
    const __m256i wNHi = _mm256_set1_epi16(static_cast<short>(wN >> 16));
    const int end = (width - 1) * 3; // interior bytes are 3 .. end - 1
    int i = 3;
    for (; i + 16 <= end; i += 16) {
        const __m256i c = _mm256_cvtepu8_epi16(Load128(cur + i));
        __m256i s = _mm256_add_epi16(c, _mm256_cvtepu8_epi16(Load128(cur + i - 3)));
        s = _mm256_add_epi16(s, _mm256_cvtepu8_epi16(Load128(cur + i + 3)));
        s = _mm256_add_epi16(s, _mm256_cvtepu8_epi16(Load128(above + i)));
        s = _mm256_add_epi16(s, _mm256_cvtepu8_epi16(Load128(below + i)));
        const __m256i v = _mm256_sub_epi16(MulRound16(c, wCLo, wCHi), MulRound16(s, wNLo, wNHi));
        Store128(dst + i,
                 _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
    }
    if (i < end) {
        // The plain kernel over the remaining bytes: shift the row pointers so that its interior
        // starts at byte i.
        const int pixelsLeft = (end - i + 2) / 3; // bytes i .. end-1 are covered by whole pixels
        const int start = end - pixelsLeft * 3;   // a pixel boundary at or before i
        plain::Bgr24SharpenRow_C(above + start - 3, cur + start - 3, below + start - 3,
                                 dst + start - 3, pixelsLeft + 2, wC, wN);
    }
}

// ---- Grayscale ----

void Bgr24GrayscaleRow_Avx2(uint8_t* p, int width) {
    // Eight pixels a step, widened in place by shuffles: (B, R) and (G) as 16-bit pairs per pixel,
    // so that two multiply-adds give n = 299 R + 587 G + 114 B without separating the channels.
    const __m256i shufBR = _mm256_setr_epi8(0, Z, 2, Z, 3, Z, 5, Z, 6, Z, 8, Z, 9, Z, 11, Z, //
                                            0, Z, 2, Z, 3, Z, 5, Z, 6, Z, 8, Z, 9, Z, 11, Z);
    const __m256i shufG = _mm256_setr_epi8(1, Z, Z, Z, 4, Z, Z, Z, 7, Z, Z, Z, 10, Z, Z, Z, //
                                           1, Z, Z, Z, 4, Z, Z, Z, 7, Z, Z, Z, 10, Z, Z, Z);
    const __m256i shufOut = _mm256_setr_epi8(0, 0, 0, 4, 4, 4, 8, 8, 8, 12, 12, 12, Z, Z, Z, Z, //
                                             0, 0, 0, 4, 4, 4, 8, 8, 8, 12, 12, 12, Z, Z, Z, Z);
    const __m256i wBR = _mm256_set1_epi32((299 << 16) | 114);
    const __m256i wG = _mm256_set1_epi32(587);
    const __m256i k500 = _mm256_set1_epi32(500);
    const __m256 k1000 = _mm256_set1_ps(1000.0f);
    const __m256 kInv1000 = _mm256_set1_ps(0.001f);
    int x = 0;
    // Reads 16 bytes at 3x and 3x + 12: up to byte 3x + 27 < 3 (x + 10).
    for (; x + 10 <= width; x += 8) {
        uint8_t* q = p + 3 * x;
        const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(q + 12),
                                              reinterpret_cast<const __m128i*>(q));
        const __m256i n = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, shufBR), wBR),
                                           _mm256_madd_epi16(_mm256_shuffle_epi8(v, shufG), wG));
        // floor((n + 500) / 1000) as trunc(x * single(0.001)): single(0.001) is slightly above
        // 1/1000, so the product never falls below an integer it should reach, and for x <= 256000
        // the excess (< 1.3e-5) never lifts it to the next one (tested over the whole range).
        const __m256 xf = _mm256_cvtepi32_ps(_mm256_add_epi32(n, k500));
        const __m256 qf =
            _mm256_round_ps(_mm256_mul_ps(xf, kInv1000), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        // Ties: n + 500 is a multiple of 1000 (products exact below 2^24).
        int tieBits = _mm256_movemask_ps(_mm256_cmp_ps(_mm256_mul_ps(qf, k1000), xf, _CMP_EQ_OQ));
        uint8_t tieGray[8];
        if (tieBits) {
            for (int bits = tieBits; bits; bits &= bits - 1) {
                const int k = __builtin_ctz(static_cast<unsigned>(bits));
                tieGray[k] = plain::GrayExtended(q[3 * k + 2], q[3 * k + 1], q[3 * k]);
            }
        }
        // Exactly the 24 bytes of these pixels (in place: the next pixels are still to be read).
        const __m256i out =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(_mm256_cvttps_epi32(qf), shufOut),
                                        _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
        Store128(q, _mm256_castsi256_si128(out));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q + 16), _mm256_extracti128_si256(out, 1));
        for (; tieBits; tieBits &= tieBits - 1) {
            const int k = __builtin_ctz(static_cast<unsigned>(tieBits));
            q[3 * k] = q[3 * k + 1] = q[3 * k + 2] = tieGray[k];
        }
    }
    plain::Bgr24GrayscaleRow_C(p + 3 * x, width - x);
}

void ArgbGrayscaleRow_Avx2(uint32_t* p, int width) {
    const __m256i mask = _mm256_set1_epi32(0x00FF00FF);
    const __m256i wBR = _mm256_set1_epi32((54 << 16) | 18);
    const __m256i wGA = _mm256_set1_epi32(184);
    const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i c = Load256(p + x);
        const __m256i br = _mm256_and_si256(c, mask);
        const __m256i ga = _mm256_and_si256(_mm256_srli_epi32(c, 8), mask);
        const __m256i g = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(br, wBR), _mm256_madd_epi16(ga, wGA)), 8);
        const __m256i out = _mm256_or_si256(
            _mm256_and_si256(c, alphaMask),
            _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(g, 16), _mm256_slli_epi32(g, 8)), g));
        Store256(p + x, out);
    }
    plain::ArgbGrayscaleRow_C(p + x, width - x);
}

// ---- Motion ----

uint32_t MotionCompareRow_Avx2(const uint8_t* cur, uint8_t* prev, uint8_t* mask, int width, int res,
                               uint8_t sens, bool motionNew) {
    if (res != 3) {
        return plain::MotionCompareRow_C(cur, prev, mask, width, res, sens, motionNew);
    }
    const __m128i sensv = _mm_set1_epi8(static_cast<char>(sens));
    uint32_t count = 0;
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const uint8_t* c = cur + 3 * x;
        uint8_t* pv = prev + 3 * x;
        const __m128i c0 = Load128(c), c1 = Load128(c + 16), c2 = Load128(c + 32);
        const __m128i p0 = Load128(pv), p1 = Load128(pv + 16), p2 = Load128(pv + 32);
        const __m128i d0 = _mm_or_si128(_mm_subs_epu8(c0, p0), _mm_subs_epu8(p0, c0));
        const __m128i d1 = _mm_or_si128(_mm_subs_epu8(c1, p1), _mm_subs_epu8(p1, c1));
        const __m128i d2 = _mm_or_si128(_mm_subs_epu8(c2, p2), _mm_subs_epu8(p2, c2));
        Store128(pv, c0);
        Store128(pv + 16, c1);
        Store128(pv + 32, c2);
        __m128i db, dg, dr;
        Deinterleave48(d0, d1, d2, db, dg, dr);
        const __m128i d = _mm_max_epu8(db, _mm_max_epu8(dg, dr));
        const __m128i changed = _mm_cmpeq_epi8(_mm_max_epu8(d, sensv), d); // d >= sens
        count += static_cast<uint32_t>(
            __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(changed))));
        if (mask) {
            __m128i out = d;
            if (motionNew) {
                const __m128i old = Load128(mask + x);
                const __m128i oldChanged = _mm_cmpeq_epi8(_mm_max_epu8(old, sensv), old);
                out = _mm_andnot_si128(_mm_and_si128(changed, oldChanged), d);
            }
            Store128(mask + x, out);
        }
    }
    return count + plain::MotionCompareRow_C(cur + 3 * x, prev + 3 * x, mask ? mask + x : nullptr,
                                             width - x, res, sens, motionNew);
}

void MotionPaintRow_Avx2(uint8_t* row, const uint8_t* mask, int width, int res, uint8_t sens,
                         bool fullMask) {
    if (res != 3 || sens == 255) { // m > 255 never holds: only the full mask paints
        plain::MotionPaintRow_C(row, mask, width, res, sens, fullMask);
        return;
    }
    const __m128i above = _mm_set1_epi8(static_cast<char>(sens + 1));
    // Which bytes of the three 16-byte chunks are red and green (B, G, R repeating).
    const __m128i isR[3] = {_mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0),
                            _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0),
                            _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1)};
    const __m128i isG[3] = {_mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0),
                            _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1),
                            _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0)};
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i m = Load128(mask + x);
        const __m128i cond = _mm_cmpeq_epi8(_mm_max_epu8(m, above), m); // m > sens
        if (!fullMask && _mm_testz_si128(cond, cond)) {
            continue;
        }
        __m128i m3[3], c3[3];
        Triple48(m, m3[0], m3[1], m3[2]);
        Triple48(cond, c3[0], c3[1], c3[2]);
        uint8_t* q = row + 3 * x;
        for (int j = 0; j < 3; ++j) {
            const __m128i px = Load128(q + 16 * j);
            const __m128i sum = _mm_adds_epu8(px, m3[j]);
            const __m128i painted = _mm_and_si128(sum, isR[j]);
            const __m128i other = fullMask ? _mm_and_si128(sum, isG[j]) : px;
            Store128(q + 16 * j, _mm_blendv_epi8(other, painted, c3[j]));
        }
    }
    plain::MotionPaintRow_C(row + 3 * x, mask + x, width - x, res, sens, fullMask);
}

} // namespace

const ImagingKernels& Table() {
    static const ImagingKernels table{
        SimdLevel::Avx2,       Bgr24ToArgbRow_Avx2,  ArgbToBgr24Row_Avx2,    plain::ArgbLutsRow_C,
        ArgbAdjustHslRow_Avx2, Bgr24SharpenRow_Avx2, Bgr24GrayscaleRow_Avx2, ArgbGrayscaleRow_Avx2,
        MotionCompareRow_Avx2, MotionPaintRow_Avx2,  MirrorRow32To24,
    };
    return table;
}

} // namespace pixmora::avx2
