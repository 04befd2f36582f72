// The motion detector's options: the share of the picture, the learnt noise floor, light changes,
// masks, frames at the trigger level, the meter and the banded entry; with every option off the
// detector compares exactly as the plain rule below says.
#include "imaging/motion_detect.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace pixmora;

namespace {

// A deterministic generator (a 32-bit LCG) and a roughly normal value from it (sum of 12
// uniforms).
struct Random {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    double normal() {
        double s = 0;
        for (int i = 0; i < 12; ++i) {
            s += (next() & 0xFFFF) / 65536.0;
        }
        return s - 6.0;
    }
};

uint8_t Clamp8(double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// A scene: a horizontal gradient (so light changes have something to scale), a textured box at
// (boxX, boxY) of boxW x boxH when boxW > 0, the light as gain and offset, and noise of sigma
// levels (the same in the three channels, as a camera's brightness noise is).
struct Scene {
    int w = 160;
    int h = 120;
    int boxX = -1, boxY = 0, boxW = 0, boxH = 0;
    double gain = 1.0, offset = 0.0;
    double sigma = 0.0;
    uint32_t seed = 1;

    Bitmap24 frame() const {
        Bitmap24 b(w, h);
        Random r{seed};
        for (int y = 0; y < h; ++y) {
            uint8_t* row = b.row(y);
            for (int x = 0; x < w; ++x) {
                double v = 60 + 120.0 * x / w;
                if (boxW > 0 && x >= boxX && x < boxX + boxW && y >= boxY && y < boxY + boxH) {
                    v = ((x - boxX) / 4 + (y - boxY) / 4) % 2 ? 20 : 230;
                }
                const double n = sigma > 0 ? sigma * r.normal() : 0;
                const uint8_t c = Clamp8(gain * v + offset + n);
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = c;
            }
        }
        return b;
    }
};

struct Events {
    std::vector<std::pair<char, int>> list; // 'B' or 'E' with the frame number
    int frame = 0;
    int count(char c) const {
        return static_cast<int>(
            std::count_if(list.begin(), list.end(), [c](auto& e) { return e.first == c; }));
    }
};

void Wire(TMotionDetect_bmp& md, Events& ev, int64_t& clock) {
    md.onMotionBegin = [&ev](TMotionDetect*) { ev.list.push_back({'B', ev.frame}); };
    md.onMotionEnd = [&ev](TMotionDetect*) { ev.list.push_back({'E', ev.frame}); };
    md.setClock([&clock] { return clock; });
}

// Feeds the frames at 30 a second (after initialize with the first); returns the events.
Events Feed(TMotionDetect_bmp& md, const std::vector<Bitmap24>& frames, bool highlight = false) {
    Events ev;
    int64_t clock = 1000;
    Wire(md, ev, clock);
    md.setShowMask(highlight ? TShowMask::smMotion : TShowMask::smNone);
    std::vector<Bitmap24> copy = frames;
    md.initialize(copy[0]);
    for (size_t i = 1; i < copy.size(); ++i) {
        ev.frame = static_cast<int>(i);
        clock += 33;
        md.feedFrame(copy[i]);
        if (highlight) {
            md.getImage(copy[i], false);
        }
    }
    return ev;
}

// The plain rule without options: a pixel changed when one colour byte differs by the threshold,
// tolerance pixels begin a period of at least three seconds; the highlight raises red by the
// difference where it exceeds the threshold and clears green and blue.
struct PlainRule {
    uint8_t sens = 32;
    uint32_t tolerance = 1000;
    std::vector<uint8_t> prev;
    bool motion = false;
    int64_t endTick = 0;

    // Returns 'B', 'E' or 0; paints the frame when highlight.
    char feed(Bitmap24& f, int64_t now, bool highlight) {
        const int w = f.width(), h = f.height();
        std::vector<uint8_t> cur(static_cast<size_t>(w) * h * 3);
        std::vector<uint8_t> d(static_cast<size_t>(w) * h);
        uint32_t changed = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                uint8_t m = 0;
                for (int c = 0; c < 3; ++c) {
                    const size_t i = (static_cast<size_t>(y) * w + x) * 3 + c;
                    cur[i] = f.row(y)[3 * x + c];
                    m = std::max<uint8_t>(m, static_cast<uint8_t>(std::abs(cur[i] - prev[i])));
                }
                d[static_cast<size_t>(y) * w + x] = m;
                changed += m >= sens;
            }
        }
        prev = cur;
        char event = 0;
        if (!motion && changed >= tolerance) {
            motion = true;
            endTick = now + 3000;
            event = 'B';
        } else if (motion && changed < tolerance && now > endTick) {
            motion = false;
            event = 'E';
        }
        if (highlight) {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const uint8_t m = d[static_cast<size_t>(y) * w + x];
                    if (m > sens) {
                        uint8_t* p = f.row(y) + 3 * x;
                        p[2] = static_cast<uint8_t>(std::min(p[2] + m, 255));
                        p[1] = p[0] = 0;
                    }
                }
            }
        }
        return event;
    }
};

