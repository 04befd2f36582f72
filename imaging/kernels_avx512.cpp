// AVX-512 (F, BW, VBMI) row kernels. Compiled with the AVX-512 flags and used only when the CPU
// has them (imaging/kernels.cpp, mylib/simd_choice.h). The table is the AVX2 one with the kernels
// that gain from 64-byte byte permutes replaced; each gives the same bytes as its plain version in
// imaging/kernels_plain.cpp, which tests/imaging/kernels_test.cpp checks.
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

} // namespace

const ImagingKernels& Table() {
    static const ImagingKernels table = [] {
        ImagingKernels t = avx2::Table();
        t.level = SimdLevel::Avx512;
        t.applyLutsRow = ArgbLutsRow_Avx512;
        return t;
    }();
    return table;
}

} // namespace avx512
} // namespace pixmora
