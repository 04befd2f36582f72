// Differential tests: every SIMD kernel against the plain kernel, byte for byte, over widths that
// exercise the vector bodies and every tail, over whole colour domains where they are small, and
// on rows that end at a page boundary or start unaligned.
#include "imaging/frame_ops.h"
#include "imaging/kernels.h"
#include "imaging/kernels_plain.h"
#include "test_pictures.h"
#include "tests/support/kernel_check.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace pixmora;

namespace {

// Xorshift generator with a fixed nonzero seed, so runs are repeatable. The state is shared, so
// each test's data also depends on the tests run before it in the same process.
uint32_t g_seed = 12345;
uint32_t Rand() {
    g_seed ^= g_seed << 13;
    g_seed ^= g_seed >> 17;
    g_seed ^= g_seed << 5;
    return g_seed;
}
std::vector<uint8_t> RandomBytes(size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        // Takes bits 9 to 16 of each word.
        b = static_cast<uint8_t>(Rand() >> 9);
    }
    return v;
}
std::vector<uint32_t> RandomWords(size_t n) {
    std::vector<uint32_t> v(n);
    for (auto& w : v) {
        w = Rand();
    }
    return v;
}

// Every width from 0 to 70 covers each tail length after the vector bodies. The larger widths sit
// around 96 and 128, and just below or at 640 and 1920.
std::vector<int> Widths() {
    std::vector<int> w;
    for (int i = 0; i <= 70; ++i) {
        w.push_back(i);
    }
    for (int i : {95, 96, 97, 127, 128, 129, 639, 640, 1919, 1920}) {
        w.push_back(i);
    }
    return w;
}

// Runs for every SIMD level this build has and this CPU runs.
class SimdKernels : public ::testing::TestWithParam<SimdLevel> {
protected:
    // The plain table is the reference that every level is compared with.
    const ImagingKernels& ref = *ImagingKernelsFor(SimdLevel::Plain);
    const ImagingKernels* simd = ImagingKernelsFor(GetParam());
};

} // namespace

// Checks the plain grayscale row against the extended-precision formula for all 2^24 colours, one
// pixel at a time. The pixel is converted in place, so px[0] holds the gray.
TEST(Kernels, PlainGrayscaleMatchesExtendedPrecisionEverywhere) {
    for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g) {
            for (int b = 0; b < 256; ++b) {
                uint8_t px[3] = {static_cast<uint8_t>(b), static_cast<uint8_t>(g),
                                 static_cast<uint8_t>(r)};
                plain::Bgr24GrayscaleRow_C(px, 1);
                ASSERT_EQ(px[0], plain::GrayExtended(r, g, b)) << r << "," << g << "," << b;
            }
        }
    }
}

TEST(Kernels, TablesAndTheChoice) {
    // Each table must report its own level, and the active table must be the one WidestKernels
    // picks for the chosen level; forcing SIMD off must select the plain table.
    test::ExpectTablesOfTheirLevels(&ImagingKernelsFor);
    const ImagingKernels& active = ActiveImagingKernels();
    EXPECT_EQ(&active, &WidestKernels(&ImagingKernelsFor, ChosenSimdLevel()));
    if (SimdForcedOff()) {
        EXPECT_EQ(active.level, SimdLevel::Plain);
    }
}

TEST_P(SimdKernels, Copy24To32And32To24) {
    for (int w : Widths()) {
        const auto src = RandomBytes(static_cast<size_t>(w) * 3);
        // The outputs are one element longer than w and prefilled, so a write past w shows up as a
        // mismatch against the reference; the byte outputs have four spare bytes.
        std::vector<uint32_t> a(w + 1, 7), b(w + 1, 7);
        ref.copy24To32Row(src.data(), a.data(), w);
        simd->copy24To32Row(src.data(), b.data(), w);
        ASSERT_EQ(a, b) << w;
        const auto words = RandomWords(static_cast<size_t>(w));
        std::vector<uint8_t> c(w * 3 + 4, 9), d(w * 3 + 4, 9);
        ref.copy32To24Row(words.data(), c.data(), w);
        simd->copy32To24Row(words.data(), d.data(), w);
        ASSERT_EQ(c, d) << w;
    }
}