// Quiet frames of noise sigma, then the box entering from the left at 8 pixels a frame.
std::vector<Bitmap24> NoisyEntry(int w, int h, double sigma, int quiet, int moving, int boxSide) {
    std::vector<Bitmap24> frames;
    Scene s;
    s.w = w;
    s.h = h;
    s.sigma = sigma;
    for (int i = 0; i < quiet + moving; ++i) {
        s.seed = 100 + i;
        if (i >= quiet) {
            s.boxW = s.boxH = boxSide;
            s.boxY = h / 3;
            s.boxX = -boxSide + 8 * (i - quiet + 1);
        }
        frames.push_back(s.frame());
    }
    return frames;
}

} // namespace

// Options off (never set, or set back to off after others were on): the events at the same frames
// and the same highlight bytes as the plain rule, over quiet, noisy and moving frames.
TEST(MotionOptions, EveryOptionOffComparesAsThePlainRule) {
    std::vector<Bitmap24> frames = NoisyEntry(64, 48, 9.0, 10, 6, 20);
    const std::vector<Bitmap24> quiet = NoisyEntry(64, 48, 2.0, 150, 0, 0);
    frames.insert(frames.end(), quiet.begin(), quiet.end());
    for (int setBack = 0; setBack < 2; ++setBack) {
        SCOPED_TRACE(setBack ? "options set back to off" : "options never set");
        TMotionDetect_bmp md;
        md.setTolerance(300);
        if (setBack) {
            md.setOptions(MotionOptions{1.0, true, true, 3});
            MotionMask mask;
            mask.set(3, 3, true);
            md.setMask(mask);
            md.setOptions(MotionOptions{});
            md.setMask(MotionMask{});
        }
        Events ev;
        int64_t clock = 1000;
        Wire(md, ev, clock);
        md.setShowMask(TShowMask::smMotion);
        PlainRule rule;
        rule.tolerance = 300;
        std::vector<Bitmap24> a = frames, b = frames;
        md.initialize(a[0]);
        for (int y = 0; y < b[0].height(); ++y) {
            rule.prev.insert(rule.prev.end(), b[0].row(y), b[0].row(y) + 3 * b[0].width());
        }
        std::vector<std::pair<char, int>> expected;
        for (size_t i = 1; i < frames.size(); ++i) {
            ev.frame = static_cast<int>(i);
            clock += 33;
            md.feedFrame(a[i]);
            md.getImage(a[i], false);
            if (const char e = rule.feed(b[i], clock, true)) {
                expected.push_back({e, static_cast<int>(i)});
            }
            ASSERT_TRUE(imgtest::SamePixels(a[i], b[i])) << "highlight of frame " << i;
        }
        EXPECT_EQ(ev.list, expected);
        EXPECT_GE(ev.count('B'), 1);
        EXPECT_GE(ev.count('E'), 1);
    }
}

