// AVX-512 (F, BW, VBMI) row kernels. Compiled with the AVX-512 flags and used only when the CPU
// has them (imaging/kernels.cpp, mylib/simd_choice.h). The table is the AVX2 one with the kernels
// that gain from 64-byte byte permutes or 16 lanes of 32 bits replaced; each gives the same bytes
// as its plain version in imaging/kernels_plain.cpp, which tests/imaging/kernels_test.cpp checks.
#include "imaging/frame_ops.h"
#include "imaging/kernels.h"
#include "imaging/kernels_plain.h"

#include <immintrin.h>

namespace pixmora {

namespace avx2 {
const ImagingKernels& Table(); // imaging/kernels_avx2.cpp
}

namespace avx512 {

namespace {

// A 256-entry byte table in four registers; Lookup maps every byte of idx through it: two
// 128-entry permutes (index bits 0-6), chosen by bit 7.
struct Table256 {
    __m512i q0, q1, q2, q3;
    explicit Table256(const uint8_t* lut)
        : q0(_mm512_loadu_si512(lut))
        , q1(_mm512_loadu_si512(lut + 64))
        , q2(_mm512_loadu_si512(lut + 128))
        , q3(_mm512_loadu_si512(lut + 192)) {}
    __m512i Lookup(__m512i idx) const {
        const __m512i low = _mm512_permutex2var_epi8(q0, idx, q1);
        const __m512i high = _mm512_permutex2var_epi8(q2, idx, q3);
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(idx), low, high);
    }
};

// 16 pixels B,G,R,A: each colour byte through its table, alpha 255.
void ArgbLutsRow_Avx512(const uint32_t* src, uint32_t* dst, int width, const uint8_t* lutR,
                        const uint8_t* lutG, const uint8_t* lutB) {
    const Table256 r(lutR), g(lutG), b(lutB);
    constexpr __mmask64 kBlue = 0x1111111111111111ull;
    constexpr __mmask64 kGreen = kBlue << 1;
    constexpr __mmask64 kRed = kBlue << 2;
    const __m512i alpha = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    auto pixels16 = [&](__m512i px) {
        __m512i out = _mm512_mask_mov_epi8(alpha, kBlue, b.Lookup(px));
        out = _mm512_mask_mov_epi8(out, kGreen, g.Lookup(px));
        return _mm512_mask_mov_epi8(out, kRed, r.Lookup(px));
    };
    for (; x + 16 <= width; x += 16) {
        _mm512_storeu_si512(dst + x, pixels16(_mm512_loadu_si512(src + x)));
    }
    if (x < width) {
        // The tail with masked loads and stores: nothing outside the row is read or written.
        const __mmask16 tail = static_cast<__mmask16>((1u << (width - x)) - 1u);
        const __m512i px = _mm512_maskz_loadu_epi32(tail, src + x);
        _mm512_mask_storeu_epi32(dst + x, tail, pixels16(px));
    }
}

// ---- AdjustHsl ----

// Exact floor(x / 255) for 0 <= x <= 65025 (x * 0x8081) >> 23, as the plain kernel.
inline __m512i Div255(__m512i x) {
    return _mm512_srli_epi32(_mm512_mullo_epi32(x, _mm512_set1_epi32(0x8081)), 23);
}

// 16 pixels at a time, the same arithmetic as the AVX2 kernel (see there for why the two
// single-precision divisions are exact); compares give masks instead of lanes of ones.
void ArgbAdjustHslRow_Avx512(const uint32_t* src, uint32_t* dst, int width, const HslAdjust& adj) {
    const __m512i k255 = _mm512_set1_epi32(255);
    const __m512i k0 = _mm512_setzero_si512();
    const __m512i k1 = _mm512_set1_epi32(1);
    const __m512i k128 = _mm512_set1_epi32(128);
    const __m512i hueAdd = _mm512_set1_epi32(adj.hueAdd);
    const __m512i satv = _mm512_set1_epi32(adj.sat);
    const __m512i negSat = _mm512_set1_epi32(-adj.sat);
    const __m512i lumv = _mm512_set1_epi32(adj.lum);
    const bool satPositive = adj.sat > 0;
    const __m512i alpha = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m512i c = _mm512_loadu_si512(src + x);
        const __m512i r = _mm512_and_si512(_mm512_srli_epi32(c, 16), k255);
        const __m512i g = _mm512_and_si512(_mm512_srli_epi32(c, 8), k255);
        const __m512i b = _mm512_and_si512(c, k255);
        const __m512i mx = _mm512_max_epi32(r, _mm512_max_epi32(g, b));
        const __m512i mn = _mm512_min_epi32(r, _mm512_min_epi32(g, b));
        const __m512i sum = _mm512_add_epi32(mx, mn);
        __m512i l = _mm512_srli_epi32(sum, 1);
        const __m512i range = _mm512_sub_epi32(mx, mn);
        const __mmask16 colour = _mm512_cmpneq_epi32_mask(range, k0);
        const __mmask16 lowL = _mm512_cmplt_epi32_mask(l, k128);
        const __m512i den =
            _mm512_mask_blend_epi32(lowL, _mm512_sub_epi32(_mm512_set1_epi32(510), sum), sum);
        const __m512 dnum = _mm512_cvtepi32_ps(_mm512_mullo_epi32(range, k255));
        const __m512 dden = _mm512_cvtepi32_ps(_mm512_max_epi32(den, k1));
        __m512i s = _mm512_maskz_mov_epi32(colour, _mm512_cvttps_epi32(_mm512_div_ps(dnum, dden)));
        const __mmask16 rIsMax = _mm512_cmpeq_epi32_mask(r, mx);
        const __mmask16 gIsMax = _mm512_cmpeq_epi32_mask(g, mx);
        const __m512i range2 = _mm512_add_epi32(range, range);
        __m512i t = _mm512_add_epi32(_mm512_add_epi32(range2, range2), _mm512_sub_epi32(r, g));
        t = _mm512_mask_blend_epi32(gIsMax, t, _mm512_add_epi32(range2, _mm512_sub_epi32(b, r)));
        t = _mm512_mask_blend_epi32(rIsMax, t, _mm512_sub_epi32(g, b));
        const __m512i range6 = _mm512_add_epi32(range2, _mm512_add_epi32(range2, range2));
        t = _mm512_mask_add_epi32(t, _mm512_cmplt_epi32_mask(t, k0), t, range6);
        const __m512 hn = _mm512_cvtepi32_ps(_mm512_slli_epi32(t, 8));
        const __m512 hd = _mm512_cvtepi32_ps(_mm512_max_epi32(range6, k1));
        __m512i h = _mm512_maskz_mov_epi32(colour, _mm512_cvttps_epi32(_mm512_div_ps(hn, hd)));
        // Adjust.
        h = _mm512_and_si512(_mm512_add_epi32(h, hueAdd), k255);
        if (satPositive) {
            s = _mm512_min_epi32(_mm512_add_epi32(s, satv), k255);
        } else {
            s = _mm512_sub_epi32(s, Div255(_mm512_mullo_epi32(s, negSat)));
            s = _mm512_max_epi32(s, k0);
        }
        l = _mm512_min_epi32(_mm512_max_epi32(_mm512_add_epi32(l, lumv), k0), k255);
        // HSLtoRGB.
        const __m512i vLow = _mm512_srli_epi32(
            _mm512_mullo_epi32(l, _mm512_add_epi32(s, _mm512_set1_epi32(256))), 8);
        const __m512i vHigh =
            _mm512_sub_epi32(_mm512_add_epi32(l, s), Div255(_mm512_mullo_epi32(l, s)));
        const __m512i v = _mm512_mask_blend_epi32(_mm512_cmplt_epi32_mask(l, k128), vHigh, vLow);
        const __m512i m = _mm512_sub_epi32(_mm512_add_epi32(l, l), v);
        const __m512i h6 = _mm512_mullo_epi32(h, _mm512_set1_epi32(6));
        const __m512i vsf = _mm512_srli_epi32(
            _mm512_add_epi32(_mm512_mullo_epi32(_mm512_sub_epi32(v, m), _mm512_and_si512(h6, k255)),
                             k128),
            8);
        const __m512i m1 = _mm512_add_epi32(m, vsf);
        const __m512i m2 = _mm512_sub_epi32(v, vsf);
        const __m512i sector = _mm512_srli_epi32(h6, 8);
        const __mmask16 s0 = _mm512_cmpeq_epi32_mask(sector, k0);
        const __mmask16 s1 = _mm512_cmpeq_epi32_mask(sector, k1);
        const __mmask16 s2 = _mm512_cmpeq_epi32_mask(sector, _mm512_set1_epi32(2));
        const __mmask16 s3 = _mm512_cmpeq_epi32_mask(sector, _mm512_set1_epi32(3));
        const __mmask16 s4 = _mm512_cmpeq_epi32_mask(sector, _mm512_set1_epi32(4));
        // sector: 0 1 2 3 4 5 -> R: v m2 m m m1 v; G: m1 v v m2 m m; B: m m m1 v v m2
        __m512i ro = _mm512_mask_blend_epi32(s1, v, m2);
        ro = _mm512_mask_blend_epi32(static_cast<__mmask16>(s2 | s3), ro, m);
        ro = _mm512_mask_blend_epi32(s4, ro, m1);
        __m512i go = _mm512_mask_blend_epi32(s0, m, m1);
        go = _mm512_mask_blend_epi32(static_cast<__mmask16>(s1 | s2), go, v);
        go = _mm512_mask_blend_epi32(s3, go, m2);
        __m512i bo = _mm512_mask_blend_epi32(static_cast<__mmask16>(s0 | s1), m2, m);
        bo = _mm512_mask_blend_epi32(s2, bo, m1);
        bo = _mm512_mask_blend_epi32(static_cast<__mmask16>(s3 | s4), bo, v);
        const __mmask16 lit = _mm512_cmpgt_epi32_mask(v, k0); // v <= 0: black
        auto clampByte = [&](__m512i u) { return _mm512_min_epi32(_mm512_max_epi32(u, k0), k255); };
        const __m512i out =
            _mm512_or_si512(_mm512_slli_epi32(clampByte(ro), 16),
                            _mm512_or_si512(_mm512_slli_epi32(clampByte(go), 8), clampByte(bo)));
        _mm512_storeu_si512(dst + x, _mm512_or_si512(_mm512_maskz_mov_epi32(lit, out), alpha));
    }
    if (x < width) {
        avx2::Table().adjustHslRow(src + x, dst + x, width - x, adj);
    }
}

// ---- Mirror ----

// 16 pixels a step: where the map runs backwards one pixel at a time (nearly everywhere in a
// mirror's map) the source pixels are one load, reversed in the register; elsewhere they are
// gathered. The 64 bytes of B,G,R,A become the 48 of B,G,R by one byte permute and a masked store.
void MirrorRow32To24_Avx512(const uint32_t* src, uint8_t* dst, const int32_t* map, int width) {
    const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i reverse = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    alignas(64) static constexpr uint8_t kPack[64] = {
        0,  1,  2,  4,  5,  6,  8,  9,  10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 24, 25, 26, 28,
        29, 30, 32, 33, 34, 36, 37, 38, 40, 41, 42, 44, 45, 46, 48, 49, 50, 52, 53, 54, 56, 57,
        58, 60, 61, 62, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
    const __m512i pack = _mm512_load_si512(kPack);
    constexpr __mmask64 k48 = (1ull << 48) - 1;
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m512i idx = _mm512_loadu_si512(map + x);
        const int32_t first = map[x];
        __m512i px;
        if (_mm512_cmpeq_epi32_mask(idx, _mm512_sub_epi32(_mm512_set1_epi32(first), iota)) ==
            0xFFFF) {
            px = _mm512_permutexvar_epi32(reverse, _mm512_loadu_si512(src + first - 15));
        } else {
            px = _mm512_i32gather_epi32(idx, src, 4);
        }
        _mm512_mask_storeu_epi8(dst + 3 * x, k48, _mm512_permutexvar_epi8(pack, px));
    }
    if (x < width) {
        MirrorRow32To24(src, dst + 3 * x, map + x, width - x);
    }
}

} // namespace

const ImagingKernels& Table() {
    static const ImagingKernels table = [] {
        ImagingKernels t = avx2::Table();
        t.level = SimdLevel::Avx512;
        t.applyLutsRow = ArgbLutsRow_Avx512;
        t.adjustHslRow = ArgbAdjustHslRow_Avx512;
        t.mirror32To24Row = MirrorRow32To24_Avx512;
        return t;
    }();
    return table;
}

} // namespace avx512
} // namespace pixmora
