// The pipeline's order as one function, golden pictures, bad input, no allocation.
#include "imaging/kernels.h"
#include "imaging/pipeline.h"
#include "mylib/band_pool.h"
#include "test_pictures.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pixmora;

namespace {

// Turns every stage on and moves each colour value off neutral, so one run passes through zoom,
// sharpen, motion, colour and mirror. The track position is nonzero so the zoom really crops.
// Grayscale stays off here; the callers that want it set it themselves.
PipelineSettings AllOn() {
    PipelineSettings s;
    s.zoomtrackPosition = 3;
    s.zoomamt = 1.3f;
    s.sharpen = true;
    s.motiondetect = true;
    s.highlight = true;
    s.grayscale = false;
    s.mirror = true;
    s.colour.brightnessSetting = 12;
    s.colour.contrastSetting = 25;
    s.colour.redSetting = 150;
    s.colour.greenSetting = 120;
    s.colour.blueSetting = 100;
    s.colour.huesetting = 20;
    s.colour.satsetting = 30;
    s.colour.lumsetting = -10;
    return s;
}

// The second frame: the test picture with a bright block moved in.
Bitmap24 Moved(const Bitmap24& base) {
    // Copies the base picture, then paints the block over rows 4..13 and columns 3..19. The bounds
    // stop at the picture's size, so a small picture gets only the part that fits. For example, a
    // 48x32 picture gets 17x10 painted pixels.
    Bitmap24 b;
    b.assign(base);
    for (int y = 4; y < 14 && y < b.height(); ++y) {
        for (int x = 3; x < 20 && x < b.width(); ++x) {
            uint8_t* p = b.row(y) + 3 * x;
            p[0] = 240, p[1] = 230, p[2] = 20;
        }
    }
    return b;
}

} // namespace

// Widths 1, 2 and 3 reach the one-column case and rows with padding. Default settings must leave
// every byte as it was and raise no colour request.
TEST(Pipeline, NeutralSettingsLeaveTheFrameUnchanged) {
    for (int w : {1, 2, 3, 31, 64}) {
        const Bitmap24 in = imgtest::MakeTestPicture(w, 9, 1);
        Bitmap24 frame;
        frame.assign(in);
        PipelineState st;
        ColourRequests req;
        RunFramePipeline(frame, PipelineSettings{}, req, st);
        EXPECT_TRUE(imgtest::SamePixels(in, frame)) << w;
        EXPECT_FALSE(req.dobrightcont || req.dorgb || req.dohsl);
    }
}

// Only the zoom amount is set; the track position keeps its default. The frame comes out
// byte-identical, so the amount alone never crops.
TEST(Pipeline, ZoomSliderAtZeroMakesNoCrop) {
    const Bitmap24 in = imgtest::MakeTestPicture(40, 30, 2);
    Bitmap24 frame;
    frame.assign(in);
    PipelineSettings s;
    s.zoomamt = 2.5f;
    PipelineState st;
    ColourRequests req;
    RunFramePipeline(frame, s, req, st);
    EXPECT_TRUE(imgtest::SamePixels(in, frame));
}

// A pending request makes the pipeline apply the tables even at neutral settings, and the pipeline
// itself leaves the flag set. The second run shows which values raise which request: green at 0
// sets dorgb and lum at 1 sets dohsl, but neither sets dobrightcont.
TEST(Pipeline, PendingRequestAppliesNeutralTablesOnce) {
    // The levels table at neutral maps 127 to 128: a pending request shows in the picture.
    Bitmap24 frame;
    frame.resizeAndFill(4, 4, 127);
    PipelineState st;
    ColourRequests req;
    req.dobrightcont = true;
    RunFramePipeline(frame, PipelineSettings{}, req, st);
    EXPECT_EQ(frame.row(0)[0], 128);
    EXPECT_TRUE(req.dobrightcont); // cleared by the caller, after the frame
    // Values off neutral set the requests.
    PipelineSettings s;
    s.colour.greenSetting = 0;
    s.colour.lumsetting = 1;
    ColourRequests r2;
    RunFramePipeline(frame, s, r2, st);
    EXPECT_FALSE(r2.dobrightcont);
    EXPECT_TRUE(r2.dorgb);
    EXPECT_TRUE(r2.dohsl);
}

