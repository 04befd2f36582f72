// The motion detector.
#include "imaging/motion_detect.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace pixmora;

namespace {

struct Recorder {
    int64_t clock = 1000;
    std::vector<std::pair<char, int64_t>> events; // 'B' begin, 'E' end, with the time
    int feeds = 0;
    int images = 0;
    int64_t now() { return clock; }
    void begin(TMotionDetect*) { events.push_back({'B', clock}); }
    void end(TMotionDetect*) { events.push_back({'E', clock}); }
    void fed(TMotionDetect_bmp*, const FrameRef&) { ++feeds; }
    void imaged(TMotionDetect_bmp*, const FrameRef&) { ++images; }
    int count(char c) const {
        int n = 0;
        for (auto& e : events) {
            n += e.first == c;
        }
        return n;
    }
};

class Motion : public ::testing::Test {
protected:
    void SetUp() override {
        md.onMotionBegin = [this](TMotionDetect* s) { rec.begin(s); };
        md.onMotionEnd = [this](TMotionDetect* s) { rec.end(s); };
        md.onFeedFrame = [this](TMotionDetect_bmp* s, const FrameRef& f) { rec.fed(s, f); };
        md.onGetImage = [this](TMotionDetect_bmp* s, const FrameRef& f) { rec.imaged(s, f); };
        md.setClock([this] { return rec.now(); });
    }
    // A 50 x 40 frame (2000 pixels) of gray g, whose first `changed` pixels get gray g + delta.
    static Bitmap24 Frame(uint8_t g, int changed = 0, int delta = 0, int w = 50, int h = 40) {
        Bitmap24 b;
        b.resizeAndFill(w, h, g);
        for (int i = 0; i < changed; ++i) {
            uint8_t* p = b.row(i / w) + 3 * (i % w);
            p[1] = static_cast<uint8_t>(g + delta); // one channel is enough
        }
        return b;
    }
    Recorder rec;
    TMotionDetect_bmp md;
};

} // namespace

