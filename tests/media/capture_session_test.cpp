// The capture session without a window: the motion reactions and their order, the recording's
// rate, and the seconds kept before a motion start on a scripted synthetic camera, with the frame
// source's delivery mode and the counts told at the stop. The frames cross from the camera's
// streaming thread to this thread's event loop.
#include "media/qt/capture_session.h"

#include "capture/backends/synthetic/synthetic_backend.h"
#include "capture/qt/video_image_qt.h"
#include "support/qt_wait.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace pixmora;
using namespace pixmora::test;

namespace {

class CaptureSessionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    CaptureSettings settings;
    std::unique_ptr<TVideoImage> camera; // null: frames are handed over by the test
    std::unique_ptr<CaptureSession> session;
    std::vector<std::string> events;
    std::optional<RecordingFrameCounts> stopCounts;
    int framesHandled = 0;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath("cache"));
        CaptureSession::Hooks hooks;
        hooks.source = [this] { return camera.get(); };
        hooks.settings = [this] { return settings; };
        hooks.finishSettings = [this] {
            FinishRequest request;
            request.videosFolder = dir.filePath("videos");
            return request;
        };
        session =
            std::make_unique<CaptureSession>(dir.filePath("cache/tmp.mjpeg"), std::move(hooks));
        CaptureSession* s = session.get();
        QObject::connect(s, &CaptureSession::motionBegan, [this] { events.push_back("motion"); });
        QObject::connect(s, &CaptureSession::motionSnapshotDue,
                         [this] { events.push_back("snapshot"); });
        QObject::connect(s, &CaptureSession::motionEnded, [this] { events.push_back("still"); });
        QObject::connect(s, &CaptureSession::motionRecordingNotStarted, [this](const QString& why) {
            events.push_back(why.isEmpty() ? "busy" : "failed");
        });
        QObject::connect(s, &CaptureSession::recordingStarted, [this](bool motion) {
            events.push_back(motion ? "motion recording" : "recording");
        });
        QObject::connect(s, &CaptureSession::recordingStopping,
                         [this](const RecordingFrameCounts& counts) {
                             events.push_back("stopping");
                             stopCounts = counts;
                         });
    }

    void TearDown() override {
        if (camera) {
            camera->VideoStop();
        }
        camera.reset();
    }

    // The synthetic camera at 320x240, 30 frames a second, each picture to frameFinished.
    void openCamera() {
        SyntheticDeviceSetup setup = defaultSyntheticDevice();
        setup.framesPerSecond = 30;
        SyntheticConfig config;
        config.devices = {setup};
        camera = createVideoImage(createSyntheticBackend(config));
        camera->OnNewPicture = [this](TVideoImage*, Bitmap24& picture) {
            ++framesHandled;
            session->frameFinished(picture);
        };
        ASSERT_EQ(camera->VideoStart(""), 0);
    }

    bool framesPass(int n) {
        const int until = framesHandled + n;
        return WaitUntil([&] { return framesHandled >= until; }, 15000);
    }

    bool finished() {
        return WaitUntil([&] { return session->recordingState() == RecordingSession::State::Idle; },
                         60000);
    }
};

Bitmap24 SmallFrame() {
    Bitmap24 frame(64, 48);
    for (int y = 0; y < frame.height(); ++y) {
        std::fill_n(frame.row(y), 64 * 3, uint8_t(40 + y));
    }
    return frame;
}

} // namespace

// What a motion start and end do for each choice of snapshot and video: the snapshot before the
// recording, and the end stops only a recording that motion started.
TEST_F(CaptureSessionTest, MotionStartAndEndReactInOrder) {
    const struct {
        const char* what;
        bool snapshot;
        bool video;
        std::vector<std::string> begin;
        std::vector<std::string> end;
    } cases[] = {
        {"neither", false, false, {"motion"}, {"still"}},
        {"snapshot", true, false, {"motion", "snapshot"}, {"still"}},
        {"video", false, true, {"motion", "motion recording"}, {"still", "stopping"}},
        {"both", true, true, {"motion", "snapshot", "motion recording"}, {"still", "stopping"}},
    };
    const Bitmap24 frame = SmallFrame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settings.motionSnapshot = c.snapshot;
        settings.motionVideo = c.video;
        events.clear();
        session->motionBegin();
        EXPECT_EQ(events, c.begin);
        EXPECT_EQ(session->isMotionRecording(), c.video);
        session->frameFinished(frame);
        events.clear();
        session->motionEnd();
        EXPECT_EQ(events, c.end);
        EXPECT_FALSE(session->isRecording());
        ASSERT_TRUE(finished());
    }
}

