// The writer's end posted to the user-interface thread as the main window does it
// (QMetaObject::invokeMethod, queued), then the finishing step on that thread. Runs under
// ThreadSanitizer.
#include "media/qt/finish_recording.h"

#include "media_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <filesystem>

// Qt is not built with ThreadSanitizer: a functor posted from the writer thread is handed to this
// thread under Qt's futex-based queue lock, which TSan cannot see, so the functor's construction
// and its call would be reported as a race. Only that hand-over inside Qt is left out.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\nrace:QtPrivate::QFunctorSlotObject\n";
}
#endif
#endif

using namespace pixmora;

TEST(WriterHandoff, FinishRecordingRunsOnceOnTheUserInterfaceThreadAfterTheLastFrame) {
    test::TempDir dir{"handoff"};
    int64_t nowUs = 0;
    Recorder recorder(dir.file("cache/tmp.mjpeg"), [&nowUs] { return nowUs; });
    std::atomic<int> posted{0};
    int finished = 0;
    FinishOutcome outcome;
    RecordingSummary summary;
    QObject receiver; // the main window's part
    auto finishRecording = [&] {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        ++finished;
        summary = recorder.writerEnded();
        FinishRequest request;
        request.tmpmjpeg = QString::fromStdString(recorder.tmpmjpeg());
        request.videosFolder = QString::fromStdString(dir.file("Videos"));
        request.summary = summary;
        outcome = FinishRecordingFiles(request, {});
        recorder.release();
    };
    ASSERT_EQ(recorder.start(false,
                             [&] {
                                 ++posted;
                                 QMetaObject::invokeMethod(&receiver, finishRecording,
                                                           Qt::QueuedConnection);
                             }),
              "");
    Bitmap24 frame;
    for (int k = 0; k < 60; ++k) {
        frame.resizeAndFill(320, 240, static_cast<uint8_t>(k * 4));
        nowUs = k * 33'333;
        ASSERT_EQ(recorder.handOff(frame, 0), 80);
    }
    nowUs = 2'000'000;
    recorder.stop();
    QElapsedTimer waited;
    waited.start();
    while (finished == 0 && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_EQ(finished, 1);
    EXPECT_EQ(posted.load(), 1);
    EXPECT_EQ(summary.framesWritten, 60);
    EXPECT_NEAR(summary.inputFrameRate(), 30.0, 0.001);
    EXPECT_TRUE(outcome.message.isEmpty()) << outcome.detail.toStdString();
    EXPECT_EQ(test::ProbeFrameCount(outcome.outputFile.toStdString()), 60);
    EXPECT_EQ(recorder.state(), Recorder::State::Idle);
}
