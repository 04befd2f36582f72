/*
 * Checks Bitmap24's layout: each row is three bytes a pixel rounded up to a multiple of four, and
 * the size is that stride times the height. Resizing within the held capacity keeps the same
 * buffer, and a negative size leaves the bitmap empty.
 */
#include "mylib/bitmap24.h"

#include <gtest/gtest.h>

using namespace pixmora;

TEST(Bitmap24, RowsArePaddedToFourBytesAndCapacityIsKept) {
    const struct {
        int w, h, stride;
    } cases[] = {{0, 0, 0}, {1, 1, 4}, {2, 3, 8}, {3, 1, 12}, {5, 2, 16}, {640, 480, 1920}};
    for (const auto& c : cases) {
        Bitmap24 b(c.w, c.h);
        EXPECT_EQ(b.stride(), c.stride) << c.w;
        EXPECT_EQ(b.sizeBytes(), static_cast<size_t>(c.stride) * c.h);
    }
    Bitmap24 b(640, 480);
    const uint8_t* data = b.data();
    b.resize(320, 240);
    b.resize(640, 480);
    EXPECT_EQ(b.data(), data) << "shrinking and growing back reallocated";
    b.resize(-3, 5);
    EXPECT_TRUE(b.empty());
}

TEST(Bitmap24, AssignCopiesSizeAndPixels) {
    Bitmap24 a;
    a.resizeAndFill(3, 2, 7);
    a.row(1)[8] = 42;
    Bitmap24 b(100, 100);
    b.assign(a);
    EXPECT_EQ(b.width(), 3);
    EXPECT_EQ(b.height(), 2);
    EXPECT_EQ(b.row(1)[8], 42);
    EXPECT_EQ(b.row(0)[0], 7);
}