// Each case moves a single value off neutral: one for balance, one for HSL. After one frame, the
// state's balance must equal a default ColourBalance.
TEST(Pipeline, ColourBalanceBecomesNeutralBeforeTheChannelTablesAndHsl) {
    struct Case {
        const char* name;
        void (*set)(ColourSettings&);
    };
    const Case cases[] = {
        {"balance", [](ColourSettings& c) { c.redSetting = 64; }},
        {"hsl", [](ColourSettings& c) { c.huesetting = 10; }},
    };
    for (const Case& c : cases) {
        Bitmap24 frame = imgtest::MakeTestPicture(8, 8, 3);
        PipelineSettings s;
        c.set(s.colour);
        PipelineState st;
        // A fresh state starts with a zero balance, checked before the pipeline touches it.
        ASSERT_EQ(st.colourBalance, (ColourBalance{0, 0, 0})) << "program start";
        ColourRequests req;
        RunFramePipeline(frame, s, req, st);
        EXPECT_EQ(st.colourBalance, ColourBalance{}) << c.name;
    }
    // Off-neutral values left in the state are replaced, not used: the picture is the same.
    Bitmap24 expected = imgtest::MakeTestPicture(8, 8, 3);
    PipelineSettings s;
    s.colour.redSetting = 64;
    PipelineState st;
    ColourRequests req;
    RunFramePipeline(expected, s, req, st);
    Bitmap24 frame = imgtest::MakeTestPicture(8, 8, 3);
    // Values this far off neutral would change the picture if they were used. An identical result
    // proves the pipeline overwrites them before the channel tables.
    st.colourBalance = ColourBalance{200, 10, 250};
    RunFramePipeline(frame, s, req, st);
    EXPECT_TRUE(imgtest::SamePixels(expected, frame));
}

// The detector and state carry over from step to step, so the order matters. The first frame only
// initializes, with no event and no paint. The moved frame raises the first begin and gets
// highlighted. The base frame, with highlight off, raises another begin and paints nothing.
// Finally, a null detector skips the step.
TEST(Pipeline, FirstMotionFrameInitializesAndShowsNoHighlight) {
    TMotionDetect_bmp md;
    int begins = 0;
    md.onMotionBegin = [&](TMotionDetect*) { ++begins; };
    md.setTolerance(10);
    PipelineState st;
    st.motiondetector = &md;
    PipelineSettings s;
    s.motiondetect = true;
    s.highlight = true;
    const Bitmap24 base = imgtest::MakeTestPicture(40, 30, 4);
    Bitmap24 frame;
    frame.assign(base);
    ColourRequests req;
    RunFramePipeline(frame, s, req, st);
    EXPECT_FALSE(st.motioninit);
    EXPECT_EQ(begins, 0);
    EXPECT_TRUE(imgtest::SamePixels(base, frame));
    // The next frame with motion: event and highlight.
    Bitmap24 moved = Moved(base);
    frame.assign(moved);
    RunFramePipeline(frame, s, req, st);
    EXPECT_EQ(begins, 1);
    EXPECT_FALSE(imgtest::SamePixels(moved, frame));
    // Highlight off: still detected, nothing painted.
    s.highlight = false;
    // Clearing hasMotion makes the next difference count as a new motion period. That is why
    // begins reaches 2.
    md.hasMotion = false;
    frame.assign(base);
    RunFramePipeline(frame, s, req, st);
    EXPECT_EQ(begins, 2);
    EXPECT_TRUE(imgtest::SamePixels(base, frame));
    // No detector (camera change): the step is skipped.
    st.motiondetector = nullptr;
    frame.assign(moved);
    RunFramePipeline(frame, s, req, st);
    EXPECT_TRUE(imgtest::SamePixels(moved, frame));
}

// With the kernels chosen for the process; CTest runs this once more with PIXMORA_SIMD=plain.
TEST(Pipeline, GoldenEveryStageOn) {
    const Bitmap24 base = imgtest::MakeTestPicture(48, 32, 7);
    const Bitmap24 moved = Moved(base);
    // Names the active kernel level in any failure message, so a golden mismatch shows which SIMD
    // path produced it.
    SCOPED_TRACE(SimdLevelName(ActiveImagingKernels().level));
    TMotionDetect_bmp md;
    md.setSensivity(24);
    md.setTolerance(10);
    PipelineState st;
    st.motiondetector = &md;
    PipelineSettings s = AllOn();
    ColourRequests req;
    Bitmap24 frame;
    frame.assign(base);
    RunFramePipeline(frame, s, req, st); // initializes the detector
    EXPECT_TRUE(imgtest::MatchesGolden("pipeline_all_frame1", frame));
    frame.assign(moved);
    RunFramePipeline(frame, s, req, st);
    EXPECT_TRUE(md.hasMotion);
    EXPECT_TRUE(imgtest::MatchesGolden("pipeline_all_frame2", frame));
    // The grayscale variant (grayscale then colour: tints a gray picture).
    s.grayscale = true;
    frame.assign(moved);
    RunFramePipeline(frame, s, req, st);
    EXPECT_TRUE(imgtest::MatchesGolden("pipeline_all_gray", frame));
}

