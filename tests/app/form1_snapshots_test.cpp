// The main window's snapshots (every type, Multi, the countdown, an unusable folder), the
// clipboard copy and the folder buttons, on the synthetic camera with real files read back by
// FFmpeg's decoder.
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

// Each save type gives a file that FFmpeg's decoder reads back at the frame's size with the
// frame's pixels (JPEG within its loss); names count up; the shutter sound plays each time.
TEST_F(Form1CaptureTest, SnapshotsInEveryTypeOpenElsewhereWithTheFramesPixels) {
    useCamera(SyntheticScene::Still);
    TForm1 form(captureServices());
    Start(form);
    state(form).snapshotsoundfile = "/program/snapshot2.wav";
    const QByteArray expected =
        PackedBgr(state(form).lastbmp); // a still scene: every frame the same

    const struct {
        int type;
        const char* first;
        const char* second;
        int tolerance;
    } cases[] = {
        {0, "Camera Capture_00000000.png", "Camera Capture_00000001.png", 0},
        {1, "Camera Capture_00000000.jpg", "Camera Capture_00000001.jpg", 24},
        {2, "Camera Capture_00000000.bmp", "Camera Capture_00000001.bmp", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        state(form).saveastypecb->setCurrentIndex(c.type);
        state(form).snapshotbtn->click();
        QTest::keyClick(state(form).camerascb,
                        Qt::Key_Space); // the space bar, wherever the focus is
        ASSERT_TRUE(QFile::exists(picture(c.first)));
        ASSERT_TRUE(QFile::exists(picture(c.second)));
        const auto probe = Probe(picture(c.first));
        EXPECT_EQ(probe.value("width"), "320");
        EXPECT_EQ(probe.value("height"), "240");
        EXPECT_LE(LargestDifference(DecodeBgr(picture(c.first)), expected), c.tolerance);
    }
    EXPECT_EQ(Files(picturesFolder()).size(), 6) << "no temporary file left behind";
    EXPECT_EQ(sounds->waves.size(), 6);
    EXPECT_TRUE(messages->entries.empty());

    // Without the sound setting, or without the sound file, snapshots are silent.
    state(form).snapshotsound = false;
    state(form).snapshotbtn->click();
    state(form).snapshotsound = true;
    state(form).snapshotsoundfile.clear();
    state(form).snapshotbtn->click();
    EXPECT_EQ(sounds->waves.size(), 6);
    form.close();
}

TEST_F(Form1CaptureTest, MultiTakesOneAtOnceThenOneEachTickUntilPressedAgain) {
    TForm1 form(captureServices());
    Start(form);
    state(form).multicb->setChecked(true);
    state(form).snapshotbtn->click();
    EXPECT_EQ(state(form).snapshotbtn->text(), "Stop snapshots");
    EXPECT_TRUE(state(form).snapshottimer.isActive());
    EXPECT_EQ(state(form).snapshottimer.interval(), 1000);
    EXPECT_EQ(Files(picturesFolder()).size(), 1);
    form.snapshottimerTimer();
    form.snapshottimerTimer();
    EXPECT_EQ(Files(picturesFolder()).size(), 3);

    // A motion start while Multi is checked acts as a press: it stops the series.
    form.MotionBegin(nullptr); // detectmakesnapshot is off: nothing
    EXPECT_TRUE(state(form).snapshottimer.isActive());
    state(form).detectmakesnapshot = true;
    form.MotionBegin(nullptr);
    EXPECT_FALSE(state(form).snapshottimer.isActive());
    EXPECT_EQ(state(form).snapshotbtn->text(), "&Snapshot");
    EXPECT_EQ(Files(picturesFolder()).size(), 3) << "stopping the series took a picture";

    // Multi unchecked meanwhile: the tick does nothing.
    state(form).snapshotbtn->click();
    state(form).multicb->setChecked(false);
    form.snapshottimerTimer();
    EXPECT_EQ(Files(picturesFolder()).size(), 4);
    form.close();
}

TEST_F(Form1CaptureTest, CountdownShowsTheSecondsLeftAndThenSavesAnOrdinarySnapshot) {
    TForm1 form(captureServices());
    Start(form);
    state(form).snapshotsoundfile = "/program/snapshot2.wav";
    state(form).snapshotdelay = 3;
    state(form).detection = true; // a motion request starts the countdown too
    form.snapshotbtnClick(nullptr);
    state(form).detection = false;
    EXPECT_TRUE(state(form).snapshotdelaytimer.isActive());
    EXPECT_EQ(state(form).snapshotdelaytimer.interval(), 3000);
    EXPECT_TRUE(state(form).countdowntimer.isActive());
    EXPECT_FALSE(state(form).snapshotbtn->isEnabled());
    QTest::keyClick(state(form).camerascb, Qt::Key_Space); // ignored while the countdown runs
    form.countdowntimerTimer();
    EXPECT_EQ(form.windowTitle(), "Pixmora          2");
    form.countdowntimerTimer();
    EXPECT_EQ(form.windowTitle(), "Pixmora          1");
    EXPECT_TRUE(Files(picturesFolder()).isEmpty());

    form.snapshotdelaytimerTimer();
    EXPECT_EQ(form.windowTitle(), "Pixmora");
    EXPECT_TRUE(state(form).snapshotbtn->isEnabled());
    EXPECT_FALSE(state(form).countdowntimer.isActive());
    EXPECT_FALSE(state(form).snapshotdelaytimer.isActive());
    EXPECT_EQ(Files(picturesFolder()), QStringList({"Camera Capture_00000000.png"}));
    EXPECT_EQ(sounds->waves.size(), 1);
    form.close();
}

// A pictures folder that cannot be made (a file stands in its way): one "Could not save file"
// with the full name, no file, the sound still plays. A missing folder is made.
TEST_F(Form1CaptureTest, SnapshotIntoAnUnusableFolderSaysCouldNotSaveFile) {
    TForm1 form(captureServices());
    Start(form);
    state(form).snapshotsoundfile = "/program/snapshot2.wav";
    QFile blocker(home.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    state(form).picturesfolder = home.filePath("blocker/pictures");
    state(form).snapshotbtn->click();
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].message, "Could not save file");
    EXPECT_EQ(messages->entries[0].kind, MessageKind::Error);
    EXPECT_EQ(messages->entries[0].detail,
              home.filePath("blocker/pictures/Camera Capture_00000000.png"));
    EXPECT_EQ(sounds->waves.size(), 1);

    state(form).picturesfolder = home.filePath("new/pictures");
    state(form).snapshotbtn->click();
    EXPECT_TRUE(QFile::exists(home.filePath("new/pictures/Camera Capture_00000000.png")));
    EXPECT_EQ(messages->entries.size(), 1u);
    form.close();
}

