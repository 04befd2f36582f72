// The levels table, the channel tables, SaturatePixel and AdjustHsl.
#include "imaging/colour_adjust.h"
#include "imaging/kernels.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <climits>

using namespace pixmora;

namespace {

// Builds a levels table with every parameter at its default except brightness and contrast.
TLut8 Levels(int brightness, int contrast) {
    TLevelsParams p;
    p.Brightness = brightness;
    p.Contrast = contrast;
    TLut8 t{};
    BuildLevelsLut(p, t);
    return t;
}

} // namespace

// With neutral settings the table is the identity except that 127 maps to 128; the test pins that
// single entry.
TEST(LevelsLut, NeutralIsIdentityButEntry127) {
    const TLut8 t = Levels(0, 0);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(t[i], i == 127 ? 128 : i) << "entry " << i;
    }
}

TEST(LevelsLut, Brightness10) {
    const TLut8 t = Levels(10, 0);
    // Brightness +10 lifts black to 26 while white stays at 255.
    EXPECT_EQ(t[0], 26);
    EXPECT_EQ(t[255], 255);
}

// Contrast -100 collapses every entry to mid-gray 128. Contrast +100 steepens the curve so far
// that 64 falls to 1 and 192 reaches 255.
TEST(LevelsLut, ContrastExtremes) {
    const TLut8 flat = Levels(0, -100);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(flat[i], 128) << i;
    }
    const TLut8 steep = Levels(0, 100);
    EXPECT_EQ(steep[64], 1);
    EXPECT_EQ(steep[192], 255);
}

// Brightness at either limit forces the whole table to white or to black.
TEST(LevelsLut, BrightnessExtremes) {
    const TLut8 white = Levels(100, 0);
    const TLut8 black = Levels(-100, 0);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(white[i], 255) << i;
        EXPECT_EQ(black[i], 0) << i;
    }
}

// Entries below InBlack go to 0 and entries above InWhite go to 255 regardless of brightness and
// the output limits. An entry inside the range is pushed by brightness up to OutWhite, 150.
TEST(LevelsLut, EarlyCasesIgnoreBrightnessAndOutputLimits) {
    TLevelsParams p;
    p.InBlack = 50;
    p.InWhite = 200;
    p.Brightness = 50;
    p.OutBlack = 100;
    p.OutWhite = 150;
    TLut8 t{};
    BuildLevelsLut(p, t);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[49], 0);
    EXPECT_EQ(t[201], 255);
    EXPECT_EQ(t[100], 150); // inside: brightness pushes it to the output white
}

// Nothing is asserted: the test only runs the builder over every pair of extreme values so that
// sanitizers can catch undefined arithmetic. The second call also makes all three input points
// equal.
TEST(LevelsLut, OutOfRangeParametersAreClampedNeverUndefined) {
    const int values[] = {INT_MIN, -100000, -256, -1, 0, 127, 255, 256, 100000, INT_MAX};
    for (int a : values) {
        for (int b : values) {
            TLevelsParams p;
            p.Brightness = a;
            p.Contrast = b;
            p.Gamma = a;
            p.InMid = b; // InMid may equal InBlack: division by zero in single precision
            p.OutWhite = a;
            TLut8 t{};
            BuildLevelsLut(p, t); // UBSan checks the float-to-integer conversions
            p.InBlack = p.InMid = p.InWhite = b;
            BuildLevelsLut(p, t);
        }
    }
}

// Gamma keeps both ends fixed and bends the middle of the curve, so 64 comes out darker.
TEST(LevelsLut, GammaBendsTheCurve) {
    TLevelsParams p;
    p.Gamma = 100; // exponent 10^0.5
    TLut8 t{};
    BuildLevelsLut(p, t);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[255], 255);
    EXPECT_LT(t[64], 64);
}

