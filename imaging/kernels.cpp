#include "imaging/kernels.h"

#include "imaging/kernels_plain.h"
#include "mylib/simd_choice.h"

#include <cstdlib>
#include <cstring>

namespace pixmora {

#if defined(PIXMORA_IMAGING_AVX2)
namespace avx2 {
const ImagingKernels& Table(); // imaging/simd/kernels_avx2.cpp
}
#endif

const ImagingKernels& PlainKernels() {
    static const ImagingKernels table{
        "plain",
        plain::Bgr24ToArgbRow_C,
        plain::ArgbToBgr24Row_C,
        plain::ArgbLutsRow_C,
        plain::ArgbAdjustHslRow_C,
        plain::Bgr24SharpenRow_C,
        plain::Bgr24GrayscaleRow_C,
        plain::ArgbGrayscaleRow_C,
        plain::MotionCompareRow_C,
        plain::MotionPaintRow_C,
    };
    return table;
}

const ImagingKernels* Avx2Kernels() {
#if defined(PIXMORA_IMAGING_AVX2) && (defined(__x86_64__) || defined(__i386__))
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("ssse3");
    return supported ? &avx2::Table() : nullptr;
#else
    return nullptr;
#endif
}

namespace {

const ImagingKernels* ChooseAtStartup() {
    if (SimdForcedOff()) {
        return &PlainKernels();
    }
    if (const ImagingKernels* k = Avx2Kernels()) {
        return k;
    }
    return &PlainKernels();
}

const ImagingKernels*& Active() {
    static const ImagingKernels* active = ChooseAtStartup();
    return active;
}

} // namespace

const ImagingKernels& ActiveKernels() {
    return *Active();
}

bool SelectKernels(const char* which) {
    if (!std::strcmp(which, "plain")) {
        Active() = &PlainKernels();
        return true;
    }
    if (!std::strcmp(which, "avx2")) {
        if (const ImagingKernels* k = Avx2Kernels()) {
            Active() = k;
            return true;
        }
        return false;
    }
    if (!std::strcmp(which, "auto")) {
        Active() = ChooseAtStartup();
        return true;
    }
    return false;
}

} // namespace pixmora