TEST_P(SimdKernels, ApplyLuts) {
    // Random tables make every channel map differently.
    uint8_t lr[256], lg[256], lb[256];
    for (int i = 0; i < 256; ++i) {
        lr[i] = static_cast<uint8_t>(Rand()), lg[i] = static_cast<uint8_t>(Rand()),
        lb[i] = static_cast<uint8_t>(Rand());
    }
    for (int w : Widths()) {
        const auto src = RandomWords(static_cast<size_t>(w));
        std::vector<uint32_t> a(w + 1, 1), b(w + 1, 1);
        ref.applyLutsRow(src.data(), a.data(), w, lr, lg, lb);
        simd->applyLutsRow(src.data(), b.data(), w, lr, lg, lb);
        ASSERT_EQ(a, b) << w;
    }
}

// The mirror's own maps (runs backwards with a repeat) and arbitrary ones (gathered).
TEST_P(SimdKernels, MirrorWriteBack) {
    for (int w : Widths()) {
        if (w < 1) {
            continue;
        }
        const auto src = RandomWords(static_cast<size_t>(w));
        StretchScratch scratch;
        // MirrorMap fills scratch.map with the mirror's source indices. The shuffled map holds
        // random indices in [0, w) to exercise arbitrary gathers.
        MirrorMap(w, scratch);
        std::vector<int32_t> shuffled(static_cast<size_t>(w));
        for (int32_t& m : shuffled) {
            m = static_cast<int32_t>(Rand() % static_cast<uint32_t>(w));
        }
        for (const std::vector<int32_t>* map : {&scratch.map, &shuffled}) {
            // Eight spare bytes of 7 after the 3w output bytes catch overruns.
            std::vector<uint8_t> a(3 * static_cast<size_t>(w) + 8, 7), b = a;
            ref.mirror32To24Row(src.data(), a.data(), map->data(), w);
            simd->mirror32To24Row(src.data(), b.data(), map->data(), w);
            ASSERT_EQ(a, b) << w << (map == &shuffled ? " shuffled" : " mirror");
        }
    }
}

TEST_P(SimdKernels, AdjustHslOverEveryColour) {
    // All 2^24 colours in rows of 4096, for a set of adjustments including the extremes.
    const int adjustments[][3] = {
        {0, 0, 0},      {128, 0, 0},     {-1, 100, 0},   {37, -128, 20},
        {5, -255, -40}, {200, 255, 255}, {-77, 1, -255}, {INT_MAX, INT_MIN, INT_MAX}};
    std::vector<uint32_t> src(4096), a(4096), b(4096);
    for (const auto& adjust : adjustments) {
        // MakeHslAdjust limits the raw values, INT_MAX and INT_MIN included, before they reach the
        // kernels.
        const HslAdjust adj = MakeHslAdjust(adjust[0], adjust[1], adjust[2]);
        for (uint32_t base = 0; base < (1u << 24); base += 4096) {
            for (uint32_t i = 0; i < 4096; ++i) {
                // The low 24 bits walk through every colour, while the top byte takes the low byte
                // of i, so alpha varies across each row too.
                src[i] = (base + i) | (i << 24);
            }
            ref.adjustHslRow(src.data(), a.data(), 4096, adj);
            simd->adjustHslRow(src.data(), b.data(), 4096, adj);
            ASSERT_EQ(0, std::memcmp(a.data(), b.data(), 4096 * 4))
                << "colours from " << base << " adjust " << adjust[0] << "," << adjust[1] << ","
                << adjust[2];
        }
    }
    for (int w : Widths()) { // tails, in place
        auto x = RandomWords(static_cast<size_t>(w));
        auto y = x;
        const HslAdjust adj = MakeHslAdjust(11, -60, 7);
        // Passing the same buffer as source and destination checks in-place operation at every
        // tail width.
        ref.adjustHslRow(x.data(), x.data(), w, adj);
        simd->adjustHslRow(y.data(), y.data(), w, adj);
        ASSERT_EQ(x, y) << w;
    }
}

