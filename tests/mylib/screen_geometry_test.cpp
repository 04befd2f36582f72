#include "mylib/screen_geometry.h"

#include <gtest/gtest.h>

using namespace pixmora;

TEST(ScreenGeometry, DpiScaleFactorBands) {
    const struct {
        int dpi;
        double factor;
    } cases[] = {{96, 1.0},  {110, 1.0}, {111, 1.25}, {120, 1.25}, {134, 1.25},
                 {135, 1.5}, {144, 1.5}, {170, 1.5},  {171, 2.0},  {192, 2.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(DpiScaleFactor(c.dpi), c.factor) << c.dpi;
    }
}

TEST(ScreenGeometry, CentreTruncatesEachHalfTowardZero) {
    EXPECT_EQ(CentreRect({0, 0, 1079, 757}, 1920, 1080),
              (WinRect{960 - 539, 540 - 378, 1079, 757}));
    // A window larger than the screen gets a negative position, each half truncated toward zero.
    EXPECT_EQ(CentreRect({0, 0, 801, 601}, 640, 480), (WinRect{320 - 400, 240 - 300, 801, 601}));
}

TEST(ScreenGeometry, KeepReachableAfterRestore) {
    const struct {
        WinRect in, out;
    } cases[] = {
        {{100, 100, 800, 600}, {100, 100, 800, 600}},     // on screen: unchanged
        {{-750, -550, 800, 600}, {0, 0, 800, 600}},       // 50 px left at the left and top
        {{-740, -540, 800, 600}, {-740, -540, 800, 600}}, // 60 px left: reachable enough
        {{1900, 1050, 800, 600}, {1120, 480, 800, 600}},  // past the right and bottom margins
        {{1860, 1020, 800, 600}, {1860, 1020, 800, 600}}, // exactly at the margins: kept
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeepRectReachable(c.in, 1920, 1080), c.out) << c.in.left << "," << c.in.top;
    }
}

TEST(ScreenGeometry, KeepOnScreenStrictAndLenient) {
    EXPECT_EQ(KeepRectOnScreen({-10, -5, 300, 200}, 1000, 800, false), (WinRect{0, 0, 300, 200}));
    EXPECT_EQ(KeepRectOnScreen({900, 700, 300, 200}, 1000, 800, false),
              (WinRect{700, 600, 300, 200}));
    // Lenient leaves a window that is still mostly reachable where it is.
    EXPECT_EQ(KeepRectOnScreen({-10, -5, 300, 200}, 1000, 800, true), (WinRect{-10, -5, 300, 200}));
    EXPECT_EQ(KeepRectOnScreen({-250, -150, 300, 200}, 1000, 800, true), (WinRect{0, 0, 300, 200}));
    EXPECT_EQ(KeepRectOnScreen({950, 750, 300, 200}, 1000, 800, true),
              (WinRect{700, 500, 300, 200}));
}

TEST(ScreenGeometry, FitInWorkArea) {
    const WinRect area{0, 30, 1920, 1050};
    EXPECT_EQ(FitRectInWorkArea({1800, 900, 400, 300}, area), (WinRect{1520, 780, 400, 300}));
    EXPECT_EQ(FitRectInWorkArea({-50, 0, 400, 300}, area), (WinRect{0, 30, 400, 300}));
    // Larger than the work area: the top left corner stays reachable.
    EXPECT_EQ(FitRectInWorkArea({100, 100, 2500, 1500}, area), (WinRect{0, 30, 2500, 1500}));
}
