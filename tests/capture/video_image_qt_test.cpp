// The Qt seam: frames reach the UI thread through queued calls in order, the idle gate follows
// the event loop's waits, the frame rate is measured on the clock the seam is given, and calls
// still queued when the frame source is destroyed are dropped. The real-time rate of the
// synthetic camera is a benchmark (bench/frame_source_bench.cpp), not a test.
#include "capture/backends/synthetic/synthetic_backend.h"
#include "capture/qt/video_image_qt.h"
#include "tests/support/qt_wait.h"
#include "tests/support/wait_until.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// Qt is not built with ThreadSanitizer. Our post call makes Qt allocate the queued-call event on
// the streaming thread (in QMetaMethod::invoke); the UI thread deletes it after the call, ordered
// by a futex-based mutex inside Qt that TSan cannot see. When the event is delivered without an
// event-loop wakeup in between (the eventfd write and read, which TSan does see), for example by
// QCoreApplication::sendPostedEvents(), that pair is reported as a race. Only reports with
// QMetaMethod::invoke in a stack are left out: the frame source's own handoff stays checked (a
// race put into it on purpose is still reported).
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
extern "C" const char* __tsan_default_suppressions() {
    return "race:QMetaMethod::invoke\n";
}
#endif
#endif

namespace pixmora {
namespace {

std::shared_ptr<CaptureBackend> syntheticCamera(double fps) {
    SyntheticConfig config;
    config.devices.push_back(defaultSyntheticDevice());
    config.devices.back().framesPerSecond = fps;
    return createSyntheticBackend(config);
}

// A streaming thread of the test's own delivers 300 frames while a fake clock moves 1000 ms every
// 30 frames. Each frame waits until the UI thread has handled the one before and its event loop
// has waited since, so the idle gate and the rate depend on the fake clock alone.
TEST(VideoImageQtTest, EveryFrameReachesTheUiThreadAndTheRateIsMeasuredOnTheGivenClock) {
    constexpr int kFrames = 300;
    std::atomic<uint32_t> now{100000};
    auto image = createVideoImage(syntheticCamera(1.0), [&] { return now.load(); });
    ASSERT_EQ(image->VideoStart(""), 0);
    image->VideoStop(); // keeps the 640x480 YUY2 format; the frames come from the test

    std::atomic<int> handled{0};
    std::atomic<int> idleAfter{-1}; // frames handled when the event loop last waited
    std::vector<double> rates;      // FramesPerSecond as each frame was handled
    Bitmap24 bmp;
    image->OnNewVideoFrame = [&](TVideoImage* sender, int32_t w, int32_t h, const uint8_t* data) {
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        EXPECT_NE(data, nullptr);
        sender->GetBitmap(bmp);
        rates.push_back(sender->FramesPerSecond());
        ++handled;
    };
    // Connected after the frame source's own idle hook, so it runs after the idle stamp.
    QObject idleWatch;
    QObject::connect(QAbstractEventDispatcher::instance(QThread::currentThread()),
                     &QAbstractEventDispatcher::aboutToBlock, &idleWatch,
                     [&] { idleAfter = handled.load(); });

    std::atomic<bool> quit{false};
    std::thread streaming([&] {
        const std::vector<uint8_t> frame(640 * 480 * 2, 128);
        for (int i = 0; i < kFrames; ++i) {
            if (!test::PollUntil([&] { return quit || idleAfter >= i; }) || quit) {
                return;
            }
            now += i % 3 == 2 ? 34 : 33; // 100 ms every three frames
            image->ReceiveFrame(frame.data(), static_cast<int32_t>(frame.size()));
        }
    });
    const bool allHandled = test::WaitUntil([&] { return handled == kFrames; });
    quit = true;
    streaming.join();

    ASSERT_TRUE(allHandled) << handled << " of " << kFrames << " frames handled";
    EXPECT_EQ(image->FramesSkipped(), 0);
    ASSERT_EQ(rates.size(), static_cast<size_t>(kFrames));
    EXPECT_EQ(rates[58], 0.0); // measured first at the 60th frame
    EXPECT_DOUBLE_EQ(rates[59], 30.0);
    EXPECT_DOUBLE_EQ(rates.back(), 30.0);
    EXPECT_EQ(image->FramesConverted(), static_cast<uint64_t>(kFrames));
    EXPECT_EQ(bmp.width(), 640);
    EXPECT_EQ(bmp.height(), 480);
}

// The program's own path: the factory picks the synthetic camera from the environment, and its
// frames reach the handler on the real clock once the event loop runs.
TEST(VideoImageQtTest, TheSyntheticCameraChosenByTheEnvironmentReachesTheUiThread) {
    ASSERT_STREQ(std::getenv("PIXMORA_CAPTURE"), "synthetic");
    auto image = createVideoImage();
    int frames = 0;
    Bitmap24 bmp;
    image->OnNewVideoFrame = [&](TVideoImage* sender, int32_t, int32_t, const uint8_t* data) {
        ASSERT_NE(data, nullptr);
        ++frames;
        sender->GetBitmap(bmp);
    };
    ASSERT_EQ(image->VideoStart("Pixmora Test Camera"), 0);
    EXPECT_TRUE(test::WaitUntil([&] { return frames >= 10; })) << frames << " frames";
    image->VideoStop();
    EXPECT_EQ(image->FramesPerSecond(), 0.0); // stopped
    EXPECT_EQ(bmp.width(), 640);
    EXPECT_EQ(bmp.height(), 480);
}

TEST(VideoImageQtTest, FramesWaitForAnIdleEventLoopAndDieWithTheFrameSource) {
    auto image = createVideoImage(syntheticCamera(200));
    int frames = 0;
    image->OnNewVideoFrame = [&](TVideoImage*, int32_t, int32_t, const uint8_t*) { ++frames; };
    ASSERT_EQ(image->VideoStart(""), 0);

    // The event loop has not waited yet: every frame is dropped.
    EXPECT_TRUE(test::PollUntil([&] { return image->FramesSkipped() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(frames, 0);

    EXPECT_TRUE(test::WaitUntil([&] { return frames > 0; }));

    // Frames queue up while the UI thread is busy; destroying the source drops their calls.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int before = frames;
    image.reset();
    QCoreApplication::processEvents();
    test::WaitFor(50);
    EXPECT_EQ(frames, before);
}

} // namespace
} // namespace pixmora
