// Frame pixel operations and DrawScaled's arithmetic.
#include "imaging/frame_ops.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

using namespace pixmora;

namespace {
// Writes one 24-bit pixel, whose bytes are stored blue, green, red.
void SetPx(Bitmap24& b, int x, int y, uint8_t bl, uint8_t g, uint8_t r) {
    uint8_t* p = b.row(y) + 3 * x;
    p[0] = bl, p[1] = g, p[2] = r;
}
// Returns the address of a pixel's three bytes for reading.
const uint8_t* Px(const Bitmap24& b, int x, int y) {
    return b.row(y) + 3 * x;
}
} // namespace

// The weights are 16.16 fixed point. Amount 2 gives a centre weight of 2 << 16 and a neighbour
// weight of 13107, where 13107 * 5 = 65535.
TEST(Sharpen, WeightsForTwo) {
    uint32_t wC, wN;
    SharpenWeights(2.0f, wC, wN);
    EXPECT_EQ(wN, 13107u);
    EXPECT_EQ(wC, 131072u);
}

// Only the single interior pixel of a 3x3 picture is sharpened; the eight border pixels are copied
// unchanged.
TEST(Sharpen, ThreeByThreeChangesOnlyTheCentre) {
    Bitmap24 src(3, 3), dst;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            SetPx(src, x, y, static_cast<uint8_t>(10 * x + y), static_cast<uint8_t>(100 + x),
                  static_cast<uint8_t>(200 + y));
        }
    }
    SetPx(src, 1, 1, 50, 60, 70);
    ASSERT_TRUE(SharpenBitmap(src, dst, 2.0f));
    ASSERT_EQ(dst.width(), 3);
    ASSERT_EQ(dst.height(), 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            if (x == 1 && y == 1) {
                continue;
            }
            EXPECT_EQ(0, std::memcmp(Px(src, x, y), Px(dst, x, y), 3)) << x << "," << y;
        }
    }
    // Blue: C = 50, neighbours 0+1 (left, col 0 rows?) computed by the formula:
    auto expect = [&](int c, int sum) {
        // Mirrors the kernel's arithmetic: each term is scaled, rounded by adding 32767 before the
        // 16-bit shift, and subtracted, and the result is clamped to a byte. The sum covers the
        // centre and its four edge neighbours.
        const int v = static_cast<int>((uint32_t(c) * 131072u + 32767u) >> 16) -
                      static_cast<int>((uint32_t(sum) * 13107u + 32767u) >> 16);
        return std::clamp(v, 0, 255);
    };
    for (int ch = 0; ch < 3; ++ch) {
        const int c = Px(src, 1, 1)[ch];
        const int s =
            c + Px(src, 0, 1)[ch] + Px(src, 2, 1)[ch] + Px(src, 1, 0)[ch] + Px(src, 1, 2)[ch];
        EXPECT_EQ(Px(dst, 1, 1)[ch], expect(c, s)) << ch;
    }
    // For 2.0 this is 2 C minus the rounded fifth of S: blue 100 - round((50+1+21+10+12)/5) = 100 -
    // 19
    EXPECT_EQ(Px(dst, 1, 1)[0], 100 - 19);
}

// Pictures narrower or shorter than 3 are refused and leave the destination as it was. Amounts
// must lie strictly between 1 and 6; NaN and infinity are refused, and so is using the source as
// its own destination.
TEST(Sharpen, RefusesSmallPicturesAndBadAmounts) {
    for (auto [w, h] : {std::pair{2, 5}, {5, 2}, {0, 0}, {1, 1}, {2, 2}, {0, 9}}) {
        Bitmap24 src = imgtest::MakeNoisePicture(w, h, 3);
        Bitmap24 dst(4, 4);
        EXPECT_FALSE(SharpenBitmap(src, dst, 2.0f)) << w << "x" << h;
        EXPECT_EQ(dst.width(), 4); // unchanged
    }
    Bitmap24 src = imgtest::MakeNoisePicture(8, 8, 3), dst;
    for (float a : {1.0f, 6.0f, 0.0f, -3.0f, 7.0f, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity()}) {
        EXPECT_FALSE(SharpenBitmap(src, dst, a)) << a;
    }
    EXPECT_TRUE(SharpenBitmap(src, dst, 1.0001f));
    EXPECT_TRUE(SharpenBitmap(src, dst, 5.9999f));
    EXPECT_FALSE(SharpenBitmap(src, src, 2.0f)); // the same bitmap
}