// The clipboard gets the frame as the camera sent it: not mirrored, not gray.
TEST_F(Form1CaptureTest, CopyPutsTheUnprocessedCameraFrameOnTheClipboard) {
    useCamera(SyntheticScene::Still);
    TForm1 form(captureServices());
    state(form).mirrorcb->setChecked(true);
    state(form).grayscalecb->setChecked(true);
    Start(form);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(state(form).zoomtrack, Qt::Key_C, Qt::ControlModifier);
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    Bitmap24 camera;
    state(form).videoimage->GetBitmap(camera);
    const QImage expected = QImage(camera.data(), camera.width(), camera.height(), camera.stride(),
                                   QImage::Format_BGR888)
                                .convertToFormat(copied.format());
    EXPECT_EQ(copied, expected);
    EXPECT_NE(PackedBgr(state(form).lastbmp), PackedBgr(camera)) << "the processed picture differs";
    form.close();
}

TEST_F(Form1CaptureTest, FolderButtonsOpenTheFoldersOrSayCannotOpenFolder) {
    TForm1 form(captureServices());
    state(form).folderbtn->click();
    state(form).videosbtn->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(picturesFolder()));
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(videosFolder()));
    EXPECT_TRUE(QDir(picturesFolder()).exists()) << "a missing folder is made to be opened";
    EXPECT_TRUE(messages->entries.empty());

    openSucceeds = false;
    state(form).videosbtn->click();
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].message, "Cannot open folder");
    EXPECT_EQ(messages->entries[0].kind, MessageKind::Error);
    form.close();
}
