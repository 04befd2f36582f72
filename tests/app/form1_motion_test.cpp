// The main window's motion-triggered capture: motion snapshots and recordings, "Trigger", and
// how manual and motion recordings keep their own ways.
#include "app/options_dialog.h"
#include "form1_capture_fixture.h"
#include "media/qt/finish_recording.h"
#include "mylib/qt/system.h"
#include "support/qt_wait.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <memory>
#include <vector>

using namespace pixmora;
using namespace pixmora::test;

// The motion scene starts motion by itself: a silent motion snapshot and a motion recording,
// named as such; unticking Motion detect ends the recording.
TEST_F(Form1CaptureTest, MotionSceneTakesAMotionSnapshotAndAMotionVideo) {
    useCamera(SyntheticScene::Motion, 15);
    TForm1 form(captureServices());
    state(form).ffmpeg = FindFfmpegOnPath();
    state(form).snapshotsoundfile = "/program/snapshot2.wav";
    state(form).detectmakesnapshot = true;
    state(form).detectmakevideo = true;
    state(form).motionbeep = true;
    Start(form);
    QTest::mouseClick(state(form).motiondetectcb, Qt::LeftButton);
    ASSERT_TRUE(state(form).motiondetectcb->isChecked());
    EXPECT_TRUE(state(form).highlightcb->isEnabled());
    EXPECT_EQ(state(form).recordbtn->text(), "Trigger");
    EXPECT_EQ(state(form).recordbtn->toolTip(), "Trigger a motion detect recording");
    ASSERT_TRUE(WaitUntil([&] { return form.recording(); }, 15000));
    EXPECT_TRUE(form.detection_video());
    EXPECT_EQ(state(form).recordbtn->text(), "Trigger");
    EXPECT_EQ(Files(picturesFolder()), QStringList({"Camera Capture motion_00000000.png"}));
    EXPECT_TRUE(sounds->waves.isEmpty()) << "a motion snapshot is silent";
    EXPECT_EQ(sounds->tones, std::vector<int>({880}));
    ASSERT_TRUE(WaitUntil([&] { return form.captureSession().recorder().queue().pushed() >= 10; }));

    QTest::mouseClick(state(form).motiondetectcb, Qt::LeftButton);
    EXPECT_FALSE(form.recording());
    EXPECT_FALSE(form.detection_video());
    EXPECT_FALSE(state(form).highlightcb->isEnabled());
    EXPECT_EQ(state(form).recordbtn->text(), "Record");
    ASSERT_TRUE(Finished(form));
    EXPECT_EQ(Files(videosFolder()), QStringList({"output_motion_0000000.mp4"}));
    EXPECT_TRUE(messages->entries.empty());
    form.close();
}

// "Trigger" on a still picture: a motion recording with the start tone that ends, with the end
// tone, once no motion was seen for the detector's seconds (a fake clock here).
TEST_F(Form1CaptureTest, TriggerStartsAMotionRecordingThatEndsWithTheMotion) {
    useCamera(SyntheticScene::Still, 15);
    TForm1 form(captureServices());
    state(form).ffmpeg.clear();
    state(form).detectmakevideo = true;
    state(form).motionbeep = true;
    Start(form);
    int64_t now = 1'000'000;
    auto clock = [&now] { return now; };
    state(form).motiondetector->setClock(clock);
    QTest::mouseClick(state(form).motiondetectcb, Qt::LeftButton);
    ASSERT_EQ(state(form).recordbtn->text(), "Trigger");
    // The first frame after ticking becomes the detector's reference.
    ASSERT_TRUE(WaitUntil([&] { return !form.pipelineState().motioninit; }));

    state(form).recordbtn->click();
    ASSERT_TRUE(form.recording());
    EXPECT_TRUE(form.detection_video());
    EXPECT_EQ(sounds->tones, std::vector<int>({880}));
    state(form).recordbtn->click(); // a second press while it records does nothing
    EXPECT_EQ(sounds->tones, std::vector<int>({880}));
    ASSERT_TRUE(WaitUntil([&] { return form.captureSession().recorder().queue().pushed() >= 5; }));
    EXPECT_TRUE(form.recording()) << "ended before its seconds were up";

    now += 4000;
    ASSERT_TRUE(WaitUntil([&] { return !form.recording(); }));
    EXPECT_EQ(sounds->tones, std::vector<int>({880, 440}));
    EXPECT_EQ(state(form).recordbtn->text(), "Trigger");
    ASSERT_TRUE(Finished(form));
    EXPECT_EQ(Files(videosFolder()), QStringList({"output_motion_0000000.mjpeg"}));
    form.close();
}

// The states between manual and motion recordings, driven through the handlers.
TEST_F(Form1CaptureTest, ManualAndMotionRecordingsKeepTheirOwnWays) {
    useCamera(SyntheticScene::Still);
    TForm1 form(captureServices());
    state(form).ffmpeg.clear();
    Start(form);

    // A motion start during a manual recording starts no second one, and its end leaves the
    // manual one running.
    state(form).detectmakevideo = true;
    state(form).recordbtn->click();
    ASSERT_TRUE(form.recording());
    form.MotionBegin(nullptr);
    EXPECT_FALSE(form.detection_video());
    form.MotionEnd(nullptr);
    EXPECT_TRUE(form.recording());
    ASSERT_TRUE(WaitUntil([&] { return form.captureSession().recorder().queue().pushed() >= 3; }));
    // Ticking Motion detect with motion videos on makes the button "Trigger"; unticking it ends
    // the manual recording.
    QTest::mouseClick(state(form).motiondetectcb, Qt::LeftButton);
    EXPECT_EQ(state(form).recordbtn->text(), "Trigger");
    QTest::mouseClick(state(form).motiondetectcb, Qt::LeftButton);
    EXPECT_FALSE(form.recording());
    EXPECT_EQ(state(form).recordbtn->text(), "Record");

    // A start while that recording is still being finished is refused, with a message for a
    // press and silently for motion; the temporary file is not touched.
    ASSERT_NE(form.captureSession().recorder().state(), Recorder::State::Idle);
    state(form).recordbtn->click();
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].message, RecordingBusyMessage());
    state(form).motiondetectcb->setChecked(true);
    form.MotionBegin(nullptr);
    EXPECT_FALSE(form.recording());
    EXPECT_FALSE(form.detection_video());
    EXPECT_EQ(messages->entries.size(), 1u);
    ASSERT_TRUE(Finished(form));
    EXPECT_EQ(Files(videosFolder()), QStringList({"output_0000000.mjpeg"}));

    // With Motion detect on but motion videos off, a manual recording still has its Stop button.
    state(form).detectmakevideo = false;
    form.motiondetectcbClick();
    EXPECT_EQ(state(form).recordbtn->text(), "Record");
    state(form).recordbtn->click();
    ASSERT_TRUE(form.recording());
    EXPECT_EQ(state(form).recordbtn->text(), "Stop");
    state(form).recordbtn->click();
    EXPECT_FALSE(form.recording());
    ASSERT_TRUE(Finished(form));
    form.close();
}