TEST_F(Motion, Defaults) {
    TMotionDetect_bmp d;
    EXPECT_EQ(d.detectionSecs(), 3);
    EXPECT_EQ(d.tolerance(), 1000u);
    EXPECT_EQ(d.sensivity(), 32);
    EXPECT_EQ(d.showMask(), TShowMask::smMotion);
    EXPECT_EQ(d.pixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(d.width(), 0);
    EXPECT_EQ(d.height(), 0);
    EXPECT_FALSE(d.hasMotion);
    EXPECT_EQ(d.value, 0u);
    EXPECT_TRUE(d.lastFrame().empty());
    Bitmap24 b(4, 4);
    EXPECT_FALSE(d.getImage(b, false)); // empty buffer: never painted
}

TEST_F(Motion, Clamps) {
    md.setSensivity(0);
    EXPECT_EQ(md.sensivity(), 1);
    md.setSensivity(static_cast<uint8_t>(256 & 255)); // motionsensitivity 256 arrives as byte 0
    EXPECT_EQ(md.sensivity(), 1);
    md.setSensivity(255);
    EXPECT_EQ(md.sensivity(), 255);
    md.setDetectionSecs(0);
    EXPECT_EQ(md.detectionSecs(), 1);
    md.setDetectionSecs(9);
    EXPECT_EQ(md.detectionSecs(), 5);
    md.setTolerance(5);
    EXPECT_EQ(md.tolerance(), 10u);
    md.setTolerance(0xFFFFFFFFu);
    EXPECT_EQ(md.tolerance(), 2147483647u);
    md.setPixelFormat(TPixelFormat::pf1bit);
    EXPECT_EQ(md.pixelFormat(), TPixelFormat::pf24bit);
    md.setPixelFormat(TPixelFormat::pf15bit);
    EXPECT_EQ(md.pixelFormat(), TPixelFormat::pf24bit);
}

TEST_F(Motion, OnePixelWideFramesAreNotCompared) {
    Bitmap24 b = Frame(200, 0, 0, 1, 30);
    EXPECT_FALSE(md.feedFrame(b));
    EXPECT_FALSE(md.getImage(b, false));
    Bitmap24 c = Frame(200, 0, 0, 30, 1);
    EXPECT_FALSE(md.feedFrame(c));
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(rec.feeds, 0);
    Bitmap24 empty;
    EXPECT_FALSE(md.feedFrame(empty));
    Bitmap24 two = Frame(200, 0, 0, 2, 2); // 2 x 2 is the smallest compared frame
    EXPECT_TRUE(md.feedFrame(two));
    EXPECT_EQ(md.value, 4u);
}

TEST_F(Motion, FirstFrameAfterSizeChangeIsComparedWithBlack) {
    Bitmap24 b = Frame(200);
    EXPECT_TRUE(md.feedFrame(b));
    EXPECT_EQ(md.value, 2000u);
    EXPECT_TRUE(md.hasMotion);
    ASSERT_EQ(rec.count('B'), 1);
    EXPECT_EQ(md.endTickValue(), 1000 + 3000);
    EXPECT_EQ(rec.feeds, 1);
}

TEST_F(Motion, InitializeTakesTheReferenceWithoutMotion) {
    Bitmap24 b = Frame(200);
    md.initialize(b);
    EXPECT_FALSE(md.hasMotion);
    EXPECT_EQ(md.value, 0u);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_TRUE(md.feedFrame(b));
    EXPECT_EQ(md.value, 0u);
}

TEST_F(Motion, ThresholdCountsAt32PaintsAt33) {
    Bitmap24 base = Frame(100);
    md.initialize(base);
    Bitmap24 f32 = Frame(100, 2000, 32);
    EXPECT_TRUE(md.feedFrame(f32));
    EXPECT_EQ(md.value, 2000u); // counted
    Bitmap24 painted = f32;
    EXPECT_TRUE(md.getImage(painted, false));
    EXPECT_TRUE(imgtest::SamePixels(painted, f32)); // but not painted
    EXPECT_EQ(rec.images, 1);

    md.initialize(base);
    Bitmap24 f31 = Frame(100, 2000, 31);
    md.feedFrame(f31);
    EXPECT_EQ(md.value, 0u);

    md.initialize(base);
    Bitmap24 f33 = Frame(100, 10, 33);
    md.feedFrame(f33);
    EXPECT_EQ(md.value, 10u);
    Bitmap24 p = f33;
    md.getImage(p, false);
    const uint8_t* px = p.row(0);
    EXPECT_EQ(px[2], 100 + 33); // red + m
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[0], 0);
    const uint8_t* quiet = p.row(1);
    EXPECT_EQ(quiet[0], 100);
    EXPECT_EQ(quiet[1], 100);
    EXPECT_EQ(quiet[2], 100);
    // The largest difference counts: a darker channel too.
    md.initialize(base);
    Bitmap24 dark = Frame(100, 5, -40);
    md.feedFrame(dark);
    EXPECT_EQ(md.value, 5u);
}

TEST_F(Motion, ToleranceBoundary) {
    Bitmap24 base = Frame(100);
    md.initialize(base);
    Bitmap24 f999 = Frame(100, 999, 50);
    md.feedFrame(f999);
    EXPECT_EQ(md.value, 999u);
    EXPECT_FALSE(md.hasMotion);
    EXPECT_TRUE(rec.events.empty());
    md.initialize(base);
    Bitmap24 f1000 = Frame(100, 1000, 50);
    md.feedFrame(f1000);
    EXPECT_EQ(md.value, 1000u);
    EXPECT_TRUE(md.hasMotion);
    EXPECT_EQ(rec.count('B'), 1);
}

TEST_F(Motion, LongMotionGivesOneBeginAndOneEnd) {
    Bitmap24 a = Frame(100), b = Frame(100, 1500, 80);
    md.initialize(a);
    // 10 s of alternating frames at 100 ms, then quiet frames.
    for (int i = 0; i < 100; ++i) {
        rec.clock += 100;
        md.feedFrame(i % 2 ? a : b);
    }
    EXPECT_EQ(rec.count('B'), 1);
    EXPECT_EQ(rec.count('E'), 0); // motion continued past 3 s: no end while it lasts
    rec.clock += 100;
    md.feedFrame(a); // same as the last frame: quiet
    EXPECT_EQ(rec.count('E'), 1);
    EXPECT_EQ(rec.events.back().second, rec.clock);
    EXPECT_FALSE(md.hasMotion);
}

