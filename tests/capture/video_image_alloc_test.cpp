// Once sizes are stable a frame's way through the frame source allocates nothing: the copy into
// the ring, the conversion ahead on the receiving thread and the picture taken by GetBitmap
// (bitmaps are exchanged, never made anew). Every operator new of this program is counted.
#include "capture/backends/synthetic/synthetic_backend.h"
#include "capture/video_image.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/jpeg_encode.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pixmora {
namespace {

TEST(VideoImageAllocation, NoneOnceSizesAreStable) {
    for (const char* line : {"640*480  (YUY2)", "640*480  (MJPG)", "640*480  (I420)"}) {
        SyntheticConfig config;
        config.devices.push_back(defaultSyntheticDevice());
        config.devices.back().framesPerSecond = 1.0; // the frames come from the test
        int posted = 0;
        FrameSourceHooks hooks;
        hooks.postNewFrame = [&posted] { ++posted; };
        hooks.tickMs = [] { return 5000u; };
        TVideoImage image(createSyntheticBackend(config), std::move(hooks));
        ASSERT_EQ(image.VideoStart(""), 0);
        std::vector<std::string> lines;
        image.GetListOfSupportedVideoSizes(lines);
        const auto it = std::find(lines.begin(), lines.end(), line);
        ASSERT_NE(it, lines.end()) << line;
        ASSERT_EQ(image.SetResolutionByIndex(static_cast<int32_t>(it - lines.begin())), 0);
        image.VideoStop();
        image.AppIdle();
        Bitmap24 bmp;
        image.OnNewVideoFrame = [&bmp](TVideoImage* sender, int32_t, int32_t, const uint8_t*) {
            sender->GetBitmap(bmp);
        };
        const int w = 640, h = 480;
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 0; i < 2; ++i) {
            const auto value = static_cast<uint8_t>(60 + 100 * i);
            if (image.VideoFourCC() == kFourCCMJPG) {
                frames.push_back(test_support::EncodeBgrJpeg(
                    std::vector<uint8_t>(size_t(w) * h * 3, value), w, h, TJSAMP_422, 80));
            } else {
                const size_t n =
                    image.VideoFourCC() == kFourCCYUY2 ? size_t(w) * h * 2 : size_t(w) * h * 3 / 2;
                frames.emplace_back(n, value);
            }
        }
        auto play = [&](int count) {
            for (int i = 0; i < count; ++i) {
                const std::vector<uint8_t>& f = frames[static_cast<size_t>(i % 2)];
                image.ReceiveFrame(f.data(), static_cast<int32_t>(f.size()));
                for (; posted > 0; --posted) {
                    image.FrameMessageProc();
                }
            }
        };
        play(8); // every ring slot and bitmap reaches its size
        const long before = test::AllocationCount();
        play(12);
        EXPECT_EQ(test::AllocationCount() - before, 0) << line;
        EXPECT_EQ(image.FramesConverted(), 20u) << line;
        EXPECT_EQ(image.FramesConvertedAhead(), 20u) << line;
    }
}

} // namespace
} // namespace pixmora