// A manual recording is neither replaced by a motion start nor ended by the motion's end; while a
// recording is being finished a motion start says so and records nothing; a closed session starts
// no motion recording.
TEST_F(CaptureSessionTest, MotionLeavesOtherRecordingsAlone) {
    settings.motionVideo = true;
    ASSERT_TRUE(session->startRecording(false).isEmpty());
    session->frameFinished(SmallFrame());
    events.clear();
    session->motionBegin();
    session->motionEnd();
    EXPECT_EQ(events, (std::vector<std::string>{"motion", "still"}));
    EXPECT_TRUE(session->isRecording());
    EXPECT_FALSE(session->isMotionRecording());

    session->stopRecording();
    ASSERT_NE(session->recordingState(), RecordingSession::State::Idle);
    events.clear();
    session->motionBegin();
    EXPECT_EQ(events, (std::vector<std::string>{"motion", "busy"}));
    ASSERT_TRUE(finished());

    session->close();
    events.clear();
    session->motionBegin();
    EXPECT_EQ(events, (std::vector<std::string>{"motion"}));
    EXPECT_FALSE(session->isRecording());
}

// At a rate of one frame a second only a frame after a tick is recorded, one per tick however
// many frames came; "every frame" takes each.
TEST_F(CaptureSessionTest, TheRecordingsRateTakesOneFramePerTick) {
    const Bitmap24 frame = SmallFrame();
    settings.outputframerate = 1; // 1000 ms
    ASSERT_TRUE(session->startRecording(false).isEmpty());
    EXPECT_TRUE(session->pacing());
    for (int i = 0; i < 3; ++i) {
        session->frameFinished(frame);
    }
    EXPECT_EQ(session->recorder().queue().pushed(), 0);
    ASSERT_TRUE(WaitUntil([&] { return session->frameDue(); }, 10000));
    for (int i = 0; i < 3; ++i) {
        session->frameFinished(frame);
    }
    EXPECT_EQ(session->recorder().queue().pushed(), 1);
    session->stopRecording();
    EXPECT_FALSE(session->pacing());
    ASSERT_TRUE(finished());

    settings.outputframerate = 0;
    ASSERT_TRUE(session->startRecording(false).isEmpty());
    EXPECT_FALSE(session->pacing());
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(session->frameDue());
        session->frameFinished(frame);
    }
    EXPECT_EQ(session->recorder().queue().pushed(), 3);
    session->stopRecording();
    ASSERT_TRUE(finished());
}

// While a motion may record, the frames of the seconds before it are kept and the camera hands
// every frame over; the motion recording starts with them, and the counts at its stop run from
// the first kept picture, so the camera delivered at least what the recording took. Disarmed,
// the camera goes back to its latest frame only.
TEST_F(CaptureSessionTest, TheSecondsBeforeAMotionStartAreKeptAndCounted) {
    openCamera();
    settings.motionVideo = true;
    settings.motionArmed = true;
    session->setSecondsBefore(2);
    ASSERT_TRUE(framesPass(10));
    EXPECT_TRUE(camera->DeliversEveryFrame());

    session->motionBegin();
    ASSERT_TRUE(session->isMotionRecording());
    ASSERT_TRUE(session->recorder().firstKeptCounts().has_value());
    const int64_t kept = session->recorder().queue().pushed();
    EXPECT_GT(kept, 0);
    ASSERT_TRUE(framesPass(5));
    session->motionEnd();
    ASSERT_TRUE(stopCounts.has_value());
    EXPECT_TRUE(stopCounts->known);
    EXPECT_EQ(stopCounts->taken, session->recorder().queue().pushed());
    EXPECT_GE(stopCounts->taken, kept + 5);
    // The first kept frame was delivered before its counts were read.
    EXPECT_GE(stopCounts->delivered + 1, stopCounts->taken);
    ASSERT_TRUE(finished());

    settings.motionArmed = false;
    ASSERT_TRUE(framesPass(2));
    EXPECT_FALSE(camera->DeliversEveryFrame());
}

// A recording about to start asks for every frame before the first one arrives.
TEST_F(CaptureSessionTest, ARecordingAboutToStartHandsEveryFrameOver) {
    openCamera();
    EXPECT_FALSE(camera->DeliversEveryFrame());
    settings.recordingAhead = true;
    session->updateDelivery();
    EXPECT_TRUE(camera->DeliversEveryFrame());
}
