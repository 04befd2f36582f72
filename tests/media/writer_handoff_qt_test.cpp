// The writer's end posted to the user-interface thread by RecordingSession (a queued call from
// the writer thread), then the finishing step on that thread. Runs under ThreadSanitizer.
#include "media/qt/recording_session.h"

#include "media_test_support.h"
#include "support/qt_wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <vector>

// Qt is not built with ThreadSanitizer: a call posted from the writer thread is handed to this
// thread under Qt's futex-based queue lock, which TSan cannot see, so the call's construction
// and its delivery would be reported as a race. Only that hand-over inside Qt is left out.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\nrace:QtPrivate::QFunctorSlotObject\n";
}
#endif
#endif

using namespace pixmora;

TEST(WriterHandoff, TheSessionFinishesOnceOnTheUserInterfaceThreadAfterTheLastFrame) {
    test::TempDir dir{"handoff"};
    std::atomic<int64_t> nowUs{0};
    RecordingSession::Hooks hooks;
    std::atomic<int> fpsAsked{0};
    hooks.cameraFps = [&] {
        ++fpsAsked;
        return 30.0;
    };
    hooks.finishSettings = [&] {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        FinishRequest request;
        request.videosFolder = QString::fromStdString(dir.file("Videos"));
        return request; // no FFmpeg: the file is moved
    };
    RecordingSession session(QString::fromStdString(dir.file("cache/tmp.mjpeg")), hooks,
                             [&nowUs] { return nowUs.load(); });
    std::vector<std::string> said;
    int finished = 0;
    FinishOutcome outcome;
    QObject::connect(&session, &RecordingSession::started,
                     [&](bool motion) { said.push_back(motion ? "started motion" : "started"); });
    QObject::connect(&session, &RecordingSession::stopping, [&] { said.push_back("stopping"); });
    QObject::connect(&session, &RecordingSession::finished, [&](const FinishOutcome& o) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        said.push_back("finished");
        ++finished;
        outcome = o;
    });

    ASSERT_EQ(session.start(false), QString());
    EXPECT_TRUE(session.isRecording());
    EXPECT_FALSE(session.processingFinished());
    Bitmap24 frame;
    for (int k = 0; k < 60; ++k) {
        frame.resizeAndFill(320, 240, static_cast<uint8_t>(k * 4));
        nowUs = k * 33'333;
        session.handOff(frame, 0);
    }
    nowUs = 2'000'000;
    session.stop();
    EXPECT_EQ(session.state(), RecordingSession::State::Stopping);
    EXPECT_FALSE(session.canStart()) << "the temporary file is still the stopped recording's";
    ASSERT_TRUE(test::WaitUntil([&] { return finished > 0; }, 60000));
    test::WaitFor(50);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(said, std::vector<std::string>({"started", "stopping", "finished"}));
    EXPECT_EQ(fpsAsked.load(), 1) << "the camera's rate is taken when the recording stops";
    EXPECT_TRUE(outcome.message.isEmpty()) << outcome.detail.toStdString();
    EXPECT_FALSE(outcome.converted);
    EXPECT_FALSE(outcome.stoppedEarly);
    EXPECT_EQ(test::ProbeFrameCount(outcome.outputFile.toStdString()), 60);
    EXPECT_EQ(session.state(), RecordingSession::State::Idle);
    EXPECT_EQ(session.recorder().state(), Recorder::State::Idle);
    EXPECT_TRUE(session.processingFinished());
    EXPECT_TRUE(session.canStart());
}