TEST(Sharpen, FlatPictureStaysFlatAndBordersAreCopied) {
    Bitmap24 src(7, 5), dst;
    // The noise picture gives varied borders, and its 5x3 interior is then set flat.
    src = imgtest::MakeNoisePicture(7, 5, 9);
    for (int y = 1; y < 4; ++y) {
        for (int x = 1; x < 6; ++x) {
            SetPx(src, x, y, 80, 80, 80);
        }
    }
    ASSERT_TRUE(SharpenBitmap(src, dst, 2.0f));
    // Columns 0 and 6 and rows 0 and 4 (7 pixels of 3 bytes, 21 bytes) are copied as they are.
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(0, std::memcmp(Px(src, 0, y), Px(dst, 0, y), 3));
        EXPECT_EQ(0, std::memcmp(Px(src, 6, y), Px(dst, 6, y), 3));
    }
    EXPECT_EQ(0, std::memcmp(src.row(0), dst.row(0), 21));
    EXPECT_EQ(0, std::memcmp(src.row(4), dst.row(4), 21));
    EXPECT_EQ(Px(dst, 3, 2)[1], 80); // 160 - 80
}

TEST(Grayscale, TwentyFourBits) {
    Bitmap24 b(4, 1);
    SetPx(b, 0, 0, 0, 0, 255);    // 0.299 * 255 = 76.245 -> 76
    SetPx(b, 1, 0, 0, 255, 0);    // 149.685 -> 150
    SetPx(b, 2, 0, 255, 0, 0);    // 29.07 -> 29
    SetPx(b, 3, 0, 200, 100, 50); // 14.95 + 58.7 + 22.8 = 96.45 -> 96
    // The conversion is in place and writes the same gray into all three channels.
    GrayscaleBitmap(b);
    const uint8_t expect[4] = {76, 150, 29, 96};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(Px(b, x, 0)[0], expect[x]);
        EXPECT_EQ(Px(b, x, 0)[1], expect[x]);
        EXPECT_EQ(Px(b, x, 0)[2], expect[x]);
    }
}

// The 32-bit path uses integer weights 54, 184 and 18, which sum to 256, and shifts right by 8.
// Alpha is left alone, even when it is 0.
TEST(Grayscale, ThirtyTwoBitsKeepsAlpha) {
    Bitmap32 b(2, 1);
    b.setPixel(0, 0, Color32(255, 255, 255, 17)); // (54 + 184 + 18) * 255 >> 8 = 255
    b.setPixel(1, 0, Color32(100, 50, 200, 0));   // (5400 + 9200 + 3600) >> 8 = 71
    GrayscaleBitmap(b);
    EXPECT_EQ(b.pixel(0, 0), Color32(255, 255, 255, 17));
    EXPECT_EQ(b.pixel(1, 0), Color32(71, 71, 71, 0));
}

// The crop is the frame divided by the factor and centred: 640 / 1.1 = 581.8 rounds to 582 and
// gives left (640 - 582) / 2 = 29. Likewise 480 / 1.1 = 436.4 rounds to 436 and gives top 22.
TEST(Zoom, CropOf640x480At1Point1) {
    const IntRect r = ZoomCropRect(640, 480, 1.1f);
    EXPECT_EQ(r.left, 29);
    EXPECT_EQ(r.top, 22);
    EXPECT_EQ(r.width(), 582);
    EXPECT_EQ(r.height(), 436);
}

