// Bitmap32 and the exact 24 <-> 32-bit copies; the Bitmap24 additions.
#include "imaging/bitmap32.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

using namespace pixmora;

// Resizing within the existing allocation keeps the pixel pointer, both when shrinking and when
// growing back. Rows are packed, so one row is 100 words and the stride is 400 bytes. A negative
// width yields an empty bitmap with zero pixels.
TEST(Bitmap32, ResizeKeepsCapacityAndRowsHaveNoPadding) {
    Bitmap32 bmp(100, 50);
    const uint32_t* before = bmp.bits();
    bmp.resize(10, 10);
    EXPECT_EQ(bmp.bits(), before);
    bmp.resize(100, 50);
    EXPECT_EQ(bmp.bits(), before);
    EXPECT_EQ(bmp.row(1) - bmp.row(0), 100);
    EXPECT_EQ(bmp.stride(), 400);
    bmp.resize(-3, 7);
    EXPECT_TRUE(bmp.empty());
    EXPECT_EQ(bmp.pixelCount(), 0u);
}

TEST(Bitmap32, ColourWord) {
    // Color32 packs alpha, red, green and blue from the top byte down, and uses alpha 255 when it
    // is omitted.
    EXPECT_EQ(Color32(0x11, 0x22, 0x33), 0xFF112233u);
    EXPECT_EQ(Color32(1, 2, 3, 4), 0x04010203u);
    EXPECT_EQ(RedOf(0x04010203u), 1);
    EXPECT_EQ(GreenOf(0x04010203u), 2);
    EXPECT_EQ(BlueOf(0x04010203u), 3);
    EXPECT_EQ(AlphaOf(0x04010203u), 4);
}

TEST(Bitmap32, ExactCopiesBothWays) {
    for (int w : {0, 1, 2, 3, 5, 8, 9, 10, 11, 17, 33, 64, 101}) {
        for (int h : {0, 1, 2, 3}) {
            // The seed depends on the size, so each size gets different noise.
            const Bitmap24 src = imgtest::MakeNoisePicture(w, h, static_cast<uint32_t>(w * 31 + h));
            Bitmap32 b32;
            CopyBitmap24To32(src, b32);
            ASSERT_EQ(b32.width(), w);
            ASSERT_EQ(b32.height(), h);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const uint8_t* p = src.row(y) + 3 * x;
                    // The 24-bit rows hold blue, green, red, so p[2] is red; the widening copy
                    // sets alpha to 255.
                    ASSERT_EQ(b32.pixel(x, y), Color32(p[2], p[1], p[0], 255));
                }
            }
            // The destination starts at 3x3, so the narrowing copy must resize it to the source
            // size.
            Bitmap24 back(3, 3);
            CopyBitmap32To24(b32, back);
            ASSERT_TRUE(imgtest::SamePixels(src, back)) << w << "x" << h;
        }
    }
}

TEST(Bitmap24, SwapExchangesEverything) {
    Bitmap24 a(3, 2), b(7, 5);
    const uint8_t* pa = a.data();
    const uint8_t* pb = b.data();
    a.swap(b);
    EXPECT_EQ(a.width(), 7);
    EXPECT_EQ(a.height(), 5);
    EXPECT_EQ(a.stride(), Bitmap24::strideFor(7));
    EXPECT_EQ(a.data(), pb);
    EXPECT_EQ(b.width(), 3);
    EXPECT_EQ(b.data(), pa);
}
