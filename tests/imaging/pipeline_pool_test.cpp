// The per-pixel stages in row bands on a pool give exactly the bytes of the single-threaded run:
// odd sizes, bands of one row, the sharpening's first and last rows at band borders, the zoom's
// repeated rows across a border, frame after frame with the motion detector. Run under
// ThreadSanitizer too.
#include "imaging/frame_ops.h"
#include "imaging/pipeline.h"
#include "mylib/band_pool.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <string>

using namespace pixmora;

namespace {

// Heights that put band borders next to the first and last rows (bands of 1 and 2 rows), odd
// widths that leave row padding, and one large enough for uneven bands.
const int kSizes[][2] = {{3, 3}, {4, 4}, {5, 5}, {7, 6}, {1, 9}, {2, 2}, {33, 17}, {97, 61}};

std::string SizeText(int w, int h, int threads) {
    return std::to_string(w) + "x" + std::to_string(h) + " on " + std::to_string(threads) +
           " threads";
}

PipelineSettings EveryStage(bool grayscale, bool mirror) {
    PipelineSettings s;
    s.zoomtrackPosition = 4;
    s.zoomamt = 1.7f;
    s.sharpen = true;
    s.motiondetect = true;
    s.highlight = true;
    s.grayscale = grayscale;
    s.mirror = mirror;
    s.colour = ColourSettings{15, -30, 170, 110, 90, 40, -25, 12};
    return s;
}

} // namespace

TEST(PipelinePool, SharpenAndStretchGiveTheSameBytesInBands) {
    for (int threads : {2, 3, 5}) {
        BandPool pool(threads, 1); // bands of a single row where the picture is small
        for (const auto& sz : kSizes) {
            const Bitmap24 in = imgtest::MakeNoisePicture(sz[0], sz[1], 11);
            Bitmap24 single, banded;
            EXPECT_EQ(SharpenBitmap(in, single, 3.5f), SharpenBitmap(in, banded, 3.5f, &pool));
            EXPECT_TRUE(imgtest::SamePixels(single, banded)) << SizeText(sz[0], sz[1], threads);

            // The zoom repeats source rows; a band border inside a run of repeats.
            StretchScratch s1, s2;
            const IntRect crop{1, 1, sz[0] / 2 + 1, sz[1] / 2 + 1};
            StretchBitmap24(in, crop, single, sz[0] * 2 + 1, sz[1] * 3, s1);
            StretchBitmap24(in, crop, banded, sz[0] * 2 + 1, sz[1] * 3, s2, &pool);
            EXPECT_TRUE(imgtest::SamePixels(single, banded)) << SizeText(sz[0], sz[1], threads);
        }
    }
}

TEST(PipelinePool, EveryStageGivesTheSameFramesAsOneThread) {
    struct Variant {
        const char* name;
        PipelineSettings settings;
    };
    PipelineSettings levelsOnly;
    levelsOnly.colour.brightnessSetting = 30;
    PipelineSettings balanceOnly;
    balanceOnly.colour.greenSetting = 200;
    PipelineSettings hslOnly;
    hslOnly.colour.huesetting = -70;
    hslOnly.mirror = true;
    const Variant variants[] = {
        {"every stage", EveryStage(false, true)},
        {"every stage, grayscale, not mirrored", EveryStage(true, false)},
        {"levels", levelsOnly},
        {"balance", balanceOnly},
        {"hsl mirrored", hslOnly},
        {"nothing", PipelineSettings{}},
    };
    for (int threads : {2, 3}) {
        BandPool pool(threads, 1);
        for (const Variant& v : variants) {
            for (const auto& sz : kSizes) {
                TMotionDetect_bmp md1, md2;
                int begins1 = 0, begins2 = 0;
                md1.onMotionBegin = [&](TMotionDetect*) { ++begins1; };
                md2.onMotionBegin = [&](TMotionDetect*) { ++begins2; };
                PipelineState single, banded;
                single.motiondetector = &md1;
                banded.motiondetector = &md2;
                banded.pool = &pool;
                for (uint32_t frameNo = 0; frameNo < 3; ++frameNo) {
                    const Bitmap24 in = imgtest::MakeNoisePicture(sz[0], sz[1], 20 + frameNo);
                    Bitmap24 a, b;
                    a.assign(in);
                    b.assign(in);
                    ColourRequests r1, r2;
                    RunFramePipeline(a, v.settings, r1, single);
                    RunFramePipeline(b, v.settings, r2, banded);
                    ASSERT_TRUE(imgtest::SamePixels(a, b))
                        << v.name << ", " << SizeText(sz[0], sz[1], threads) << ", frame "
                        << frameNo;
                    // The 32-bit picture the window shows unmirrored is complete as well.
                    ASSERT_EQ(single.workbmp32.pixelCount(), banded.workbmp32.pixelCount());
                    for (size_t i = 0; i < single.workbmp32.pixelCount(); ++i) {
                        ASSERT_EQ(single.workbmp32.bits()[i], banded.workbmp32.bits()[i])
                            << v.name << ", " << SizeText(sz[0], sz[1], threads);
                    }
                }
                EXPECT_EQ(begins1, begins2) << v.name;
            }
        }
    }
}