// Factors below 1 give the whole frame, and factors above 3 act as 3. NaN and an empty frame give
// an empty rectangle. The crop is at least one pixel: on a 2x2 frame, 2 / 3 = 0.67 rounds to 1.
TEST(Zoom, OutOfRangeFactorsAreClampedAndNaNIgnored) {
    EXPECT_EQ(ZoomCropRect(640, 480, 1.0f), (IntRect{0, 0, 640, 480}));
    EXPECT_EQ(ZoomCropRect(640, 480, 0.5f), (IntRect{0, 0, 640, 480}));
    EXPECT_EQ(ZoomCropRect(640, 480, -2.0f), (IntRect{0, 0, 640, 480}));
    EXPECT_EQ(ZoomCropRect(640, 480, 100.0f), ZoomCropRect(640, 480, 3.0f));
    EXPECT_TRUE(ZoomCropRect(640, 480, std::numeric_limits<float>::quiet_NaN()).isEmpty());
    EXPECT_TRUE(ZoomCropRect(0, 480, 2.0f).isEmpty());
    EXPECT_EQ(ZoomCropRect(1, 1, 3.0f), (IntRect{0, 0, 1, 1})); // Round(1/3) = 0 -> at least 1
    EXPECT_EQ(ZoomCropRect(2, 2, 3.0f), (IntRect{0, 0, 1, 1}));
}

TEST(Zoom, StretchesTheCropOverTheFrame) {
    // Every pixel of the zoomed frame comes from the crop, columns and rows in order.
    Bitmap24 frame(640, 480);
    // Each pixel encodes its own coordinates: blue and green hold the low and high bytes of x and
    // red holds the low byte of y, so every output pixel names its source.
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            SetPx(frame, x, y, static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8),
                  static_cast<uint8_t>(y));
        }
    }
    Bitmap24 tmp;
    StretchScratch scratch;
    // ZoomFrame rewrites the frame in place at its own size, and tmp comes back empty.
    ZoomFrame(frame, 1.1f, tmp, scratch);
    EXPECT_EQ(tmp.width(), 0);
    ASSERT_EQ(frame.width(), 640);
    ASSERT_EQ(frame.height(), 480);
    // Corners: first and last crop pixel.
    EXPECT_EQ(Px(frame, 0, 0)[0], 29);
    EXPECT_EQ(Px(frame, 0, 0)[2], 22);
    const uint8_t* last = Px(frame, 639, 479);
    EXPECT_EQ(last[0] | (last[1] << 8), 29 + 581);
    EXPECT_EQ(last[2], static_cast<uint8_t>(22 + 435));
    // Nearest on centres: column x takes 29 + floor((2x + 1) * 582 / 1280).
    for (int x = 0; x < 640; ++x) {
        const uint8_t* p = Px(frame, x, 100);
        // For example, x = 0 gives 582 / 1280 = 0, which is column 29, and x = 639 gives 1279 *
        // 582 / 1280 = 581.
        ASSERT_EQ(p[0] | (p[1] << 8), 29 + (2 * x + 1) * 582 / 1280) << x;
    }
}

// Every combination of small sizes, zero included, must produce a destination of exactly the
// requested size without reading outside the source. A 1x1 source fills the whole destination with
// its one pixel.
TEST(Stretch, AnySizesNoOutOfBounds) {
    StretchScratch scratch;
    for (int sw : {0, 1, 2, 3, 5}) {
        for (int sh : {0, 1, 2, 4}) {
            const Bitmap24 src = imgtest::MakeNoisePicture(sw, sh, 1);
            for (int dw : {0, 1, 2, 7}) {
                for (int dh : {0, 1, 3}) {
                    Bitmap24 dst;
                    StretchBitmap24(src, dst, dw, dh, scratch);
                    EXPECT_EQ(dst.width(), dw);
                    EXPECT_EQ(dst.height(), dh);
                    if (sw == 1 && sh == 1 && dw > 0 && dh > 0) {
                        EXPECT_EQ(0, std::memcmp(Px(dst, dw - 1, dh - 1), Px(src, 0, 0), 3));
                    }
                }
            }
        }
    }
    // A rectangle outside the source is clipped.
    const Bitmap24 src = imgtest::MakeNoisePicture(4, 4, 2);
    Bitmap24 dst;
    // The rectangle is cut to the 4x4 source, and a same-size stretch then reproduces the source
    // exactly.
    StretchBitmap24(src, IntRect{-5, -5, 100, 100}, dst, 4, 4, scratch);
    EXPECT_TRUE(imgtest::SamePixels(src, dst));
    // Half size: every second pixel, centre-sampled.
    const Bitmap24 big = imgtest::MakeNoisePicture(8, 6, 3);
    StretchBitmap24(big, dst, 4, 3, scratch);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(0, std::memcmp(Px(dst, x, y), Px(big, 2 * x + 1, 2 * y + 1), 3));
        }
    }
}

