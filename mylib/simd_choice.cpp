#include "mylib/simd_choice.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace pixmora {

const char* SimdLevelName(SimdLevel level) {
    switch (level) {
    case SimdLevel::Plain:
        return "plain";
    case SimdLevel::Avx2:
        return "avx2";
    case SimdLevel::Avx512:
        return "avx512";
    }
    return "plain";
}

bool CpuRunsSimdLevel(SimdLevel level) {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    // The CPU model is read by a constructor of the compiler's runtime; a call from another
    // static initializer may come first, and the explicit init makes that safe. The checks include
    // the operating system's support for the wider registers (XGETBV).
    __builtin_cpu_init();
    switch (level) {
    case SimdLevel::Plain:
        return true;
    case SimdLevel::Avx2:
        return __builtin_cpu_supports("avx2");
    case SimdLevel::Avx512:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    }
    return false;
#else
    return level == SimdLevel::Plain;
#endif
}

bool SimdForcedOff() {
    const char* env = std::getenv("PIXMORA_SIMD");
    return env && (!std::strcmp(env, "plain") || !std::strcmp(env, "0") ||
                   !std::strcmp(env, "off") || !std::strcmp(env, "none"));
}

SimdLevel ChosenSimdLevel() {
    static const SimdLevel chosen = [] {
        if (SimdForcedOff()) {
            return SimdLevel::Plain;
        }
        for (const SimdLevel level : {SimdLevel::Avx512, SimdLevel::Avx2}) {
            if (CpuRunsSimdLevel(level)) {
                return level;
            }
        }
        return SimdLevel::Plain;
    }();
    return chosen;
}

} // namespace pixmora
