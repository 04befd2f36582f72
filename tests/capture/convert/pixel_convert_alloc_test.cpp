// Once sizes are stable UnpackFrame allocates nothing per frame: every operator new of this
// program is counted while frames of each code are converted again. (TurboJPEG's own working
// memory inside one decode is libjpeg's, the same as for any caller of tjDecompress2.)
#include "capture/convert/pixel_convert.h"
#include "tests/support/jpeg_encode.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<long> gNewCalls{0};
std::atomic<bool> gFailNew{false}; // simulates running out of memory
} // namespace

void* operator new(std::size_t size) {
    gNewCalls.fetch_add(1, std::memory_order_relaxed);
    if (gFailNew.load(std::memory_order_relaxed)) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace pixmora {
namespace {

std::vector<uint8_t> makeJpeg(int w, int h) {
    const std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3, 90);
    return test_support::EncodeBgrJpeg(bgr, w, h, TJSAMP_422, 80);
}

TEST(UnpackFrameAllocation, NoneOnceSizesAreStable) {
    const int w = 64, h = 48;
    const std::vector<uint8_t> yuy2(w * h * 2, 100);
    const std::vector<uint8_t> i420(w * h * 3 / 2, 100);
    const std::vector<uint8_t> rgb(w * h * 3, 100);
    const std::vector<uint8_t> jpeg = makeJpeg(w, h);
    const std::vector<uint8_t> smallJpeg = makeJpeg(32, 16);
    struct Frame {
        const std::vector<uint8_t>* data;
        uint32_t code;
        UnpackOutcome outcome;
    };
    const Frame frames[] = {
        {&yuy2, kFourCCYUY2, UnpackOutcome::Converted},
        {&i420, kFourCCI420, UnpackOutcome::Converted},
        {&rgb, kFourCCRgb, UnpackOutcome::Converted},
        {&jpeg, kFourCCMJPG, UnpackOutcome::Converted},
        {&smallJpeg, kFourCCMJPG, UnpackOutcome::Converted},
        {&i420, kFourCCYUY2, UnpackOutcome::Notice},
        {&yuy2, makeFourCC('N', 'V', '1', '2'), UnpackOutcome::Notice},
    };
    const long start = gNewCalls.load();
    PixelConverter conv;
    Bitmap24 bmp(w, h);
    for (const Frame& f : frames) { // warm up: the MJPG scratch and spare bitmap
        conv.UnpackFrame(f.data->data(), f.data->size(), w, h, f.code, bmp);
        conv.UnpackFrame(f.data->data(), f.data->size(), w, h, f.code, bmp);
    }
    const long before = gNewCalls.load();
    ASSERT_GT(before, start) << "the counter sees the converter's own allocations";
    for (int round = 0; round < 3; ++round) {
        for (const Frame& f : frames) {
            ASSERT_EQ(conv.UnpackFrame(f.data->data(), f.data->size(), w, h, f.code, bmp),
                      f.outcome);
        }
    }
    EXPECT_EQ(gNewCalls.load() - before, 0);
}

// Out of memory while converting: no exception reaches the caller, the bitmap is untouched, and
// the same frame converts once memory is there again.
TEST(UnpackFrameAllocation, OutOfMemoryReportsNoneAndLeavesTheBitmap) {
    const int w = 64, h = 48;
    const std::vector<uint8_t> smallJpeg = makeJpeg(32, 16); // needs the scratch buffer
    PixelConverter conv;
    Bitmap24 bmp;
    bmp.resizeAndFill(w, h, 0x21);
    gFailNew = true;
    const UnpackOutcome outcome =
        conv.UnpackFrame(smallJpeg.data(), smallJpeg.size(), w, h, kFourCCMJPG, bmp);
    gFailNew = false;
    EXPECT_EQ(outcome, UnpackOutcome::None);
    EXPECT_EQ(conv.lastError().rfind("UnpackFrame(): ", 0), 0u) << conv.lastError();
    EXPECT_EQ(bmp.row(0)[0], 0x21);
    EXPECT_EQ(conv.UnpackFrame(smallJpeg.data(), smallJpeg.size(), w, h, kFourCCMJPG, bmp),
              UnpackOutcome::Converted);
}

} // namespace
} // namespace pixmora