// The trigger level as a share of the picture: the same share means the same part of every size.
TEST(MotionOptions, ShareOfThePictureSetsTheTriggerPixels) {
    struct Case {
        int w, h;
        double share;
        uint32_t pixels;
    };
    const Case cases[] = {
        {640, 480, 0.0, 1000},     // off: the tolerance
        {640, 480, 0.33, 1014},    // about the old 1000
        {1920, 1080, 0.33, 6843},  // 2073600 * 0.0033, rounded up
        {3840, 2160, 0.33, 27372}, //
        {50, 40, 0.1, 10},         // never below 10
        {100, 100, 100.0, 10000},  // the whole picture
    };
    for (const Case& c : cases) {
        TMotionDetect_bmp md;
        md.setSize(static_cast<uint16_t>(c.w), static_cast<uint16_t>(c.h));
        md.setOptions(MotionOptions{c.share, false, false, 1});
        EXPECT_EQ(md.triggerPixels(), c.pixels) << c.w << "x" << c.h << " " << c.share;
        EXPECT_NEAR(md.triggerPercent(), 100.0 * c.pixels / (double(c.w) * c.h), 1e-9);
    }
    // And the level is where a period begins: 10 % of 50 x 40 is 200 pixels.
    for (int changed : {199, 200}) {
        TMotionDetect_bmp md;
        md.setOptions(MotionOptions{10.0, false, false, 1});
        Bitmap24 a, b;
        a.resizeAndFill(50, 40, 100);
        b.resizeAndFill(50, 40, 100);
        for (int i = 0; i < changed; ++i) {
            b.row(i / 50)[3 * (i % 50)] = 200;
        }
        md.initialize(a);
        md.feedFrame(b);
        EXPECT_EQ(md.hasMotion, changed == 200) << changed;
        EXPECT_NEAR(md.changedPercent(), changed / 20.0, 1e-9);
    }
}

// Camera noise: without options sigma 8 is motion on every frame; cells with the learnt floor keep
// it quiet at every size, and the box entering is still found within two frames.
TEST(MotionOptions, LearntNoiseFloorKeepsNoiseQuietAndFindsTheEntry) {
    struct Case {
        int w, h;
        double sigma;
        int boxSide;
    };
    const Case cases[] = {{160, 120, 8.0, 40}, {320, 180, 8.0, 60}, {160, 120, 4.0, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " sigma " +
                     std::to_string(c.sigma));
        const std::vector<Bitmap24> frames = NoisyEntry(c.w, c.h, c.sigma, 40, 8, c.boxSide);
        if (c.sigma >= 8) {
            TMotionDetect_bmp plain;
            plain.setOptions(MotionOptions{0.33, false, false, 1});
            const Events ev = Feed(plain, frames);
            ASSERT_FALSE(ev.list.empty());
            EXPECT_LT(ev.list.front().second, 40) << "noise alone starts a period without cells";
        }
        TMotionDetect_bmp md;
        md.setOptions(MotionOptions{0.33, true, false, 1});
        const Events ev = Feed(md, frames);
        ASSERT_FALSE(ev.list.empty()) << "the entry was missed";
        EXPECT_EQ(ev.list.front().first, 'B');
        EXPECT_GE(ev.list.front().second, 40) << "a period began on noise";
        EXPECT_LE(ev.list.front().second, 41) << "the entry was found late";
        EXPECT_GT(md.learntNoise(), 0.0);
    }
}

// The floor rises with the noise: with a threshold of 4, sigma 8 in cells of 2 x 2 is learnt and
// lifts the threshold above 4 (without learning it starts a period).
TEST(MotionOptions, NoiseFloorRaisesALowThreshold) {
    const std::vector<Bitmap24> frames = NoisyEntry(160, 120, 8.0, 60, 0, 0);
    for (bool learn : {false, true}) {
        TMotionDetect_bmp md;
        md.setSensivity(4);
        md.setOptions(MotionOptions{0.33, learn, !learn, 1});
        const Events ev = Feed(md, frames);
        if (learn) {
            EXPECT_EQ(ev.count('B'), 0);
            EXPECT_GT(md.cellThreshold(), 4.0);
            EXPECT_NEAR(md.learntNoise(), 8.0 * std::sqrt(2.0) / 2.0, 1.5); // a 2 x 2 cell's mean
        } else {
            EXPECT_GE(ev.count('B'), 1);
        }
    }
}

