// The frame source (TVideoImage) on the simulated V4L2 driver with a clock the test moves: a size
// that cannot stream is undone, a sample of an earlier format is never converted under a new one,
// and the stream watch reports a stalled, slow or unplugged camera once and restarts a stall once.
#include "capture/backends/v4l2/v4l2_backend.h"
#include "capture/convert/pixel_convert.h"
#include "capture/video_image.h"
#include "support/log_capture.h"
#include "tests/support/sim_v4l2.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace pixmora {
namespace {

using namespace pixmora::test;

// The frame source on the simulated device with a clock the test moves.
struct WatchedSource {
    explicit WatchedSource(std::shared_ptr<CaptureBackend> backend) {
        FrameSourceHooks hooks;
        hooks.tickMs = [this] { return tick.load(); };
        hooks.postNewFrame = [this] { ++posted; };
        image = std::make_unique<TVideoImage>(std::move(backend), hooks);
        image->OnStreamStatus = [this](TVideoImage*, const std::string& text) {
            reports.push_back(text);
        };
        image->AppIdle();
    }
    // Time passes with the UI thread idle, then the watch looks.
    void advance(uint32_t ms) {
        tick += ms;
        image->AppIdle();
        image->WatchStream();
    }
    bool waitPosted(int count) {
        return test::PollUntil([&] { return posted >= count; });
    }