// Each case starts from default settings and changes one stage only. A golden mismatch therefore
// points at that stage alone.
TEST(Pipeline, GoldenSingleStages) {
    const Bitmap24 base = imgtest::MakeTestPicture(48, 32, 7);
    struct Case {
        const char* name;
        void (*set)(PipelineSettings&);
    };
    const Case cases[] = {
        {"stage_zoom", [](PipelineSettings& s) { s.zoomtrackPosition = 10, s.zoomamt = 2.0f; }},
        {"stage_sharpen", [](PipelineSettings& s) { s.sharpen = true; }},
        {"stage_gray", [](PipelineSettings& s) { s.grayscale = true; }},
        {"stage_levels",
         [](PipelineSettings& s) {
             s.colour.brightnessSetting = -20, s.colour.contrastSetting = 60;
         }},
        {"stage_balance",
         [](PipelineSettings& s) { s.colour.redSetting = 200, s.colour.blueSetting = 40; }},
        {"stage_hsl",
         [](PipelineSettings& s) {
             s.colour.huesetting = 64, s.colour.satsetting = -60, s.colour.lumsetting = 15;
         }},
        {"stage_mirror", [](PipelineSettings& s) { s.mirror = true; }},
    };
    for (const Case& c : cases) {
        PipelineSettings s;
        c.set(s);
        PipelineState st;
        ColourRequests req;
        Bitmap24 frame;
        frame.assign(base);
        RunFramePipeline(frame, s, req, st);
        EXPECT_TRUE(imgtest::MatchesGolden(c.name, frame)) << c.name;
    }
    // Pins the input picture itself. A stage mismatch then cannot come from a change in the test
    // picture generator.
    EXPECT_TRUE(imgtest::MatchesGolden("input", base));
}

// The state and detector persist across every call, so sizes change between frames, including to
// and from zero width or height. The zoom amounts include 0, negative and very large values. The
// only check is that the frame keeps its size.
TEST(Pipeline, TinyAndChangingSizesWithEveryStageOn) {
    TMotionDetect_bmp md;
    PipelineState st;
    st.motiondetector = &md;
    PipelineSettings s = AllOn();
    s.grayscale = true;
    ColourRequests req;
    const int sizes[][2] = {{0, 0}, {1, 1}, {2, 2}, {1, 7},   {7, 1}, {2, 9}, {9, 2},   {3, 3},
                            {0, 5}, {5, 0}, {4, 4}, {64, 48}, {3, 3}, {1, 1}, {17, 13}, {17, 13}};
    for (float zoom : {1.0f, 1.1f, 3.0f, 0.0f, 57.0f, -1.0f}) {
        s.zoomamt = zoom;
        for (const auto& sz : sizes) {
            Bitmap24 frame = imgtest::MakeNoisePicture(sz[0], sz[1], 9);
            RunFramePipeline(frame, s, req, st);
            EXPECT_EQ(frame.width(), sz[0]);
            EXPECT_EQ(frame.height(), sz[1]);
        }
    }
}

// There is no expectation: the test passes if both runs finish, including under sanitizers. The
// values include INT32_MIN and INT32_MAX and numbers far outside each slider's range. The second
// run works on the frame the first one already changed.
TEST(Pipeline, OutOfRangeColourValues) {
    PipelineState st;
    PipelineSettings s;
    s.colour =
        ColourSettings{INT32_MIN, INT32_MAX, -5, 1000, INT32_MIN, INT32_MAX, INT32_MIN, 99999};
    ColourRequests req;
    Bitmap24 frame = imgtest::MakeTestPicture(20, 10, 1);
    RunFramePipeline(frame, s, req, st);
    s.colour = ColourSettings{1000, -1000, INT32_MAX, 0, 256, -129, 129, -129};
    RunFramePipeline(frame, s, req, st);
}

