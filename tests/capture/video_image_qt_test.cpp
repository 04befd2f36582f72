// The Qt seam: frames from the synthetic camera reach the UI thread through queued calls, the
// idle gate opens when the event loop waits, and calls still queued when the frame source is
// destroyed are dropped. Includes the ten-second run at 30 frames a second.
#include "capture/backends/synthetic/synthetic_backend.h"
#include "capture/qt/video_image_qt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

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

void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(VideoImageQtTest, TenSecondsOfTheSyntheticCameraAtThirtyFramesASecond) {
    ASSERT_STREQ(std::getenv("PIXMORA_CAPTURE"), "synthetic");
    auto image = createVideoImage(); // the factory picks the synthetic camera
    int frames = 0;
    Bitmap24 bmp;
    image->OnNewVideoFrame = [&](TVideoImage* sender, int32_t, int32_t, const uint8_t* data) {
        ASSERT_NE(data, nullptr);
        ++frames;
        sender->GetBitmap(bmp);
    };
    ASSERT_EQ(image->VideoStart("Pixmora Test Camera"), 0);
    // Read the rate four times a second once it is measured; the median rides out a moment
    // when a loaded machine delays one 30-frame window.
    std::vector<double> readings;
    QTimer reader;
    reader.setTimerType(Qt::PreciseTimer);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        if (image->FramesPerSecond() > 0) {
            readings.push_back(image->FramesPerSecond());
        }
    });
    reader.start(250);
    runEventLoop(10000);
    reader.stop();
    const int skipped = image->FramesSkipped();
    image->VideoStop();
    EXPECT_GE(frames, 270) << "skipped " << skipped;
    EXPECT_LE(frames, 315);
    ASSERT_GE(readings.size(), 20u);
    std::sort(readings.begin(), readings.end());
    EXPECT_NEAR(readings[readings.size() / 2], 30.0, 1.0);
    EXPECT_EQ(image->FramesPerSecond(), 0.0); // stopped
    EXPECT_EQ(bmp.width(), 640);
    EXPECT_EQ(bmp.height(), 480);
}

TEST(VideoImageQtTest, FramesWaitForAnIdleEventLoopAndDieWithTheFrameSource) {
    SyntheticConfig config;
    config.devices.push_back(defaultSyntheticDevice());
    config.devices.back().framesPerSecond = 200;
    auto image = createVideoImage(createSyntheticBackend(config));
    int frames = 0;
    image->OnNewVideoFrame = [&](TVideoImage*, int32_t, int32_t, const uint8_t*) { ++frames; };
    ASSERT_EQ(image->VideoStart(""), 0);

    // The event loop has not waited yet: every frame is dropped.
    for (int i = 0; i < 400 && image->FramesSkipped() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(image->FramesSkipped(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(frames, 0);

    runEventLoop(300);
    EXPECT_GT(frames, 0);

    // Frames queue up while the UI thread is busy; destroying the source drops their calls.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int before = frames;
    image.reset();
    QCoreApplication::processEvents();
    runEventLoop(50);
    EXPECT_EQ(frames, before);
}

} // namespace
} // namespace pixmora
