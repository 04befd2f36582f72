// Tables, clamping and row kernels: exact entries and colours, and SIMD against the plain kernels.
#include "capture/convert/row_kernels.h"
#include "capture/convert/yuv_tables.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace pixmora {
namespace {

TEST(YuvTables, TellingEntriesAndTiesToEven) {
    const YuvTables& t = yuvTables();
    struct Case {
        const int32_t* table;
        const char* name;
        int index;
        int32_t value;
    };
    const Case cases[] = {
        {t.ValueY_298, "Y_298", 0, 0},
        {t.ValueY_298, "Y_298", 16, 4769},
        {t.ValueY_298, "Y_298", 255, 76011},
        {t.ValueU_516, "U_516", 0, -70870},
        {t.ValueU_516, "U_516", 128, -4769},
        {t.ValueU_516, "U_516", 255, 60815},
        {t.ValueU_100, "U_100", 0, 0},
        {t.ValueU_100, "U_100", 128, -12837},
        {t.ValueU_100, "U_100", 255, -25574},
        {t.ValueV_409, "V_409", 0, -57068},
        {t.ValueV_409, "V_409", 128, -4769},
        {t.ValueV_409, "V_409", 255, 47121},
        {t.ValueV_208, "V_208", 0, 34707},
        {t.ValueV_208, "V_208", 128, 8068},
        {t.ValueV_208, "V_208", 255, -18363},
        // Exact halves, rounded to the even neighbour: 74520.5, 28797.5, 13208.5.
        {t.ValueY_298, "Y_298", 250, 74520},
        {t.ValueU_516, "U_516", 193, 28798},
        {t.ValueV_409, "V_409", 172, 13208},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.table[c.index], c.value) << c.name << "[" << c.index << "]";
    }
}

TEST(YuvTables, MatchDoublePrecisionRoundingEverywhere) {
    const YuvTables& t = yuvTables();
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(t.ValueY_298[i], std::nearbyint(298.082 * i)) << i;
        EXPECT_EQ(t.ValueU_100[i], std::nearbyint(-100.291 * i)) << i;
        EXPECT_EQ(t.ValueU_516[i], std::nearbyint(516.412 * i - 70870.016)) << i;
        EXPECT_EQ(t.ValueV_409[i], std::nearbyint(408.583 * i - 57067.776)) << i;
        EXPECT_EQ(t.ValueV_208[i], std::nearbyint(-208.120 * i + 34707.456)) << i;
    }
}

TEST(YuvTables, ClipTableAndClamp) {
    const YuvTables& t = yuvTables();
    EXPECT_EQ(t.ValueClip[0], 0);                            // index -1023
    EXPECT_EQ(t.ValueClip[YuvTables::kClipOffset - 1], 0);   // -1
    EXPECT_EQ(t.ValueClip[YuvTables::kClipOffset + 0], 0);   // 0
    EXPECT_EQ(t.ValueClip[YuvTables::kClipOffset + 77], 77); // 77
    EXPECT_EQ(t.ValueClip[YuvTables::kClipOffset + 255], 255);
    EXPECT_EQ(t.ValueClip[YuvTables::kClipOffset + 256], 255);
    EXPECT_EQ(t.ValueClip[2047], 255); // 1024
    // Division toward zero: small negative sums give 0, not -1.
    EXPECT_EQ(t.clamp(-255), 0);
    EXPECT_EQ(t.clamp(-70656), 0);
    EXPECT_EQ(t.clamp(255), 0);
    EXPECT_EQ(t.clamp(256), 1);
    EXPECT_EQ(t.clamp(65535), 255);
    EXPECT_EQ(t.clamp(136959), 255);
}

// The SIMD kernels compute table entries from these forms; equal on all 256 bytes, and the sums
// and clamp being the same integer steps, every (y, u, v) gives the same bytes.
TEST(YuvTables, LinearFormsEqualTables) {
    const YuvTables& t = yuvTables();
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(kFormY298(i), t.ValueY_298[i]) << i;
        EXPECT_EQ(kFormU100(i), t.ValueU_100[i]) << i;
        EXPECT_EQ(kFormU516(i), t.ValueU_516[i]) << i;
        EXPECT_EQ(kFormV409(i), t.ValueV_409[i]) << i;
        EXPECT_EQ(kFormV208(i), t.ValueV_208[i]) << i;
    }
}