// The mirror stretches a rectangle one column narrower than the source, starting at column 1, over
// the full width, right to left. Red and green hold x and blue holds the row; in the 24-bit
// output, p[2] is red and p[0] is blue. For w = 2, both output columns read column 1.
TEST(Mirror, CopiesWMinus1ColumnsOntoW) {
    for (int w : {2, 3, 4, 5, 10, 640}) {
        Bitmap32 src(w, 2);
        for (int x = 0; x < w; ++x) {
            src.setPixel(x, 0, Color32(x & 255, x >> 8, 1));
            src.setPixel(x, 1, Color32(x & 255, x >> 8, 2));
        }
        Bitmap24 dst;
        StretchScratch scratch;
        MirrorStretch32To24(src, dst, scratch);
        ASSERT_EQ(dst.width(), w);
        ASSERT_EQ(dst.height(), 2);
        std::vector<int> seen;
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = Px(dst, x, 1);
            const int sx = p[2] | (p[1] << 8);
            EXPECT_EQ(p[0], 2);
            EXPECT_EQ(sx, (w - 1) - (2 * x + 1) * (w - 1) / (2 * w)) << "w " << w << " x " << x;
            seen.push_back(sx);
        }
        EXPECT_EQ(seen.front(), w - 1); // the left edge shows the right edge
        EXPECT_EQ(seen.back(), 1);      // column 0 is outside the W-1 wide rectangle
        // Source columns never increase from left to right.
        for (size_t i = 1; i < seen.size(); ++i) {
            EXPECT_LE(seen[i], seen[i - 1]);
        }
    }
}

TEST(Mirror, TinyPictures) {
    StretchScratch scratch;
    Bitmap24 dst(5, 5);
    Bitmap32 empty;
    // An empty source empties the destination. A one-column source is copied as it is, with red 9
    // landing in p[2] and blue 7 in p[0].
    MirrorStretch32To24(empty, dst, scratch);
    EXPECT_EQ(dst.width(), 0);
    Bitmap32 one(1, 3);
    one.resizeAndFill(1, 3, Color32(9, 8, 7));
    MirrorStretch32To24(one, dst, scratch);
    ASSERT_EQ(dst.width(), 1);
    EXPECT_EQ(Px(dst, 0, 2)[0], 7);
    EXPECT_EQ(Px(dst, 0, 2)[2], 9);
}

TEST(DrawScaled, Examples) {
    // The picture is scaled to fit the rectangle with its aspect kept, then centred. 891 / 640 is
    // the smaller ratio, so the height is 480 * 891 / 640 = 668.25, which rounds to 668, and the
    // top is (716 - 668) / 2 = 24.
    EXPECT_EQ(DrawScaledRect({0, 0, 891, 716}, 640, 480), (IntRect{0, 24, 891, 24 + 668}));
    const IntRect r = DrawScaledRect({0, 0, 400, 600}, 1920, 1080);
    EXPECT_EQ(r.width(), 400);
    EXPECT_EQ(r.height(), 225);
    EXPECT_EQ(r.top, (600 - 225) / 2);
    // An 800x400 rectangle takes the 300x300 picture at 400x400, centred horizontally: left = 10 +
    // (800 - 400) / 2 = 210.
    EXPECT_EQ(DrawScaledRect({10, 20, 810, 420}, 300, 300), (IntRect{210, 20, 610, 420}));
    // Round half to even: a = 2.5 on height 1 -> 2.5 -> 2
    EXPECT_EQ(DrawScaledRect({0, 0, 100, 1}, 5, 2).width(), 2);
}

// A zero picture width and a negative picture height each throw std::invalid_argument with these
// messages. A target rectangle with zero width, or with its bottom above its top, gives an empty
// result.
TEST(DrawScaled, Failures) {
    try {
        DrawScaledRect({0, 0, 10, 10}, 0, 5);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "DrawScaled: width cannot be negative");
    }
    try {
        DrawScaledRect({0, 0, 10, 10}, 5, -1);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "DrawScaled: height cannot be negative");
    }
    EXPECT_TRUE(DrawScaledRect({5, 5, 5, 50}, 4, 3).isEmpty());
    EXPECT_TRUE(DrawScaledRect({5, 5, 50, 2}, 4, 3).isEmpty());
}