// Light: a lamp (+40), an exposure step (x1.25) and a colour cast change the whole picture in one
// frame: no motion when light changes are ignored, motion without; a box moving in that same
// frame still starts a period.
TEST(MotionOptions, LightChangesAreNotMotionButObjectsInThemAre) {
    struct Case {
        const char* name;
        double gain, offset;
    };
    const Case cases[] = {
        {"lamp on", 1.0, 40.0}, {"exposure step", 1.25, 0.0}, {"darker", 0.7, -10.0}};
    for (const Case& c : cases) {
        for (bool withBox : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withBox ? " with a box" : ""));
            Scene s;
            std::vector<Bitmap24> frames{s.frame(), s.frame()};
            s.gain = c.gain;
            s.offset = c.offset;
            if (withBox) {
                s.boxX = 40;
                s.boxY = 30;
                s.boxW = s.boxH = 30; // 4.7 % of the picture
            }
            frames.push_back(s.frame());
            frames.push_back(s.frame());
            for (bool ignore : {false, true}) {
                TMotionDetect_bmp md;
                md.setOptions(MotionOptions{0.33, false, ignore, 1});
                const Events ev = Feed(md, frames);
                const bool expected = withBox || !ignore;
                EXPECT_EQ(ev.count('B'), expected ? 1 : 0) << (ignore ? "ignored" : "counted");
            }
        }
    }
    // A flat picture tells no gain, and a third of it turning bright is an object, not the light.
    {
        Bitmap24 flat, third;
        flat.resizeAndFill(60, 60, 0);
        third.resizeAndFill(60, 60, 0);
        for (int y = 0; y < 20; ++y) {
            std::fill_n(third.row(y), 3 * 60, uint8_t{255});
        }
        TMotionDetect_bmp md;
        md.setOptions(MotionOptions{0.33, true, true, 1});
        const Events ev = Feed(md, {flat, flat, third});
        EXPECT_EQ(ev.count('B'), 1);
        EXPECT_EQ(md.value, 60u * 20u);
    }
    // The colours too: a warmer light (red up, blue down) on a coloured picture.
    Bitmap24 a = Scene{}.frame();
    Bitmap24 b = a;
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            uint8_t* p = b.row(y) + 3 * x;
            p[2] = Clamp8(p[2] * 1.2);
            p[0] = Clamp8(p[0] * 0.85);
        }
    }
    TMotionDetect_bmp md;
    md.setOptions(MotionOptions{0.33, true, true, 1});
    const Events ev = Feed(md, {a, a, b, b});
    EXPECT_EQ(ev.count('B'), 0);
}

// Masks: a change inside the masked region counts nothing and is not painted, in both ways of
// comparing; the same change outside it is counted and painted.
TEST(MotionOptions, MaskedRegionsNeitherCountNorHighlight) {
    // The box covers cells 16..31 x 12..23 of the 64 x 48 grid on a 160 x 120 picture: pixels
    // 40..79 x 30..59.
    MotionMask mask;
    for (int row = 12; row < 24; ++row) {
        for (int column = 16; column < 32; ++column) {
            mask.set(column, row, true);
        }
    }
    for (bool cells : {false, true}) {
        for (bool inside : {true, false}) {
            SCOPED_TRACE(std::string(cells ? "cells" : "pixels") +
                         (inside ? " inside" : " outside"));
            Scene s;
            Bitmap24 a = s.frame();
            s.boxX = inside ? 40 : 100;
            s.boxY = 30;
            s.boxW = 40;
            s.boxH = 30;
            Bitmap24 b = s.frame();
            const Bitmap24 unpainted = b;
            TMotionDetect_bmp md;
            md.setOptions(MotionOptions{0.33, cells, false, 1});
            md.setMask(mask);
            md.setShowMask(TShowMask::smMotion);
            md.initialize(a);
            md.feedFrame(b);
            md.getImage(b, false);
            if (inside) {
                EXPECT_EQ(md.value, 0u);
                EXPECT_FALSE(md.hasMotion);
                EXPECT_TRUE(imgtest::SamePixels(b, unpainted)) << "a masked pixel was painted";
            } else {
                EXPECT_GT(md.value, 600u);
                EXPECT_TRUE(md.hasMotion);
                EXPECT_FALSE(imgtest::SamePixels(b, unpainted));
            }
        }
    }
}