    std::atomic<uint32_t> tick{100000};
    std::atomic<int> posted{0};
    std::vector<std::string> reports;
    std::unique_ptr<TVideoImage> image;
};

// ---- a size that cannot stream --------------------------------------------------------------

int IndexOfSize(TVideoImage& image, const std::string& line) {
    std::vector<std::string> sizes;
    image.GetListOfSupportedVideoSizes(sizes);
    const auto it = std::find(sizes.begin(), sizes.end(), line);
    return it == sizes.end() ? -1 : static_cast<int>(it - sizes.begin());
}

TEST_F(V4l2BackendTest, ASizeThatCannotStreamGoesBackAndKeepsThePictureRunning) {
    struct Case {
        const char* what;
        std::function<void(SimNode&)> setup;
        const char* line;
        int32_t result;
        int32_t width; // after the change
        const char* says;
    } cases[] = {
        {"too little bandwidth for 1280x720 YUY2",
         [](SimNode& n) {
             n.streamonError = [](const SimNode& m) { return m.width == 1280 ? ENOSPC : 0; };
         },
         "1280*720  (YUY2)", 1, 640,
         "too little bandwidth for the camera \"Cam\" (/dev/video0) at 1280*720 (YUY2). Choose "
         "an MJPG format or a smaller size, or plug the camera into another USB port. The "
         "picture stays at 640*480 (YUY2)."},
        {"the driver adjusts the size instead", [](SimNode& n) { n.refuse = -1; },
         "1280*720  (YUY2)", 1, 640,
         "cannot deliver 1280*720 (YUY2). The picture stays at 640*480 (YUY2)."},
        {"the driver refuses", [](SimNode& n) { n.refuse = EINVAL; }, "1920*1080  (MJPG)", 1, 640,
         "The picture stays at 640*480 (YUY2)."},
        {"a size that works", [](SimNode&) {}, "1920*1080  (MJPG)", 0, 1920, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim = std::make_shared<SimV4l2>();
        backend = createV4l2Backend(sim);
        sim->nodes = {webcam("/dev/video0", "Cam")};
        WatchedSource source(backend);
        TVideoImage& image = *source.image;
        ASSERT_EQ(image.VideoStart("Cam"), 0);
        c.setup(sim->nodes[0]);
        const int index = IndexOfSize(image, c.line);
        ASSERT_GE(index, 0);
        EXPECT_EQ(image.SetResolutionByIndex(index), c.result);
        EXPECT_EQ(image.VideoWidth(), c.width);
        EXPECT_TRUE(image.VideoRunning());
        if (*c.says) {
            EXPECT_NE(image.LastFailureText().find(c.says), std::string::npos)
                << image.LastFailureText();
        } else {
            EXPECT_EQ(image.LastFailureText(), "");
        }
        // The picture keeps coming in the format that streams.
        const uint32_t size = static_cast<uint32_t>(image.VideoWidth()) * 480 * 2;
        ASSERT_TRUE(sim->fill(std::vector<uint8_t>(size, 1), size));
        EXPECT_TRUE(source.waitPosted(1));
    }
}

// Two cameras of one model on different ports, listed as "Cam (usb-1)" and "Cam (usb-2)".
std::vector<SimNode> twoCamerasOfOneModel() {
    SimNode first = webcam("/dev/video0", "Cam");
    first.busInfo = "usb-1";
    SimNode second = webcam("/dev/video2", "Cam");
    second.busInfo = "usb-2";
    return {first, second};
}

// A sample already on its way when the size or the camera changes belongs to the format it was
// captured in: it never reaches the handler or the conversion under the new one, whether it is
// smaller (a notice would flash) or larger (it would be drawn garbled) than the new format's.
TEST_F(V4l2BackendTest, ASampleOfAnEarlierFormatIsNeverConvertedUnderTheNewOne) {
    struct Case {
        const char* what;
        const char* from; // the format streaming when the sample is captured
        bool switchCamera;
        const char* to; // the format afterwards, on the same or the second camera
    } cases[] = {
        {"to a larger size", "640*480  (YUY2)", false, "1280*720  (YUY2)"},
        {"to a smaller size", "1280*720  (YUY2)", false, "640*480  (YUY2)"},
        {"to another camera", "1280*720  (YUY2)", true, "640*480  (YUY2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim->nodes = twoCamerasOfOneModel();
        WatchedSource source(backend);
        TVideoImage& image = *source.image;
        std::vector<std::pair<int32_t, int32_t>> handled;
        Bitmap24 bmp;
        image.OnNewVideoFrame = [&](TVideoImage* sender, int32_t w, int32_t h, const uint8_t*) {
            handled.emplace_back(w, h);
            sender->GetBitmap(bmp);
        };
        const auto bytesOf = [&] {
            return static_cast<uint32_t>(image.VideoWidth() * image.VideoHeight() * 2);
        };
        ASSERT_EQ(image.VideoStart("Cam (usb-1)"), 0);
        ASSERT_EQ(image.SetResolutionByIndex(IndexOfSize(image, c.from)), 0);
        test::LogCapture log;
        const uint32_t before = bytesOf();
        ASSERT_TRUE(sim->fill(std::vector<uint8_t>(before, 90), before));
        ASSERT_TRUE(source.waitPosted(1)); // the call is queued, not yet handled

        if (c.switchCamera) {
            ASSERT_EQ(image.VideoStart("Cam (usb-2)"), 0);
        }
        ASSERT_EQ(image.SetResolutionByIndex(IndexOfSize(image, c.to)), 0);
        image.FrameMessageProc();
        EXPECT_TRUE(handled.empty());
        EXPECT_EQ(image.FramesConverted(), 0u);

        const uint32_t after = bytesOf();
        ASSERT_NE(after, before);
        ASSERT_TRUE(sim->fill(std::vector<uint8_t>(after, 90), after));
        ASSERT_TRUE(source.waitPosted(2));
        image.FrameMessageProc();
        ASSERT_EQ(handled.size(), 1u);
        EXPECT_EQ(handled[0], std::make_pair(image.VideoWidth(), image.VideoHeight()));
        EXPECT_EQ(image.FramesConverted(), 1u);
        EXPECT_EQ(bmp.width(), image.VideoWidth());
        EXPECT_EQ(log.Count(LogLevel::Warning, LogArea::Capture), 0);
        image.VideoStop();
    }
}

// ---- a stream that ends or stalls ------------------------------------------------------------

TEST_F(V4l2BackendTest, AStalledStreamIsReportedOnceAndRestartedOnce) {
    SimNode node = webcam("/dev/video0", "Cam");
    node.intervals[{V4L2_PIX_FMT_YUYV, 640, 480}] = {{1, 30}};
    sim->nodes = {node};
    WatchedSource source(backend);
    TVideoImage& image = *source.image;
    test::LogCapture log;
    ASSERT_EQ(image.VideoStart("Cam"), 0);
    const uint32_t size = 640 * 480 * 2;
    ASSERT_TRUE(sim->fill(std::vector<uint8_t>(size, 1), size));
    ASSERT_TRUE(source.waitPosted(1));
    source.advance(500);
    EXPECT_EQ(sim->callCount(VIDIOC_STREAMON), 1u);

    // Quiet for less than five seconds (more than ten periods at 30 a second): no stall yet.
    source.advance(4900);
    EXPECT_TRUE(source.reports.empty());
    // Past it: reported once, the rate reads 0, the stream is restarted.
    source.advance(200);
    ASSERT_EQ(source.reports.size(), 1u);
    EXPECT_EQ(source.reports[0],
              "The camera \"Cam\" sent no picture for 5 seconds and was restarted.");
    EXPECT_EQ(image.LastFailureText(), source.reports[0]);
    EXPECT_EQ(image.FramesPerSecond(), 0.0);
    EXPECT_EQ(sim->callCount(VIDIOC_STREAMON), 2u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"Cam\": no picture for 5100 ms; restarting"));
    source.advance(500);
    EXPECT_EQ(source.reports.size(), 1u);

    // Pictures again: the window hears that once, with an empty text.
    ASSERT_TRUE(sim->fill(std::vector<uint8_t>(size, 2), size));
    ASSERT_TRUE(source.waitPosted(2));
    source.advance(500);
    ASSERT_EQ(source.reports.size(), 2u);
    EXPECT_EQ(source.reports[1], "");
    EXPECT_EQ(image.LastFailureText(), "");

    // A second stall gets no second restart.
    source.advance(5500);
    ASSERT_EQ(source.reports.size(), 3u);
    EXPECT_NE(source.reports[2].find("sends no pictures"), std::string::npos);
    EXPECT_EQ(image.FramesPerSecond(), 0.0);
    source.advance(20000);
    EXPECT_EQ(source.reports.size(), 3u);
    EXPECT_EQ(sim->callCount(VIDIOC_STREAMON), 2u);
    EXPECT_TRUE(image.VideoRunning());

    // A new start renews the one restart.
    ASSERT_EQ(image.VideoStart("Cam"), 0);
    source.advance(5100);
    EXPECT_EQ(sim->callCount(VIDIOC_STREAMON), 4u);
}

TEST_F(V4l2BackendTest, ASlowCameraGetsTenFramePeriodsAndAPausedOneIsNotWatched) {
    SimNode node = webcam("/dev/video0", "Cam");
    node.timePerFrame = {1, 1}; // one frame a second
    sim->nodes = {node};
    WatchedSource source(backend);
    ASSERT_EQ(source.image->VideoStart("Cam"), 0);
    source.advance(9000);
    EXPECT_TRUE(source.reports.empty());
    source.image->VideoPause();
    source.advance(60000);
    EXPECT_TRUE(source.reports.empty());
    source.image->VideoResume();
    source.advance(9000);
    EXPECT_TRUE(source.reports.empty());
    source.advance(1500);
    EXPECT_EQ(source.reports.size(), 1u);
}

// Two cameras of one model: the report and the log line name the camera as the list does.
TEST_F(V4l2BackendTest, AnUnpluggedCameraIsReportedOnceWithoutARestart) {
    sim->nodes = twoCamerasOfOneModel();
    WatchedSource source(backend);
    TVideoImage& image = *source.image;
    std::vector<std::string> names;
    image.GetListOfDevices(names);
    ASSERT_EQ(names, (std::vector<std::string>{"Cam (usb-1)", "Cam (usb-2)"}));
    ASSERT_EQ(image.VideoStart("Cam (usb-1)"), 0);
    const uint32_t size = 640 * 480 * 2;
    ASSERT_TRUE(sim->fill(std::vector<uint8_t>(size, 1), size));
    ASSERT_TRUE(source.waitPosted(1));
    source.advance(100);
    test::LogCapture log;
    sim->unplug(UnplugStyle::DqbufFails);
    // The streaming thread ends by itself; the watch notices at its next look.
    test::PollUntil([&] { return !source.reports.empty(); }, [&] { source.advance(0); });
    ASSERT_EQ(source.reports.size(), 1u);
    EXPECT_EQ(source.reports[0], "The camera \"Cam (usb-1)\" (/dev/video0) was disconnected.");
    EXPECT_EQ(image.FramesPerSecond(), 0.0);
    EXPECT_EQ(log.Count(LogLevel::Error, LogArea::Capture), 1);
    // DQBUF or the requeue of the last buffer meets the unplug first.
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message.rfind("Camera \"Cam (usb-1)\" at /dev/video0: VIDIOC_", 0), 0u)
        << lines[0].message;
    EXPECT_NE(lines[0].message.find("BUF: No such device"), std::string::npos) << lines[0].message;
    source.advance(60000);
    EXPECT_EQ(source.reports.size(), 1u);
    EXPECT_EQ(sim->callCount(VIDIOC_STREAMON), 1u);
    image.VideoStop();
    EXPECT_EQ(sim->openCount(), 0u);
}

} // namespace
} // namespace pixmora