// The SIMD kernels this CPU runs.
std::vector<RowKernels> simdKernels() {
    std::vector<RowKernels> kernels;
#if defined(PIXMORA_HAVE_AVX2_KERNELS)
    if (__builtin_cpu_supports("avx2")) {
        kernels.push_back(RowKernels{&Yuy2ToBgr24Row_Avx2, &I420ToBgr24Row_Avx2, "AVX2"});
    }
#endif
#if defined(PIXMORA_HAVE_AVX512_KERNELS)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")) {
        kernels.push_back(RowKernels{&Yuy2ToBgr24Row_Avx512, &I420ToBgr24Row_Avx512, "AVX512"});
    }
#endif
    return kernels;
}

std::vector<RowKernels> allKernels() {
    std::vector<RowKernels> kernels{plainRowKernels()};
    for (const RowKernels& k : simdKernels()) {
        kernels.push_back(k);
    }
    return kernels;
}

TEST(RowKernels, ReferenceColours) {
    struct Case {
        uint8_t y, u, v;
        uint8_t b, g, r;
    };
    const Case cases[] = {
        {16, 128, 128, 0, 0, 0},  {235, 128, 128, 255, 255, 255}, {128, 128, 128, 130, 130, 130},
        {81, 90, 240, 0, 0, 254}, {145, 54, 34, 0, 255, 0},       {41, 240, 110, 255, 0, 0},
    };
    const YuvTables& t = yuvTables();
    for (const RowKernels& k : allKernels()) {
        for (const Case& c : cases) {
            // 17 pixels: a SIMD step and the plain tail, odd last pixel untouched.
            const int width = 35;
            std::vector<uint8_t> yuy2;
            std::vector<uint8_t> planeY(width, c.y);
            std::vector<uint8_t> planeU(width / 2, c.u);
            std::vector<uint8_t> planeV(width / 2, c.v);
            for (int p = 0; p < width / 2; ++p) {
                yuy2.insert(yuy2.end(), {c.y, c.u, c.y, c.v});
            }
            std::vector<uint8_t> fromYuy2(width * 3, 0xAA);
            std::vector<uint8_t> fromI420(width * 3, 0xAA);
            k.yuy2ToBgr24(yuy2.data(), fromYuy2.data(), width, t);
            k.i420ToBgr24(planeY.data(), planeU.data(), planeV.data(), fromI420.data(), width, t);
            for (int x = 0; x < width - 1; ++x) {
                const uint8_t expected[3] = {c.b, c.g, c.r};
                ASSERT_EQ(0, std::memcmp(&fromYuy2[x * 3], expected, 3))
                    << k.isa << " yuv " << int(c.y) << "," << int(c.u) << "," << int(c.v);
                ASSERT_EQ(0, std::memcmp(&fromI420[x * 3], expected, 3)) << k.isa;
            }
            EXPECT_EQ(fromYuy2[(width - 1) * 3], 0xAA) << k.isa << ": odd pixel written";
            EXPECT_EQ(fromI420[(width - 1) * 3], 0xAA) << k.isa << ": odd pixel written";
        }
    }
}

class SimdKernels : public ::testing::Test {
protected:
    void SetUp() override {
        if (simdKernels().empty()) {
            GTEST_SKIP() << "no SIMD kernels for this CPU";
        }
    }
};

// Every (y, u, v): 256 rows (one per v) of 256 u values times 128 pairs (y = 2j, 2j + 1).
TEST_F(SimdKernels, Yuy2EveryYuvCombination) {
    const YuvTables& t = yuvTables();
    const int pairs = 256 * 128;
    std::vector<uint8_t> src(pairs * 4);
    std::vector<uint8_t> plain(pairs * 6);
    std::vector<uint8_t> simd(pairs * 6);
    for (int v = 0; v < 256; ++v) {
        for (int u = 0; u < 256; ++u) {
            for (int j = 0; j < 128; ++j) {
                uint8_t* p = &src[(u * 128 + j) * 4];
                p[0] = static_cast<uint8_t>(2 * j);
                p[1] = static_cast<uint8_t>(u);
                p[2] = static_cast<uint8_t>(2 * j + 1);
                p[3] = static_cast<uint8_t>(v);
            }
        }
        Yuy2ToBgr24Row_C(src.data(), plain.data(), pairs * 2, t);
        for (const RowKernels& k : simdKernels()) {
            k.yuy2ToBgr24(src.data(), simd.data(), pairs * 2, t);
            ASSERT_EQ(plain, simd) << k.isa << ", v = " << v;
        }
    }
}