TEST_P(SimdKernels, Sharpen) {
    // Pairs of centre and neighbour weights: the amount-2 pair, a zero neighbour weight, a pair
    // just under amount 6 (6 * 65536 - 1), and two others.
    const uint32_t weights[][2] = {
        {131072, 13107}, {65537, 0}, {393215, 65535}, {200000, 40000}, {327680, 52429}};
    for (int w : Widths()) {
        if (w < 3) {
            continue;
        }
        const auto above = RandomBytes(static_cast<size_t>(w) * 3);
        const auto cur = RandomBytes(static_cast<size_t>(w) * 3);
        const auto below = RandomBytes(static_cast<size_t>(w) * 3);
        for (const auto& wt : weights) {
            // The outputs are prefilled with 5, so the border bytes the kernel leaves alone must
            // also agree.
            std::vector<uint8_t> a(w * 3, 5), b(w * 3, 5);
            ref.sharpenRow(above.data(), cur.data(), below.data(), a.data(), w, wt[0], wt[1]);
            simd->sharpenRow(above.data(), cur.data(), below.data(), b.data(), w, wt[0], wt[1]);
            ASSERT_EQ(a, b) << w << " wC " << wt[0];
        }
    }
    // Extreme bytes: all 0 / all 255 neighbourhoods.
    for (uint8_t v : {0, 255}) {
        std::vector<uint8_t> row(64 * 3, v), a(64 * 3), b(64 * 3);
        // One flipped byte (pixel 30, first channel) places a single opposite value among uniform
        // extremes, so the results hit the clamp limits.
        row[90] = static_cast<uint8_t>(255 - v);
        ref.sharpenRow(row.data(), row.data(), row.data(), a.data(), 64, 393215, 65535);
        simd->sharpenRow(row.data(), row.data(), row.data(), b.data(), 64, 393215, 65535);
        ASSERT_EQ(a, b);
    }
}

TEST_P(SimdKernels, GrayscaleOverEveryColour) {
    std::vector<uint8_t> a(4096 * 3), b(4096 * 3);
    for (uint32_t base = 0; base < (1u << 24); base += 4096) {
        for (uint32_t i = 0; i < 4096; ++i) {
            const uint32_t c = base + i;
            // Each row of 4096 pixels holds consecutive colours with blue in the low byte, so 4096
            // rows cover all 2^24 colours.
            a[3 * i] = static_cast<uint8_t>(c), a[3 * i + 1] = static_cast<uint8_t>(c >> 8),
                  a[3 * i + 2] = static_cast<uint8_t>(c >> 16);
        }
        std::memcpy(b.data(), a.data(), a.size()); // (not b = a: a false gcc 12 warning)
        ref.grayscale24Row(a.data(), 4096);
        simd->grayscale24Row(b.data(), 4096);
        ASSERT_EQ(a, b) << base;
    }
    for (int w : Widths()) {
        // Three spare bytes after the 24-bit row catch overruns.
        auto x = RandomBytes(static_cast<size_t>(w) * 3 + 3);
        auto y = x;
        ref.grayscale24Row(x.data(), w);
        simd->grayscale24Row(y.data(), w);
        ASSERT_EQ(x, y) << w;
        auto p = RandomWords(static_cast<size_t>(w));
        auto q = p;
        ref.grayscale32Row(p.data(), w);
        simd->grayscale32Row(q.data(), w);
        ASSERT_EQ(p, q) << w;
    }
}

TEST_P(SimdKernels, CompareAndPaint) {
    // res is the number of bytes per pixel, from 1 to 4. compareRow returns a count and can write
    // the previous row and the mask, so both are compared after the call as well. In half the
    // cases the mask is passed as null.
    for (int res : {1, 2, 3, 4}) {
        for (int w : Widths()) {
            for (uint8_t sens : {1, 32, 33, 200, 255}) {
                for (bool useMask : {false, true}) {
                    for (bool motionNew : {false, true}) {
                        const auto cur = RandomBytes(static_cast<size_t>(w) * res);
                        auto prevA = RandomBytes(static_cast<size_t>(w) * res);
                        // Make some pixels equal or close, so that small differences occur too.
                        for (size_t i = 0; i < prevA.size(); i += 3) {
                            // The sum wraps modulo 256 when converted to a byte.
                            prevA[i] =
                                static_cast<uint8_t>(cur[i] + static_cast<int>(Rand() % 70) - 35);
                        }
                        auto prevB = prevA;
                        auto maskA = RandomBytes(static_cast<size_t>(w));
                        auto maskB = maskA;
                        const uint32_t na = ref.compareRow(cur.data(), prevA.data(),
                                                           useMask ? maskA.data() : nullptr, w, res,
                                                           sens, motionNew);
                        const uint32_t nb = simd->compareRow(cur.data(), prevB.data(),
                                                             useMask ? maskB.data() : nullptr, w,
                                                             res, sens, motionNew);
                        ASSERT_EQ(na, nb) << res << " " << w << " " << int(sens);
                        ASSERT_EQ(prevA, prevB);
                        ASSERT_EQ(maskA, maskB);
                    }
                }
            }
        }
    }
    // Painting is tested only at 3 and 4 bytes per pixel, with both settings of the last flag.
    for (int res : {3, 4}) {
        for (int w : Widths()) {
            for (uint8_t sens : {1, 32, 254, 255}) {
                for (bool full : {false, true}) {
                    auto rowA = RandomBytes(static_cast<size_t>(w) * res);
                    auto rowB = rowA;
                    const auto mask = RandomBytes(static_cast<size_t>(w));
                    ref.paintMaskRow(rowA.data(), mask.data(), w, res, sens, full);
                    simd->paintMaskRow(rowB.data(), mask.data(), w, res, sens, full);
                    ASSERT_EQ(rowA, rowB) << res << " " << w << " " << int(sens);
                }
            }
        }
    }
}

