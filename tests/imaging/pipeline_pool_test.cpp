// The per-pixel stages in row bands on a pool give exactly the bytes of the single-threaded run:
// odd sizes, bands of one row, the sharpening's first and last rows at band borders, the zoom's
// repeated rows across a border, frame after frame with the motion detector, whose compare and
// highlight run in bands too (pixels and cells, events in the same order on the caller). Run under
// ThreadSanitizer too.
#include "imaging/frame_ops.h"
#include "imaging/pipeline.h"
#include "mylib/band_pool.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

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

namespace {

// A still picture with a bright block that moves in frames 2..5 and shows again in frame 11; the
// rest are the still picture.
Bitmap24 MotionScene(int w, int h, int frameNo) {
    Bitmap24 b = imgtest::MakeTestPicture(w, h, 5);
    const bool moving = (frameNo >= 2 && frameNo <= 5) || frameNo == 11;
    if (moving) {
        const int x0 = (frameNo % 6) * w / 8;
        for (int y = h / 4; y < h / 4 + h / 3; ++y) {
            for (int x = x0; x < x0 + w / 4 && x < w; ++x) {
                uint8_t* p = b.row(y) + 3 * x;
                p[0] = 250, p[1] = 240, p[2] = 30;
            }
        }
    }
    return b;
}

// What a detector did, in order: its events and notifications with the frame they came in, and
// whether all ran on the thread that called the pipeline.
struct EventLog {
    std::vector<std::string> events;
    int frameNo = 0;
    std::thread::id caller = std::this_thread::get_id();
    bool offCaller = false;

    void add(const char* what) {
        events.push_back(std::string(what) + " " + std::to_string(frameNo));
        offCaller = offCaller || std::this_thread::get_id() != caller;
    }
    void attach(TMotionDetect_bmp& md) {
        md.onMotionBegin = [this](TMotionDetect*) { add("begin"); };
        md.onMotionEnd = [this](TMotionDetect*) { add("end"); };
        md.onFeedFrame = [this](TMotionDetect_bmp*, const FrameRef&) { add("fed"); };
        md.onGetImage = [this](TMotionDetect_bmp*, const FrameRef&) { add("image"); };
    }
    int count(const char* what) const {
        int n = 0;
        for (const std::string& e : events) {
            n += e.rfind(what, 0) == 0 ? 1 : 0;
        }
        return n;
    }
};

} // namespace

TEST(PipelinePool, MotionCompareAndHighlightInBandsGiveTheSameFramesAndEvents) {
    MotionMask corner;
    corner.paint(0, 0, 0.3, 1, 1, true); // the top left, in picture shares
    struct Variant {
        const char* name;
        MotionOptions options;
        bool highlight;
        const MotionMask* mask;
        bool everyStage;
    };
    const Variant variants[] = {
        {"pixels, highlight", MotionOptions{}, true, nullptr, false},
        {"pixels, no highlight", MotionOptions{}, false, nullptr, false},
        {"pixels, masked, highlight, every stage", MotionOptions{2.0, false, false, 2}, true,
         &corner, true},
        {"cells, highlight", MotionOptions{1.0, true, true, 1}, true, nullptr, false},
        {"cells, no highlight", MotionOptions{1.0, true, false, 1}, false, nullptr, false},
        {"cells, masked, highlight, every stage", MotionOptions{1.0, false, true, 2}, true, &corner,
         true},
    };
    // Cell sides 2, 3 and 4; no height is a whole number of cells.
    const int sizes[][2] = {{97, 61}, {500, 100}, {645, 37}};
    for (int threads : {2, 3}) {
        BandPool pool(threads, 1); // bands of one unit of rows where the picture is small
        for (const Variant& v : variants) {
            for (const auto& sz : sizes) {
                const std::string where =
                    std::string(v.name) + ", " + SizeText(sz[0], sz[1], threads);
                PipelineSettings s = v.everyStage ? EveryStage(false, true) : PipelineSettings{};
                s.motiondetect = true;
                s.highlight = v.highlight;
                int64_t clock = 0;
                TMotionDetect_bmp md1, md2;
                EventLog log1, log2;
                for (auto [md, log] : {std::pair{&md1, &log1}, std::pair{&md2, &log2}}) {
                    md->setClock([&clock] { return clock; });
                    md->setDetectionSecs(1);
                    md->setTolerance(50);
                    md->setOptions(v.options);
                    if (v.mask) {
                        md->setMask(*v.mask);
                    }
                    log->attach(*md);
                }
                PipelineState single, banded;
                single.motiondetector = &md1;
                banded.motiondetector = &md2;
                banded.pool = &pool;
                for (int frameNo = 0; frameNo < 14; ++frameNo) {
                    clock = frameNo * 700;
                    log1.frameNo = log2.frameNo = frameNo;
                    Bitmap24 a = MotionScene(sz[0], sz[1], frameNo);
                    Bitmap24 b;
                    b.assign(a);
                    ColourRequests r1, r2;
                    RunFramePipeline(a, s, r1, single);
                    RunFramePipeline(b, s, r2, banded);
                    ASSERT_TRUE(imgtest::SamePixels(a, b)) << where << ", frame " << frameNo;
                    ASSERT_EQ(md1.value, md2.value) << where << ", frame " << frameNo;
                    ASSERT_EQ(md1.hasMotion, md2.hasMotion) << where << ", frame " << frameNo;
                    ASSERT_EQ(md1.cellThreshold(), md2.cellThreshold()) << where;
                }
                EXPECT_EQ(log1.events, log2.events) << where;
                EXPECT_FALSE(log2.offCaller) << where;
                // The scene starts and ends motion periods, and frames after the first are each
                // compared once and, after the first, painted once.
                EXPECT_GE(log1.count("begin"), 1) << where;
                EXPECT_GE(log1.count("end"), 1) << where;
                EXPECT_EQ(log2.count("fed"), 14) << where; // the first frame too, as the reference
                EXPECT_EQ(log2.count("image"), 13) << where;
            }
        }
    }
}