// Rows that end right before an inaccessible page: a kernel reading or writing one byte too far
// faults. Odd widths and every alignment of the start.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t bytes) {
        m_page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        m_dataPages = (bytes + m_page - 1) / m_page;
        m_size = (m_dataPages + 1) * m_page;
        void* mem =
            mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_base = mem == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mem);
        if (m_base != nullptr) {
            mprotect(m_base + m_dataPages * m_page, m_page, PROT_NONE);
        }
    }
    ~GuardedBuffer() {
        if (m_base != nullptr) {
            munmap(m_base, m_size);
        }
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    // A block of `bytes` that ends at the guard page.
    uint8_t* endingAtGuard(size_t bytes) { return m_base + m_dataPages * m_page - bytes; }
    bool valid() const { return m_base != nullptr; }

private:
    uint8_t* m_base = nullptr;
    size_t m_page = 0;
    size_t m_dataPages = 0;
    size_t m_size = 0;
};

TEST_F(SimdKernels, SameBytesOnOddWidthsUnalignedRowsAndPageEnds) {
    const YuvTables& t = yuvTables();
    std::mt19937 rng(1234);
    for (const RowKernels& k : simdKernels()) {
        const int widths[] = {1, 2, 3, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 127, 641, 1921};
        for (const int width : widths) {
            for (int offset = 0; offset < 4; ++offset) {
                const size_t yuy2Bytes = static_cast<size_t>(width / 2) * 4;
                const size_t pairs = static_cast<size_t>(width / 2);
                const size_t outBytes = static_cast<size_t>(width) * 3;
                GuardedBuffer srcBuf(yuy2Bytes + 64);
                GuardedBuffer ySrc(width + 64), uSrc(pairs + 64), vSrc(pairs + 64);
                GuardedBuffer dstBuf(outBytes + 64);
                ASSERT_TRUE(srcBuf.valid() && ySrc.valid() && uSrc.valid() && vSrc.valid() &&
                            dstBuf.valid());
                // The page end is fixed; the start moves through four alignments.
                uint8_t* src = srcBuf.endingAtGuard(yuy2Bytes + offset);
                uint8_t* planeY = ySrc.endingAtGuard(pairs * 2 + offset);
                uint8_t* planeU = uSrc.endingAtGuard(pairs + offset);
                uint8_t* planeV = vSrc.endingAtGuard(pairs + offset);
                for (size_t i = 0; i < yuy2Bytes + offset; ++i) {
                    src[i] = static_cast<uint8_t>(rng());
                }
                for (size_t i = 0; i < pairs * 2 + offset; ++i) {
                    planeY[i] = static_cast<uint8_t>(rng());
                }
                for (size_t i = 0; i < pairs + offset; ++i) {
                    planeU[i] = static_cast<uint8_t>(rng());
                    planeV[i] = static_cast<uint8_t>(rng());
                }
                src += offset;
                planeY += offset;
                planeU += offset;
                planeV += offset;
                // Output written only up to the last whole pair, which ends at the guard page.
                uint8_t* dst = dstBuf.endingAtGuard(pairs * 6 + offset) + offset;
                std::vector<uint8_t> expected(pairs * 6 + 1); // never empty: memcmp needs a pointer

                Yuy2ToBgr24Row_C(src, expected.data(), width, t);
                k.yuy2ToBgr24(src, dst, width, t);
                ASSERT_EQ(0, std::memcmp(expected.data(), dst, pairs * 6))
                    << k.isa << " YUY2 width " << width << " offset " << offset;

                I420ToBgr24Row_C(planeY, planeU, planeV, expected.data(), width, t);
                k.i420ToBgr24(planeY, planeU, planeV, dst, width, t);
                ASSERT_EQ(0, std::memcmp(expected.data(), dst, pairs * 6))
                    << k.isa << " I420 width " << width << " offset " << offset;
            }
        }
    }
}

TEST(RowKernels, NoSimdEnvironmentVariableForcesPlainKernels) {
    const char* old = std::getenv("PIXMORA_SIMD");
    const std::string saved = old ? old : "";
    setenv("PIXMORA_SIMD", "plain", 1);
    EXPECT_STREQ(selectRowKernels().isa, "C");
    EXPECT_EQ(selectRowKernels().yuy2ToBgr24, &Yuy2ToBgr24Row_C);
    if (old != nullptr) {
        setenv("PIXMORA_SIMD", saved.c_str(), 1);
    } else {
        unsetenv("PIXMORA_SIMD");
    }
}

} // namespace
} // namespace pixmora
