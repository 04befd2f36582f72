/*
 * Maps each SIMD level to its row-kernel table: the plain table from the portable kernels and the
 * shared mirror row, and the AVX2 or AVX-512 table only when it was built in and this CPU can run
 * it. The active table is picked on the first call from the chosen level.
 */
#include "imaging/kernels.h"

#include "imaging/frame_ops.h"
#include "imaging/kernels_plain.h"

namespace pixmora {

#if defined(PIXMORA_SIMD_AVX2)
namespace avx2 {
const ImagingKernels& Table(); // imaging/kernels_avx2.cpp
}
#endif
#if defined(PIXMORA_SIMD_AVX512)
namespace avx512 {
const ImagingKernels& Table(); // imaging/kernels_avx512.cpp
}
#endif

const ImagingKernels* ImagingKernelsFor(SimdLevel level) {
    // The initialisers follow the field order of ImagingKernels, so a new field needs its kernel
    // at the same position here.
    static const ImagingKernels kPlain{
        SimdLevel::Plain,           plain::Bgr24ToArgbRow_C,   plain::ArgbToBgr24Row_C,
        plain::ArgbLutsRow_C,       plain::ArgbAdjustHslRow_C, plain::Bgr24SharpenRow_C,
        plain::Bgr24GrayscaleRow_C, plain::ArgbGrayscaleRow_C, plain::MotionCompareRow_C,
        plain::MotionPaintRow_C,    MirrorRow32To24,
    };
    switch (level) {
    case SimdLevel::Plain:
        return &kPlain;
#if defined(PIXMORA_SIMD_AVX2)
    case SimdLevel::Avx2:
        // A table that was built but that the CPU cannot run gives nullptr, like a level that was
        // not built, which falls to default.
        return CpuRunsSimdLevel(level) ? &avx2::Table() : nullptr;
#endif
#if defined(PIXMORA_SIMD_AVX512)
    case SimdLevel::Avx512:
        return CpuRunsSimdLevel(level) ? &avx512::Table() : nullptr;
#endif
    default:
        return nullptr;
    }
}

const ImagingKernels& ActiveImagingKernels() {
    // A function-local static, so the choice is made once on first use and kept for the whole
    // process.
    static const ImagingKernels& active = WidestKernels(&ImagingKernelsFor, ChosenSimdLevel());
    return active;
}

} // namespace pixmora