// The gain is a fraction of 128: 64 halves each entry, 128 is the identity, 255 saturates 200, and
// 0 clears the table. Halves round to even, so 0.5 gives 0 and 1.5 gives 2.
TEST(ChannelLut, GainTiesGoToEven) {
    const ColourBalance neutral;
    TLut8 t{};
    BuildChannelLut(t, 64, neutral);
    EXPECT_EQ(t[1], 0);
    EXPECT_EQ(t[3], 2);
    EXPECT_EQ(t[128], 64);
    BuildChannelLut(t, 255, neutral);
    EXPECT_EQ(t[200], 255);
    BuildChannelLut(t, 128, neutral);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(t[i], i);
    }
    BuildChannelLut(t, 0, neutral);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(t[i], 0);
    }
}

TEST(ChannelLut, ColourBalanceParametersAreHonoured) {
    TLut8 t{};
    BuildChannelLut(t, 128, ColourBalance{256, 128, 128}); // contrast: k = 2
    EXPECT_EQ(t[128], 128);
    // Contrast doubles the distance from 128: 128 + (100 - 128) * 2 = 72, and 0 would land at
    // -128, so it clamps to 0.
    EXPECT_EQ(t[100], 72);
    EXPECT_EQ(t[0], 0);
    BuildChannelLut(t, 128, ColourBalance{128, 138, 128}); // brightness +10
    // A brightness parameter of 138 adds 10, and 250 + 10 clamps to 255.
    EXPECT_EQ(t[0], 10);
    EXPECT_EQ(t[250], 255);
    BuildChannelLut(t, 128, ColourBalance{0, 0, 0}); // the program-start values: k = 1/2,
    EXPECT_EQ(t[255], 64); // offset -128: (255 - 128) / 2 + 128 - 128 = 63.5, ties to even
    EXPECT_EQ(t[0], 0);
    // Extreme gains and balance values must clamp without integer overflow; the results are not
    // checked.
    BuildChannelLut(t, INT_MAX, ColourBalance{INT_MIN, INT_MAX, 128}); // clamped, no overflow
    BuildChannelLut(t, INT_MIN, ColourBalance{INT_MAX, INT_MIN, 128});
}

TEST(SaturatePixel, Formula) {
    // L = (200 + 100) div 2 = 150; d = 64: X + (X - L) * 64 div 64
    EXPECT_EQ(SaturatePixel(200, 150, 100, 64), Color32(250, 150, 50));
    // d = -128: X + (X - L) * -128 div 128 = L
    EXPECT_EQ(SaturatePixel(200, 150, 100, -128), Color32(150, 150, 150));
    EXPECT_EQ(SaturatePixel(200, 150, 100, 0), Color32(200, 150, 100));
    // truncation toward zero: (101 - 150) * -1 div 128 = 0
    EXPECT_EQ(SaturatePixel(200, 150, 101, -1), Color32(200, 150, 101));
    // With d = INT_MAX, L = 127, so every channel is driven to the limit on its side of L and 128
    // becomes 255. INT_MIN sends each channel to the opposite limit.
    EXPECT_EQ(SaturatePixel(255, 0, 128, INT_MAX), Color32(255, 0, 255));
    EXPECT_EQ(SaturatePixel(255, 0, 128, INT_MIN), Color32(0, 255, 0));
}

TEST(ApplyChannelLuts, SaturationParameter) {
    Bitmap32 bmp(2, 1);
    bmp.setPixel(0, 0, Color32(200, 150, 100, 7));
    bmp.setPixel(1, 0, Color32(10, 20, 30, 0));
    TLut8 id{};
    for (int i = 0; i < 256; ++i) {
        id[i] = static_cast<uint8_t>(i);
    }
    // Identity tables with the default balance leave the colour unchanged but set alpha to 255, as
    // the first pixel, which had alpha 7, shows.
    ApplyChannelLuts(bmp, bmp, id, id, id, ColourBalance{});
    EXPECT_EQ(bmp.pixel(0, 0), Color32(200, 150, 100)); // alpha 255
    // A saturation parameter of 192 is 64 above the neutral 128. It therefore matches
    // SaturatePixel with d = 64: 200, 150, 100 becomes 250, 150, 50.
    ApplyChannelLuts(bmp, bmp, id, id, id, ColourBalance{128, 128, 192});
    EXPECT_EQ(bmp.pixel(0, 0), Color32(250, 150, 50));
    ApplyChannelLuts(bmp, bmp, id, id, id, ColourBalance{128, 128, INT_MIN}); // no overflow
}

