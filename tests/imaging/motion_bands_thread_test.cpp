// The detector's bands compared and painted on several threads at once, as a pool of workers
// would, give what one thread gives. Runs under ThreadSanitizer.
#include "imaging/motion_detect.h"
#include "test_pictures.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace pixmora;

namespace {

// Runs body(firstRow, endRow) for bands of rows (multiples of align) on one thread each, then
// joins: the join orders every band's writes before what follows.
template<typename Body>
void OnThreads(int height, int align, int threads, Body body) {
    const int rows = (height / threads + align - 1) / align * align;
    std::vector<std::thread> workers;
    for (int y0 = 0; y0 < height; y0 += rows) {
        workers.emplace_back([=] { body(y0, std::min(y0 + rows, height)); });
    }
    for (std::thread& t : workers) {
        t.join();
    }
}

} // namespace

TEST(MotionBands, ThreadsGiveWhatOneThreadGives) {
    for (bool cells : {false, true}) {
        SCOPED_TRACE(cells ? "cells" : "pixels");
        TMotionDetect_bmp one, many;
        MotionMask mask;
        mask.paint(30, 30, 20, 160, 120, true);
        for (TMotionDetect_bmp* md : {&one, &many}) {
            md->setOptions(MotionOptions{0.33, cells, cells, 1});
            md->setMask(mask);
            md->setShowMask(TShowMask::smMotion);
        }
        std::vector<Bitmap24> a, b;
        for (uint32_t seed = 1; seed <= 5; ++seed) {
            a.push_back(imgtest::MakeTestPicture(160, 120, seed));
        }
        b = a;
        one.initialize(a[0]);
        many.initialize(b[0]);
        for (size_t i = 1; i < a.size(); ++i) {
            one.feedFrame(a[i]);
            one.getImage(a[i], false);
            const FrameRef f = MakeFrameRef(b[i]);
            ASSERT_TRUE(many.beginFrame(f));
            OnThreads(120, many.bandAlign(), 3,
                      [&](int y0, int y1) { many.compareBand(f, y0, y1); });
            many.endFrame(f);
            OnThreads(120, 1, 3, [&](int y0, int y1) { many.paintBand(f, y0, y1); });
            EXPECT_EQ(many.value, one.value);
            EXPECT_TRUE(imgtest::SamePixels(a[i], b[i]));
        }
    }
}
