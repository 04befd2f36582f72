// Once sizes are stable UnpackFrame allocates nothing per frame: every operator new of this
// program is counted (tests/support/alloc_counter.h) while frames of each code are converted
// again. (TurboJPEG's own working memory inside one decode is libjpeg's, the same as for any
// caller of tjDecompress2.)
#include "capture/convert/pixel_convert.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/jpeg_encode.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <vector>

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
    const long start = test::AllocationCount();
    PixelConverter conv;
    Bitmap24 bmp(w, h);
    for (const Frame& f : frames) { // warm up: the MJPG scratch and spare bitmap
        conv.UnpackFrame(f.data->data(), f.data->size(), w, h, f.code, bmp);
        conv.UnpackFrame(f.data->data(), f.data->size(), w, h, f.code, bmp);
    }
    const long before = test::AllocationCount();
    ASSERT_GT(before, start) << "the counter sees the converter's own allocations";
    for (int round = 0; round < 3; ++round) {
        for (const Frame& f : frames) {
            ASSERT_EQ(conv.UnpackFrame(f.data->data(), f.data->size(), w, h, f.code, bmp),
                      f.outcome);
        }
    }
    EXPECT_EQ(test::AllocationCount() - before, 0);
}

// Out of memory while converting: no exception reaches the caller, the bitmap is untouched, and
// the same frame converts once memory is there again.
TEST(UnpackFrameAllocation, OutOfMemoryReportsNoneAndLeavesTheBitmap) {
    const int w = 64, h = 48;
    const std::vector<uint8_t> smallJpeg = makeJpeg(32, 16); // needs the scratch buffer
    PixelConverter conv;
    Bitmap24 bmp;
    bmp.resizeAndFill(w, h, 0x21);
    UnpackOutcome outcome = UnpackOutcome::Converted;
    {
        test::AllocationFailure noMemory;
        outcome = conv.UnpackFrame(smallJpeg.data(), smallJpeg.size(), w, h, kFourCCMJPG, bmp);
    }
    EXPECT_EQ(outcome, UnpackOutcome::None);
    EXPECT_EQ(conv.lastError().rfind("UnpackFrame(): ", 0), 0u) << conv.lastError();
    EXPECT_EQ(bmp.row(0)[0], 0x21);
    EXPECT_EQ(conv.UnpackFrame(smallJpeg.data(), smallJpeg.size(), w, h, kFourCCMJPG, bmp),
              UnpackOutcome::Converted);
}

} // namespace
} // namespace pixmora