// ApplyLut resizes the destination to the source. With the last argument false, alpha becomes 255;
// with true, the source alpha 9 is kept.
TEST(ApplyLut, AlphaAndSize) {
    Bitmap32 src(3, 2), dst;
    src.resizeAndFill(3, 2, Color32(1, 2, 3, 9));
    TLut8 t{};
    for (int i = 0; i < 256; ++i) {
        t[i] = static_cast<uint8_t>(255 - i);
    }
    ApplyLut(dst, src, t, false);
    ASSERT_EQ(dst.width(), 3);
    ASSERT_EQ(dst.height(), 2);
    EXPECT_EQ(dst.pixel(2, 1), Color32(254, 253, 252, 255));
    ApplyLut(dst, src, t, true);
    EXPECT_EQ(dst.pixel(2, 1), Color32(254, 253, 252, 9));
}

TEST(Hsl, Scales) {
    uint8_t h, s, l;
    // Hue, saturation and lightness are bytes, and hue goes once round the circle in 256 steps.
    // Red, green and blue therefore fall at 0, 85 and 170, and pure red has lightness (255 + 0)
    // div 2 = 127.
    RGBtoHSL(Color32(255, 0, 0), h, s, l);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 255);
    EXPECT_EQ(l, 127);
    RGBtoHSL(Color32(0, 255, 0), h, s, l);
    EXPECT_EQ(h, 85);
    RGBtoHSL(Color32(0, 0, 255), h, s, l);
    EXPECT_EQ(h, 170);
    // A gray has hue 0, saturation 0 and its own value as lightness.
    RGBtoHSL(Color32(90, 90, 90), h, s, l);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(l, 90);
    RGBtoHSL(Color32(255, 0, 10), h, s, l);  // red towards magenta wraps below 256
    EXPECT_EQ(h, 254);                       // 256 - 10 * 256 / 1530 = 254.3
    RGBtoHSL(Color32(0, 255, 255), h, s, l); // cyan: half a circle
    EXPECT_EQ(h, 128);
    // Zero saturation returns gray at the given lightness, and lightness 0 is black whatever the
    // hue and saturation.
    EXPECT_EQ(HSLtoRGB(0, 0, 77), Color32(77, 77, 77));
    EXPECT_EQ(HSLtoRGB(123, 255, 0), Color32(0, 0, 0));
}

TEST(Hsl, RoundTripStaysClose) {
    // Every colour: the round trip changes no channel by more than 8 (the byte quantisation of L
    // and S).
    for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g) {
            for (int b = 0; b < 256; ++b) {
                uint8_t h, s, l;
                RGBtoHSL(Color32(r, g, b), h, s, l);
                const uint32_t c = HSLtoRGB(h, s, l);
                ASSERT_LE(std::abs(RedOf(c) - r), 8) << r << "," << g << "," << b;
                ASSERT_LE(std::abs(GreenOf(c) - g), 8) << r << "," << g << "," << b;
                ASSERT_LE(std::abs(BlueOf(c) - b), 8) << r << "," << g << "," << b;
            }
        }
    }
}

TEST(Hsl, SaturationExamples) {
    EXPECT_EQ(AdjustSaturation(200, -128), 100); // 200 + (200 * -128) div 255 = 200 - 100
    // Positive adjustments that overshoot clamp at 255, and the integer extremes clamp without
    // overflow.
    EXPECT_EQ(AdjustSaturation(200, 100), 255);
    EXPECT_EQ(AdjustSaturation(200, 0), 200);
    EXPECT_EQ(AdjustSaturation(0, 50), 50);
    EXPECT_EQ(AdjustSaturation(255, INT_MIN), 0);
    EXPECT_EQ(AdjustSaturation(3, INT_MAX), 255);
    EXPECT_EQ(AdjustLightness(3, INT_MIN), 0);
    EXPECT_EQ(AdjustLightness(3, INT_MAX), 255);
    // The limited per-frame values give the same results as the unlimited ones.
    for (int s = 0; s < 256; ++s) {
        for (int32_t v : {INT_MIN, -100000, -256, -255, 255, 256, 100000, INT_MAX}) {
            // MakeHslAdjust stores the limited saturation and lightness values used per frame; the
            // hue argument plays no part in these checks.
            const HslAdjust a = MakeHslAdjust(0, v, v);
            ASSERT_EQ(AdjustSaturation(static_cast<uint8_t>(s), a.sat),
                      AdjustSaturation(static_cast<uint8_t>(s), v));
            ASSERT_EQ(AdjustLightness(static_cast<uint8_t>(s), a.lum),
                      AdjustLightness(static_cast<uint8_t>(s), v));
        }
    }
}