namespace {

// Allocations while frames a and b alternate through the pipeline, after three to warm up (every
// buffer reaches its size).
long AllocationsOverFrames(const Bitmap24& a, const Bitmap24& b, const PipelineSettings& s,
                           PipelineState& st) {
    // The three warm-up frames alternate b, a, b, so both pictures have passed through and every
    // buffer has reached its size before counting starts.
    ColourRequests req;
    Bitmap24 frame;
    for (int i = 0; i < 3; ++i) {
        frame.assign(i % 2 ? a : b);
        RunFramePipeline(frame, s, req, st);
    }
    // Counts every allocation made from here on. After the warm-up, the ten frames must add none.
    const long before = test::AllocationCount();
    for (int i = 0; i < 10; ++i) {
        // On even i this is b and on odd i it is a. Each frame therefore differs from the one
        // before, which keeps the detector comparing and highlighting.
        frame.assign(i % 2 ? a : b);
        RunFramePipeline(frame, s, req, st);
    }
    return test::AllocationCount() - before;
}

} // namespace

TEST(Pipeline, StableSizesAllocateNothing) {
    TMotionDetect_bmp md;
    PipelineState st;
    st.motiondetector = &md;
    PipelineSettings s = AllOn();
    s.grayscale = true;
    const Bitmap24 a = imgtest::MakeTestPicture(64, 48, 1);
    // Moved(a) differs from a, so motion is found on most frames. The allocation check then covers
    // the highlight paths as well.
    EXPECT_EQ(AllocationsOverFrames(a, Moved(a), s, st), 0);
}

TEST(Pipeline, StableSizesAllocateNothingWithThePool) {
    // The motion detector comparing pixels and cells, both in bands on the pool.
    for (bool cells : {false, true}) {
        // Two workers, and 96 rows so each band holds many rows. The loop covers pixel comparison
        // and cell comparison, the two MotionOptions variants.
        BandPool pool(2);
        TMotionDetect_bmp md;
        md.setOptions(MotionOptions{1.0, cells, cells, 1});
        PipelineState st;
        st.motiondetector = &md;
        st.pool = &pool;
        PipelineSettings s = AllOn();
        s.grayscale = true;
        EXPECT_EQ(AllocationsOverFrames(imgtest::MakeTestPicture(64, 96, 1),
                                        imgtest::MakeTestPicture(64, 96, 2), s, st),
                  0)
            << (cells ? "cells" : "pixels");
    }
}

// The picture to show holds exactly the finished frame, mirrored or not, one pixel wide too.
TEST(Pipeline, ThePictureToShowIsTheFinishedFrame) {
    // Width 1 covers mirroring a single column. Width 37 leaves row padding in the 24-bit frame.
    for (const bool mirror : {false, true}) {
        for (const int w : {1, 2, 37}) {
            SCOPED_TRACE(testing::Message() << "mirror " << mirror << ", width " << w);
            Bitmap24 frame;
            frame.assign(imgtest::MakeTestPicture(w, 11, 3));
            PipelineSettings s = AllOn();
            s.mirror = mirror;
            PipelineState st;
            ColourRequests req;
            const ShownPicture shown = RunFramePipeline(frame, s, req, st);
            ASSERT_NE(shown.bits, nullptr);
            ASSERT_EQ(shown.width, frame.width());
            ASSERT_EQ(shown.height, frame.height());
            // The test expects 32-bit BGRX unless the picture is mirrored and wider than one
            // pixel. In that case the shown picture is 24-bit. For example, a mirrored width of 1
            // still expects the 32-bit form.
            EXPECT_EQ(shown.bgrx32, !(mirror && w > 1));
            const int bytes = shown.bgrx32 ? 4 : 3;
            for (int y = 0; y < frame.height(); ++y) {
                for (int x = 0; x < frame.width(); ++x) {
                    // The offset is computed in ptrdiff_t, so y*stride cannot overflow int on
                    // large pictures. Only the first three bytes of each pixel are compared; the
                    // fourth BGRX byte is free.
                    const uint8_t* p = shown.bits + static_cast<ptrdiff_t>(y) * shown.stride +
                                       static_cast<ptrdiff_t>(x) * bytes;
                    ASSERT_EQ(std::memcmp(p, frame.row(y) + 3 * x, 3), 0) << x << "," << y;
                }
            }
        }
    }
    Bitmap24 empty;
    PipelineState st;
    ColourRequests req;
    // An empty frame yields no picture: bits must be null rather than point into a zero-sized
    // buffer.
    EXPECT_EQ(RunFramePipeline(empty, AllOn(), req, st).bits, nullptr);
}