TEST_F(Motion, ShortMovementEndsAtFirstQuietFrameAfterThreeSeconds) {
    Bitmap24 a = Frame(100), b = Frame(100, 1500, 80);
    md.initialize(a);
    rec.clock = 10000;
    md.feedFrame(b);
    ASSERT_EQ(rec.count('B'), 1);
    EXPECT_EQ(rec.events[0].second, 10000);
    for (int64_t t = 10100; t <= 13000; t += 100) {
        rec.clock = t;
        md.feedFrame(b); // quiet, but within 3 s (now > endTick is needed)
    }
    EXPECT_EQ(rec.count('E'), 0);
    rec.clock = 13001;
    md.feedFrame(b);
    ASSERT_EQ(rec.count('E'), 1);
    EXPECT_EQ(rec.events[1].second, 13001);
}

TEST_F(Motion, ForceDetectRestartsThePeriod) {
    Bitmap24 a = Frame(100), b = Frame(100, 1500, 80);
    md.initialize(a);
    md.feedFrame(b);
    EXPECT_EQ(md.endTickValue(), 4000);
    rec.clock = 3000;
    md.ForceDetect();
    EXPECT_EQ(rec.count('B'), 2);
    EXPECT_EQ(md.endTickValue(), 6000);
    rec.clock = 4500;
    md.feedFrame(b); // quiet but the new period runs until 6000
    EXPECT_EQ(rec.count('E'), 0);
    rec.clock = 6001;
    md.feedFrame(b);
    EXPECT_EQ(rec.count('E'), 1);
    // Without any frame: ForceDetect on a fresh detector starts a period too.
    TMotionDetect_bmp fresh;
    fresh.ForceDetect();
    EXPECT_TRUE(fresh.hasMotion);
}

TEST_F(Motion, InitializeDuringPeriodEndsItWithoutEvent) {
    Bitmap24 a = Frame(100), b = Frame(100, 1500, 80);
    md.initialize(a);
    md.feedFrame(b);
    ASSERT_TRUE(md.hasMotion);
    rec.clock += 500;
    md.initialize(a); // differs from b in 1500 pixels
    EXPECT_FALSE(md.hasMotion);
    EXPECT_EQ(rec.count('E'), 0);
    EXPECT_EQ(rec.count('B'), 1);
    // After the period: initialize with a quiet frame ends it through feedFrame's comparison.
    md.feedFrame(b);
    rec.clock += 5000;
    md.initialize(b);
    EXPECT_EQ(rec.count('E'), 1);
}

TEST_F(Motion, SizeChangesBetweenFrames) {
    for (int i = 0; i < 20; ++i) {
        const int w = 1 + (i * 7) % 13, h = 1 + (i * 5) % 11;
        Bitmap24 f = imgtest::MakeNoisePicture(w, h, static_cast<uint32_t>(i + 1));
        const bool fed = md.feedFrame(f);
        EXPECT_EQ(fed, w >= 2 && h >= 2);
        EXPECT_EQ(md.width(), w);
        EXPECT_EQ(md.height(), h);
        Bitmap24 other(3, 3);
        EXPECT_EQ(md.getImage(other, false), w >= 2 && h >= 2);
        if (w >= 2 && h >= 2) {
            EXPECT_EQ(other.width(), w); // getImage sets the bitmap to the detector's size
        }
    }
}