// Gray pixels have no saturation, so no hue offset changes them, including offsets outside
// -128..255 and INT_MIN. The alpha of 3 still comes out as 255.
TEST(AdjustHsl, GrayKeepsItsGrayUnderAnyHue) {
    Bitmap32 bmp(256, 1);
    for (int i = 0; i < 256; ++i) {
        bmp.setPixel(i, 0, Color32(i, i, i, 3));
    }
    for (int hue : {-128, -1, 1, 37, 128, 255, 1000, INT_MIN}) {
        Bitmap32 out;
        AdjustHsl(out, bmp, hue, 0, 0);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(out.pixel(i, 0), Color32(i, i, i)) << "hue " << hue << " gray " << i;
        }
    }
}

// Hue lies on a 256-step circle, so a shift of +128 and a shift of -128 land on the same hue.
TEST(AdjustHsl, HueOffsets128AndMinus128AreTheSame) {
    const Bitmap32 src = imgtest::MakeNoisePicture32(64, 16, 5);
    Bitmap32 a, b;
    AdjustHsl(a, src, 128, 10, -5);
    AdjustHsl(b, src, -128, 10, -5);
    ASSERT_EQ(a.pixelCount(), b.pixelCount());
    for (size_t i = 0; i < a.pixelCount(); ++i) {
        ASSERT_EQ(a.bits()[i], b.bits()[i]) << i;
    }
}

// Saturation -255 removes all colour and leaves L = (max + min) div 2. Lightness beyond 255 in
// either direction drives the pixel fully to white or to black.
TEST(AdjustHsl, SaturationMinus255GivesGrayAndLuminanceMovesAll) {
    Bitmap32 bmp(1, 1);
    bmp.setPixel(0, 0, Color32(200, 40, 90));
    AdjustHsl(bmp, bmp, 0, -255, 0);
    EXPECT_EQ(bmp.pixel(0, 0), Color32(120, 120, 120)); // L = (200 + 40) div 2
    AdjustHsl(bmp, bmp, 0, 0, 300);
    EXPECT_EQ(bmp.pixel(0, 0), Color32(255, 255, 255));
    AdjustHsl(bmp, bmp, 0, 0, -300);
    EXPECT_EQ(bmp.pixel(0, 0), Color32(0, 0, 0));
}

TEST(AdjustHsl, HslToRgbNeverLeavesTheByteRange) {
    // The clamps in HSLtoRGB are only a guard: over the whole domain the formula stays in range.
    for (int h = 0; h < 256; h += 3) {
        for (int s = 0; s < 256; ++s) {
            for (int l = 0; l < 256; ++l) {
                // Recomputes, outside HSLtoRGB, the upper of the two HSL intermediate values. Up
                // to lightness 127 it scales l by (256 + s) / 256; above that it adds s and
                // subtracts a fixed-point product of l and s. Both v and the lower value, 2 * l -
                // v, must stay within a byte.
                int v =
                    l <= 127
                        ? (l * (256 + s)) >> 8
                        : l + s - static_cast<int>((static_cast<uint32_t>(l * s) * 0x8081u) >> 23);
                ASSERT_GE(v, 0);
                ASSERT_LE(v, 255);
                ASSERT_GE(2 * l - v, 0) << h << " " << s << " " << l;
            }
        }
    }
}