// Frames at the trigger level before a period begins: single-frame glitches start nothing.
TEST(MotionOptions, MinimumFramesAtTheLevel) {
    struct Case {
        int minFrames;
        std::string levels; // per frame after the reference: 'x' at the level, '.' below
        int beginFrame;     // 0: none
    };
    const Case cases[] = {
        {1, "..x...", 3},
        {2, "..x.x.", 0},
        {2, "..xx..", 4},
        {3, ".xx.xxx", 7},
        {0, ".x", 2},                   // 0 counts as 1
        {99, std::string(40, 'x'), 30}, // clamped to 30
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minFrames) + " " + c.levels);
        Bitmap24 dark, light;
        dark.resizeAndFill(40, 30, 50);
        light.resizeAndFill(40, 30, 200);
        // Alternating pictures change every pixel; repeating one changes none.
        std::vector<Bitmap24> frames{dark};
        bool isLight = false;
        for (char l : c.levels) {
            if (l == 'x') {
                isLight = !isLight;
            }
            frames.push_back(isLight ? light : dark);
        }
        TMotionDetect_bmp md;
        md.setOptions(MotionOptions{0, false, false, c.minFrames});
        const Events ev = Feed(md, frames);
        if (c.beginFrame == 0) {
            EXPECT_EQ(ev.count('B'), 0);
        } else {
            ASSERT_GE(ev.count('B'), 1);
            EXPECT_EQ(ev.list.front(), std::make_pair('B', c.beginFrame));
        }
    }
}

// The banded entry gives what feedFrame gives, however the rows are split.
TEST(MotionOptions, BandsGiveTheSameResultAsOneFrame) {
    const std::vector<Bitmap24> frames = NoisyEntry(160, 120, 6.0, 4, 6, 40);
    for (bool cells : {false, true}) {
        SCOPED_TRACE(cells ? "cells" : "pixels");
        MotionMask mask;
        mask.paint(20, 20, 15, 160, 120, true);
        TMotionDetect_bmp whole, banded;
        for (TMotionDetect_bmp* md : {&whole, &banded}) {
            md->setOptions(MotionOptions{0.33, cells, cells, 1});
            md->setMask(mask);
            md->setShowMask(TShowMask::smMotion);
        }
        std::vector<Bitmap24> a = frames, b = frames;
        whole.initialize(a[0]);
        banded.initialize(b[0]);
        for (size_t i = 1; i < frames.size(); ++i) {
            whole.feedFrame(a[i]);
            whole.getImage(a[i], false);
            const FrameRef f = MakeFrameRef(b[i]);
            ASSERT_TRUE(banded.beginFrame(f));
            const int step = banded.bandAlign() * 7;
            // Bands in reverse order, as threads may finish them.
            for (int y0 = (119 / step) * step; y0 >= 0; y0 -= step) {
                banded.compareBand(f, y0, y0 + step);
            }
            banded.endFrame(f);
            for (int y0 = 0; y0 < 120; y0 += 13) {
                banded.paintBand(f, y0, y0 + 13);
            }
            EXPECT_EQ(banded.value, whole.value) << "frame " << i;
            EXPECT_EQ(banded.hasMotion, whole.hasMotion);
            EXPECT_TRUE(imgtest::SamePixels(a[i], b[i])) << "frame " << i;
        }
    }
}

// The mask's text form: a round trip, and a table of texts that are not masks.
TEST(MotionMaskText, RoundTripAndBadTexts) {
    MotionMask mask;
    EXPECT_EQ(mask.encode(), "");
    mask.set(2, 0, true);
    mask.set(3, 0, true);
    mask.set(63, 47, true);
    EXPECT_EQ(mask.encode(), "64x48:2,2,3067,1");
    EXPECT_EQ(MotionMask::decode(mask.encode()), mask);
    MotionMask painted;
    painted.paint(300, 200, 80, 640, 480, true);
    painted.invert();
    EXPECT_EQ(MotionMask::decode(painted.encode()), painted);
    EXPECT_EQ(MotionMask::decode(""), MotionMask{});
    const char* bad[] = {
        "64x48",          "64x48:",      "32x24:768",     "64x48:3072,",
        "64x48:3071",     "64x48:3073",  "64x48:-1,3073", "64x48:1,,3071",
        "64x48:1 ,3071",  "64x48:+3072", "64x48:x",       "64x48:99999999999999999999",
        "64x48:3072,0,1", " 64x48:3072", "64x48:3072\n",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(MotionMask::decode(text).has_value()) << text;
    }
    EXPECT_TRUE(MotionMask::decode("64x48:3072").has_value()) << "all unmasked, written out";
    EXPECT_TRUE(MotionMask::decode("64x48:0,3072").has_value()) << "all masked";
}
