#pragma once
// One switch for every SIMD kernel family: PIXMORA_SIMD=plain (or 0, off, none) forces the plain
// C++ kernels, so tests and bug reports can compare both paths. Read when kernels are chosen.

#include <cstdlib>
#include <cstring>

namespace pixmora {

inline bool SimdForcedOff() {
    const char* env = std::getenv("PIXMORA_SIMD");
    return env && (!std::strcmp(env, "plain") || !std::strcmp(env, "0") ||
                   !std::strcmp(env, "off") || !std::strcmp(env, "none"));
}

} // namespace pixmora