TEST_F(Motion, OtherPixelFormatsAreIgnored) {
    Bitmap32 b32;
    b32.resizeAndFill(10, 10, 0x40404040u);
    EXPECT_FALSE(md.feedFrame(b32));
    EXPECT_FALSE(md.getImage(b32, false));
    md.setPixelFormat(TPixelFormat::pf32bit);
    EXPECT_TRUE(md.feedFrame(b32));
    EXPECT_EQ(md.value, 100u); // against black; the alpha byte counts too
    Bitmap24 b24 = Frame(100, 0, 0, 10, 10);
    EXPECT_FALSE(md.feedFrame(b24));
    EXPECT_FALSE(md.getImage(b24, false));
    // 8- and 16-bit frames through a FrameRef: compared, never painted.
    std::vector<uint8_t> bytes(16 * 4, 77);
    md.setPixelFormat(TPixelFormat::pf8bit);
    FrameRef f8{bytes.data(), 16, 4, 16, TPixelFormat::pf8bit};
    EXPECT_TRUE(md.feedFrame(f8));
    EXPECT_EQ(md.value, 64u);
    EXPECT_TRUE(md.getImage(f8, false));
    EXPECT_EQ(bytes[0], 77);
    md.setPixelFormat(TPixelFormat::pf16bit);
    FrameRef f16{bytes.data(), 8, 4, 16, TPixelFormat::pf16bit};
    EXPECT_TRUE(md.feedFrame(f16));
    EXPECT_EQ(md.value, 32u);
}

TEST_F(Motion, BottomUpFrameRef) {
    Bitmap24 b = Frame(100, 50, 60);
    // The same picture addressed bottom-up: row 0 is the last row in memory.
    FrameRef up{b.row(b.height() - 1), b.width(), b.height(), -static_cast<ptrdiff_t>(b.stride()),
                TPixelFormat::pf24bit};
    EXPECT_TRUE(md.feedFrame(up));
    EXPECT_EQ(md.value, 2000u);
    EXPECT_EQ(md.lastFrame()[0], 100); // row 0 of the ref is the picture's last row (unchanged)
}

TEST_F(Motion, ShowMaskModes) {
    Bitmap24 base = Frame(100), moved = Frame(100, 10, 50);
    // smNone: the mask is not used and nothing is painted.
    md.setShowMask(TShowMask::smNone);
    md.initialize(base);
    md.feedFrame(moved);
    Bitmap24 p = moved;
    EXPECT_TRUE(md.getImage(p, false));
    EXPECT_TRUE(imgtest::SamePixels(p, moved));
    // smFullMask: changed red, others green by their difference (0 here).
    md.setShowMask(TShowMask::smFullMask);
    md.initialize(base);
    md.feedFrame(moved);
    p = moved;
    md.getImage(p, false);
    EXPECT_EQ(p.row(0)[2], 150);
    EXPECT_EQ(p.row(0)[1], 0);
    EXPECT_EQ(p.row(1)[0], 0);
    EXPECT_EQ(p.row(1)[1], 100);
    EXPECT_EQ(p.row(1)[2], 0);
    // smMotionNew: a pixel changed in two frames running is not painted the second time.
    md.setShowMask(TShowMask::smMotionNew);
    md.initialize(base);
    md.feedFrame(moved);
    Bitmap24 moved2 = Frame(100, 10, -50);
    md.feedFrame(moved2);
    EXPECT_EQ(md.value, 10u);
    p = moved2;
    md.getImage(p, false);
    EXPECT_TRUE(imgtest::SamePixels(p, moved2));
    EXPECT_EQ(md.motionMask()[0], 0);
}

TEST_F(Motion, PaddingIsNotCompared) {
    // Width 5: 15 bytes per row, stride 16; the padding byte differs between frames.
    Bitmap24 a = Frame(10, 0, 0, 5, 3), b = Frame(10, 0, 0, 5, 3);
    a.row(0)[15] = 0;
    b.row(0)[15] = 255;
    md.initialize(a);
    md.feedFrame(b);
    EXPECT_EQ(md.value, 0u);
    EXPECT_EQ(md.lastFrame().size(), 5u * 3 * 3);
}

TEST_F(Motion, UnboundEventsAreNotCalled) {
    TMotionDetect_bmp d;
    Bitmap24 b = Frame(200);
    EXPECT_TRUE(d.feedFrame(b)); // begins motion with no handler bound
    EXPECT_TRUE(d.hasMotion);
    EXPECT_TRUE(d.getImage(b, false));
}
