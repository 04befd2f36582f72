// Tables, clamping and row kernels: exact entries and colours, and SIMD against the plain kernels.
#include "capture/convert/pixel_convert.h"
#include "capture/convert/row_kernels.h"
#include "capture/convert/yuv_tables.h"
#include "tests/support/kernel_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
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

// Every table this build has and this CPU runs, the plain one first.
std::vector<const RowKernels*> allKernels() {
    std::vector<const RowKernels*> kernels;
    for (const SimdLevel level : kSimdLevels) {
        if (const RowKernels* k = rowKernelsFor(level)) {
            kernels.push_back(k);
        }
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
    for (const RowKernels* k : allKernels()) {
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
            k->yuy2ToBgr24(yuy2.data(), fromYuy2.data(), width, t);
            k->i420ToBgr24(planeY.data(), planeU.data(), planeV.data(), fromI420.data(), width, t);
            for (int x = 0; x < width - 1; ++x) {
                const uint8_t expected[3] = {c.b, c.g, c.r};
                ASSERT_EQ(0, std::memcmp(&fromYuy2[x * 3], expected, 3))
                    << SimdLevelName(k->level) << " yuv " << int(c.y) << "," << int(c.u) << ","
                    << int(c.v);
                ASSERT_EQ(0, std::memcmp(&fromI420[x * 3], expected, 3)) << SimdLevelName(k->level);
            }
            EXPECT_EQ(fromYuy2[(width - 1) * 3], 0xAA) << SimdLevelName(k->level) << ": odd pixel";
            EXPECT_EQ(fromI420[(width - 1) * 3], 0xAA) << SimdLevelName(k->level) << ": odd pixel";
        }
    }
}

// Runs for every SIMD level this build has and this CPU runs.
class SimdKernels : public ::testing::TestWithParam<SimdLevel> {
protected:
    const RowKernels& k = *rowKernelsFor(GetParam());
};

// Every (y, u, v): 256 rows (one per v) of 256 u values times 128 pairs (y = 2j, 2j + 1).
TEST_P(SimdKernels, Yuy2EveryYuvCombination) {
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
        k.yuy2ToBgr24(src.data(), simd.data(), pairs * 2, t);
        ASSERT_EQ(plain, simd) << "v = " << v;
    }
}

// Every table, the plain one included, on rows placed against guard pages (a kernel that reads or
// writes one byte outside its rows faults), at odd widths and unaligned starts.
TEST(RowKernels, SameBytesOnOddWidthsUnalignedRowsAndPageEnds) {
    const YuvTables& t = yuvTables();
    std::mt19937 rng(1234);
    auto randomBytes = [&rng](size_t n) {
        std::vector<uint8_t> v(n);
        for (uint8_t& b : v) {
            b = static_cast<uint8_t>(rng());
        }
        return v;
    };
    constexpr size_t kMaxBytes = 1921 * 3;
    test::GuardedBuffer srcBuf(kMaxBytes), uBuf(kMaxBytes), vBuf(kMaxBytes), dstBuf(kMaxBytes);
    ASSERT_TRUE(srcBuf.valid() && uBuf.valid() && vBuf.valid() && dstBuf.valid());
    const int widths[] = {1, 2, 3, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 127, 641, 1921};
    for (const RowKernels* k : allKernels()) {
        for (const int width : widths) {
            const size_t pairs = static_cast<size_t>(width / 2);
            const auto yuy2 = randomBytes(pairs * 4);
            const auto planeY = randomBytes(pairs * 2);
            const auto planeU = randomBytes(pairs);
            const auto planeV = randomBytes(pairs);
            // Output is written up to the last whole pair, which ends at the guard page.
            std::vector<uint8_t> expected(pairs * 6);
            for (const test::RowPlacement& p : test::kRowPlacements) {
                SCOPED_TRACE(testing::Message() << SimdLevelName(k->level) << " width " << width
                                                << (p.atEnd ? " ending at" : " starting at")
                                                << " a guard page, shifted " << p.shift);
                uint8_t* dst = dstBuf.place(pairs * 6, p);
                Yuy2ToBgr24Row_C(yuy2.data(), expected.data(), width, t);
                k->yuy2ToBgr24(srcBuf.place(yuy2, p), dst, width, t);
                ASSERT_EQ(expected, std::vector<uint8_t>(dst, dst + pairs * 6)) << "YUY2";

                I420ToBgr24Row_C(planeY.data(), planeU.data(), planeV.data(), expected.data(),
                                 width, t);
                k->i420ToBgr24(srcBuf.place(planeY, p), uBuf.place(planeU, p),
                               vBuf.place(planeV, p), dst, width, t);
                ASSERT_EQ(expected, std::vector<uint8_t>(dst, dst + pairs * 6)) << "I420";
            }
        }
    }
}

TEST(RowKernels, TablesAndTheChoice) {
    test::ExpectTablesOfTheirLevels(&rowKernelsFor);
    EXPECT_EQ(rowKernelsFor(SimdLevel::Plain)->yuy2ToBgr24, &Yuy2ToBgr24Row_C);
    const SimdLevel used = PixelConverter().simdLevel();
    EXPECT_EQ(used, WidestKernels(&rowKernelsFor, ChosenSimdLevel()).level);
    if (SimdForcedOff()) {
        EXPECT_EQ(used, SimdLevel::Plain);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, SimdKernels,
                         ::testing::ValuesIn(test::SimdLevelsOf(&rowKernelsFor)),
                         test::SimdLevelTestName);
// A CPU or build without SIMD kernels has no levels to run.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SimdKernels);

} // namespace
} // namespace pixmora