template<typename T>
std::vector<T> RowOf(const T* row, size_t count) {
    return std::vector<T>(row, row + count);
}

// Every table, the plain one included, on rows placed against guard pages (a kernel that reads or
// writes one element outside its row faults), at odd widths and unaligned starts. The plain
// kernels on ordinary vectors give the expected bytes.
TEST(Kernels, SameBytesOnOddWidthsUnalignedRowsAndPageEnds) {
    const ImagingKernels& ref = *ImagingKernelsFor(SimdLevel::Plain);
    const int widths[] = {1,  2,  3,  7,  8,  9,  10, 15,  16,  17,
                          31, 32, 33, 47, 63, 64, 65, 127, 641, 1921};
    // Each buffer holds the largest row, 1921 pixels of 4 bytes. place copies data into a buffer,
    // or only reserves room, so that the row ends at, or starts at, a guard page with the given
    // shift.
    constexpr size_t kMaxBytes = 1921 * 4;
    test::GuardedBuffer a(kMaxBytes), b(kMaxBytes), c(kMaxBytes), d(kMaxBytes);
    ASSERT_TRUE(a.valid() && b.valid() && c.valid() && d.valid());
    const auto lutR = RandomBytes(256), lutG = RandomBytes(256), lutB = RandomBytes(256);
    const HslAdjust adj = MakeHslAdjust(11, -60, 7);
    // kSimdLevels includes the plain level, so the plain table is run against guard pages too;
    // levels without a table are skipped.
    for (const SimdLevel level : kSimdLevels) {
        const ImagingKernels* k = ImagingKernelsFor(level);
        if (k == nullptr) {
            continue;
        }
        for (const int w : widths) {
            const size_t n = static_cast<size_t>(w);
            const auto bgr = RandomBytes(3 * n), above = RandomBytes(3 * n),
                       below = RandomBytes(3 * n), px4 = RandomBytes(4 * n), mask = RandomBytes(n);
            const auto argb = RandomWords(n);
            for (const test::RowPlacement& p : test::kRowPlacements) {
                SCOPED_TRACE(testing::Message() << SimdLevelName(level) << " width " << w
                                                << (p.atEnd ? " ending at" : " starting at")
                                                << " a guard page, shifted " << p.shift);
                // 24 <-> 32 bits.
                std::vector<uint32_t> words(n);
                ref.copy24To32Row(bgr.data(), words.data(), w);
                uint32_t* wordsOut = b.place<uint32_t>(n, p);
                // The source goes into a and the output into b, so a single call has both its
                // input and its output against a guard page.
                k->copy24To32Row(a.place(bgr, p), wordsOut, w);
                ASSERT_EQ(words, RowOf(wordsOut, n));
                std::vector<uint8_t> bytes(3 * n);
                ref.copy32To24Row(argb.data(), bytes.data(), w);
                uint8_t* bytesOut = b.place(3 * n, p);
                k->copy32To24Row(a.place(argb, p), bytesOut, w);
                ASSERT_EQ(bytes, RowOf(bytesOut, 3 * n));
                // Tables and HSL, from one row into another.
                ref.applyLutsRow(argb.data(), words.data(), w, lutR.data(), lutG.data(),
                                 lutB.data());
                k->applyLutsRow(a.place(argb, p), wordsOut, w, lutR.data(), lutG.data(),
                                lutB.data());
                ASSERT_EQ(words, RowOf(wordsOut, n));
                ref.adjustHslRow(argb.data(), words.data(), w, adj);
                k->adjustHslRow(a.place(argb, p), wordsOut, w, adj);
                ASSERT_EQ(words, RowOf(wordsOut, n));
                // Grayscale in place.
                bytes = bgr;
                ref.grayscale24Row(bytes.data(), w);
                // Grayscale works in place, so the row is placed together with its data and
                // checked where it lies.
                uint8_t* grayRow = a.place(bgr, p);
                k->grayscale24Row(grayRow, w);
                ASSERT_EQ(bytes, RowOf(grayRow, 3 * n));
                words = argb;
                ref.grayscale32Row(words.data(), w);
                uint32_t* grayWords = a.place(argb, p);
                k->grayscale32Row(grayWords, w);
                ASSERT_EQ(words, RowOf(grayWords, n));
                // Sharpening writes the interior of a row; the rest keeps its bytes.
                if (w >= 3) {
                    // The output starts as the first 3w bytes of px4 in both copies, so the border
                    // bytes the kernel does not write must match too.
                    bytes = px4;
                    bytes.resize(3 * n);
                    uint8_t* sharpOut = d.place(bytes, p);
                    ref.sharpenRow(above.data(), bgr.data(), below.data(), bytes.data(), w, 131072,
                                   13107);
                    // The three input rows go into a, b and c and the output into d, so every row
                    // of the call lies against a guard page.
                    k->sharpenRow(a.place(above, p), b.place(bgr, p), c.place(below, p), sharpOut,
                                  w, 131072, 13107);
                    ASSERT_EQ(bytes, RowOf(sharpOut, 3 * n));
                }
                // Motion comparison and highlight, every pixel size.
                for (int res = 1; res <= 4; ++res) {
                    const size_t rowBytes = n * static_cast<size_t>(res);
                    const std::vector<uint8_t> cur(px4.begin(), px4.begin() + rowBytes);
                    // The previous row is cut to the row size of each res, or padded with 77 where
                    // that size is larger.
                    std::vector<uint8_t> prev(bgr.begin(), bgr.end());
                    prev.resize(rowBytes, 77);
                    // compareRow can write the previous row and the mask, so the reference works
                    // on copies and the placed rows are compared afterwards.
                    std::vector<uint8_t> wantPrev = prev, wantMask = mask;
                    const uint32_t want = ref.compareRow(cur.data(), wantPrev.data(),
                                                         wantMask.data(), w, res, 32, true);
                    uint8_t* prevRow = b.place(prev, p);
                    uint8_t* maskRow = c.place(mask, p);
                    ASSERT_EQ(want,
                              k->compareRow(a.place(cur, p), prevRow, maskRow, w, res, 32, true))
                        << "res " << res;
                    ASSERT_EQ(wantPrev, RowOf(prevRow, rowBytes)) << "res " << res;
                    ASSERT_EQ(wantMask, RowOf(maskRow, n)) << "res " << res;
                    if (res >= 3) {
                        for (const bool full : {false, true}) {
                            std::vector<uint8_t> painted = cur;
                            ref.paintMaskRow(painted.data(), mask.data(), w, res, 32, full);
                            // The row is placed again from cur for each flag, so both passes start
                            // from the same bytes.
                            uint8_t* paintRow = a.place(cur, p);
                            k->paintMaskRow(paintRow, c.place(mask, p), w, res, 32, full);
                            ASSERT_EQ(painted, RowOf(paintRow, rowBytes)) << "res " << res;
                        }
                    }
                }
            }
        }
    }
}

// Test names come from SimdLevelTestName.
INSTANTIATE_TEST_SUITE_P(Levels, SimdKernels,
                         ::testing::ValuesIn(test::SimdLevelsOf(&ImagingKernelsFor)),
                         test::SimdLevelTestName);
// A CPU or build without SIMD kernels has no levels to run.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SimdKernels);

TEST(Kernels, ReciprocalOfThousandIsExactForGrayscaleRange) {
    // The AVX2 grayscale divides by 1000 as trunc(x * single(0.001)); exact for every x it meets.
    for (int x = 0; x <= 256000; ++x) {
        // For every x up to 256000, the truncated float product is compared with integer division.
        const float q = std::trunc(static_cast<float>(x) * 0.001f);
        ASSERT_EQ(static_cast<int>(q), x / 1000) << x;
    }
}
