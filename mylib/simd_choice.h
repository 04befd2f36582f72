#pragma once
// One choice of SIMD kernels for every kernel family (capture/convert/row_kernels.h,
// imaging/kernels.h). A family keeps one table of row functions per instruction-set level, each
// level in its own source file compiled with its own flags (cmake: pixmora_add_simd_sources).
// The level is chosen once, at first use, from the CPU's features; the environment variable
// PIXMORA_SIMD=plain (or 0, off, none) forces the plain C++ kernels, so that tests and bug
// reports can compare both paths. Tests and benchmarks take a family's table for an explicit
// level (rowKernelsFor, ImagingKernelsFor) instead of changing the choice.

#include <cstdint>

namespace pixmora {

enum class SimdLevel : uint8_t {
    Plain = 0, // portable C++: the reference every other level matches byte for byte
    Avx2,      // x86-64 with AVX2
    Avx512,    // x86-64 with AVX-512 F, BW and VBMI (and AVX2)
};
inline constexpr SimdLevel kSimdLevels[] = {SimdLevel::Plain, SimdLevel::Avx2, SimdLevel::Avx512};

// "plain", "avx2", "avx512".
const char* SimdLevelName(SimdLevel level);

// True when this CPU (and its operating system) runs kernels of that level. Any thread.
bool CpuRunsSimdLevel(SimdLevel level);

// True when PIXMORA_SIMD asks for the plain kernels; reads the environment on every call.
bool SimdForcedOff();

// The level every family uses: the widest the CPU runs, or Plain when PIXMORA_SIMD forces it.
// Decided on the first call and fixed for the process. Any thread.
SimdLevel ChosenSimdLevel();

// A family's table for the widest level at or below `level` that it has. tableFor(l) gives the
// table for exactly l, or nullptr when the family has no kernels of that level or the CPU cannot
// run them; tableFor(SimdLevel::Plain) is never null.
template<typename Table>
const Table& WidestKernels(const Table* (*tableFor)(SimdLevel), SimdLevel level) {
    for (int l = static_cast<int>(level); l > 0; --l) {
        if (const Table* table = tableFor(static_cast<SimdLevel>(l))) {
            return *table;
        }
    }
    return *tableFor(SimdLevel::Plain);
}

} // namespace pixmora
