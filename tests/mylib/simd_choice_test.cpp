// The one choice of SIMD kernels: the environment switch, the CPU check and the fallback to a
// narrower table.
#include "mylib/simd_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace pixmora {
namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value)
        : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
            m_had = true;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (m_had) {
            setenv(m_name, m_old.c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

TEST(SimdChoice, EnvironmentSwitch) {
    struct Case {
        const char* value;
        bool forcedOff;
    };
    const Case cases[] = {{nullptr, false}, {"plain", true}, {"0", true},     {"off", true},
                          {"none", true},   {"", false},     {"avx2", false}, {"PLAIN", false}};
    for (const Case& c : cases) {
        ScopedEnv env("PIXMORA_SIMD", c.value);
        EXPECT_EQ(SimdForcedOff(), c.forcedOff) << (c.value ? c.value : "(unset)");
    }
}

TEST(SimdChoice, ChosenLevelIsFixedAndRunsHere) {
    const SimdLevel chosen = ChosenSimdLevel();
    EXPECT_TRUE(CpuRunsSimdLevel(chosen)) << SimdLevelName(chosen);
    EXPECT_TRUE(CpuRunsSimdLevel(SimdLevel::Plain));
    if (SimdForcedOff()) { // CTest runs the kernel tests once more this way
        EXPECT_EQ(chosen, SimdLevel::Plain);
    }
    ScopedEnv env("PIXMORA_SIMD", "plain"); // too late: chosen once per process
    EXPECT_EQ(ChosenSimdLevel(), chosen);
}

// A family with a plain and an AVX-512 table but no AVX2 one.
struct FakeTable {
    SimdLevel level;
};
const FakeTable kPlain{SimdLevel::Plain};
const FakeTable kAvx512{SimdLevel::Avx512};
const FakeTable* fakeTableFor(SimdLevel level) {
    return level == SimdLevel::Plain ? &kPlain : level == SimdLevel::Avx512 ? &kAvx512 : nullptr;
}

TEST(SimdChoice, WidestKernelsFallsBackToANarrowerTable) {
    EXPECT_EQ(WidestKernels(&fakeTableFor, SimdLevel::Plain).level, SimdLevel::Plain);
    EXPECT_EQ(WidestKernels(&fakeTableFor, SimdLevel::Avx2).level, SimdLevel::Plain);
    EXPECT_EQ(WidestKernels(&fakeTableFor, SimdLevel::Avx512).level, SimdLevel::Avx512);
    EXPECT_STREQ(SimdLevelName(SimdLevel::Avx2), "avx2");
}

} // namespace
} // namespace pixmora
