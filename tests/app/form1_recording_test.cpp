// The main window's recordings: MP4s through the real FFmpeg (checked with ffprobe), the
// motion-JPEG file without a working FFmpeg, closing during a recording or its finishing, an
// unplugged camera, a full disk and an unusable videos folder.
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

// A real recording of about five seconds becomes an MP4 of the same length at the chosen size,
// every frame ("Same as input") or five a second ("5 fps") from a 30 frames a second camera.
TEST_F(Form1CaptureTest, RecordingsBecomeMp4sAsLongAsTheRecordingAtTheChosenSize) {
    const QString ffmpeg = FindFfmpegOnPath();
    ASSERT_FALSE(ffmpeg.isEmpty()) << "scripts/install-deps installs ffmpeg";
    useCamera(SyntheticScene::Motion, 30);
    TForm1 form(captureServices());
    form.ffmpeg = ffmpeg;
    Start(form);
    const struct {
        int rate;
        int size;
        const char* name;
        const char* width;
        const char* height;
    } cases[] = {
        {0, 1, "output_0000000.mp4", "896", "504"},
        {2, 3, "output_0000001.mp4", "1280", "720"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.outputframerate = c.rate;
        form.outputframesize = c.size;
        QElapsedTimer recorded;
        recorded.start();
        form.recordbtn->click();
        ASSERT_TRUE(form.recording);
        EXPECT_EQ(form.recordbtn->text(), "Stop");
        EXPECT_EQ(form.recordbtn->toolTip(), "Stop recording");
        EXPECT_TRUE(form.recordbtn->font().bold());
        EXPECT_EQ(form.frameratetimer.isActive(), c.rate != 0);
        WaitFor(5000);
        form.recordbtn->click();
        const double seconds = recorded.elapsed() / 1000.0;
        EXPECT_FALSE(form.recording);
        EXPECT_EQ(form.statusText(2), "Processing . . .");
        EXPECT_EQ(form.recordbtn->text(), "Record");
        EXPECT_FALSE(form.recordbtn->font().bold());
        EXPECT_FALSE(form.flashtimer.isActive());
        ASSERT_TRUE(Finished(form));
        EXPECT_TRUE(form.statusText(2).isEmpty());

        const auto probe = Probe(video(c.name));
        EXPECT_EQ(probe.value("width"), c.width);
        EXPECT_EQ(probe.value("height"), c.height);
        const double duration = probe.value("duration").toDouble();
        EXPECT_NEAR(duration, seconds, seconds * 0.05)
            << "frames " << form.recorder().queue().pushed();
        if (c.rate == 2) {
            // Five a second, not the camera's thirty.
            EXPECT_NEAR(probe.value("nb_read_frames").toDouble() / duration, 5.0, 0.5);
        }
    }
    EXPECT_FALSE(QFile::exists(form.tmpmjpeg)) << "a converted recording releases the file";
    EXPECT_TRUE(messages->entries.empty());
    form.close();
}

// Without FFmpeg the motion-JPEG file itself goes into the videos folder, holding every frame
// that was queued; a conversion that fails does the same and says so once.
TEST_F(Form1CaptureTest, WithoutAWorkingFfmpegTheMotionJpegFileHoldsEveryQueuedFrame) {
    QFile failing(home.filePath("failing-ffmpeg"));
    ASSERT_TRUE(failing.open(QIODevice::WriteOnly));
    failing.write("#!/bin/sh\necho 'Unknown encoder' >&2\nexit 1\n");
    failing.close();
    failing.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile notExecutable(home.filePath("plain-file"));
    ASSERT_TRUE(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.close();

    const struct {
        const char* what;
        QString ffmpeg;
        const char* name;
        bool message;
    } cases[] = {
        {"no FFmpeg", QString(), "output_0000000.mjpeg", false},
        {"FFmpeg exits with 1", failing.fileName(), "output_0000001.mjpeg", true},
        {"FFmpeg not executable", notExecutable.fileName(), "output_0000002.mjpeg", true},
    };
    TForm1 form(captureServices());
    Start(form);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages->entries.clear();
        form.ffmpeg = c.ffmpeg;
        form.recordbtn->click();
        ASSERT_TRUE(WaitUntil([&] { return form.recorder().queue().pushed() >= 10; }));
        form.recordbtn->click();
        ASSERT_TRUE(Finished(form));
        const auto probe = Probe(video(c.name));
        EXPECT_EQ(probe.value("nb_read_frames").toLongLong(), form.recorder().queue().pushed());
        EXPECT_EQ(probe.value("width"), "960");
        ASSERT_EQ(messages->entries.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(messages->entries[0].message, "The recording could not be converted to MP4");
            EXPECT_TRUE(messages->entries[0].detail.contains(c.name));
        }
    }
    EXPECT_EQ(Files(videosFolder()),
              QStringList({"output_0000000.mjpeg", "output_0000001.mjpeg", "output_0000002.mjpeg"}))
        << "no partial MP4 is left";
    form.close();
}

// Closing the window during a recording finishes it before the window is gone and before the
// settings are written.
TEST_F(Form1CaptureTest, ClosingTheWindowWhileRecordingFinishesTheRecordingFirst) {
    {
        TForm1 form(captureServices());
        form.ffmpeg = FindFfmpegOnPath();
        Start(form);
        form.recordbtn->click();
        ASSERT_TRUE(WaitUntil([&] { return form.recorder().queue().pushed() >= 5; }));
        form.close();
        EXPECT_TRUE(QFile::exists(video("output_0000000.mp4")));
        EXPECT_TRUE(form.RecordProcessingFinished);
    }
    EXPECT_TRUE(readIni().contains("OutputFrameSize=2"));
    EXPECT_LE(QFileInfo(video("output_0000000.mp4")).lastModified(),
              QFileInfo(iniPath()).lastModified());
}

// Closing the window while the stopped recording is being finished (FFmpeg runs inside the
// event loop): the window stays until the MP4 is made, then closes by itself.
TEST_F(Form1CaptureTest, ClosingTheWindowDuringFinishingClosesItOnceTheVideoIsMade) {
    TForm1 form(captureServices());
    form.ffmpeg = FindFfmpegOnPath();
    Start(form);
    form.recordbtn->click();
    ASSERT_TRUE(WaitUntil([&] { return form.recorder().queue().pushed() >= 5; }));
    form.recordbtn->click();
    // Fires inside the finishing step's own waiting.
    bool closeRefused = false;
    bool tried = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!tried && form.recorder().state() == Recorder::State::Finishing) {
            tried = true;
            closeRefused = !form.close();
            EXPECT_TRUE(form.isVisible());
        }
    });
    poll.start(20);
    ASSERT_TRUE(WaitUntil([&] { return !form.isVisible(); }, 120000));
    EXPECT_TRUE(tried);
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(QFile::exists(video("output_0000000.mp4")));
    EXPECT_TRUE(readIni().contains("OutputFrameRate=0"));
}

// The camera unplugged during a recording: the recording ends with the frames it has and the
// window goes on with the camera that is left.
TEST_F(Form1CaptureTest, CameraUnpluggedWhileRecordingKeepsWhatWasRecorded) {
    SyntheticDeviceSetup leaving = Camera("Leaving Camera");
    leaving.scene = SyntheticScene::Unplug;
    leaving.unplugAfterFrames = 40;
    backend->setDevices(Devices({leaving, Camera("Staying Camera")}));
    TForm1 form(captureServices());
    Start(form);
    form.recordbtn->click();
    ASSERT_TRUE(form.recording);
    // The stream ends; then the system reports the device gone.
    ASSERT_TRUE(WaitUntil([&] { return !form.statusNote().isEmpty(); }, 15000));
    backend->setDevices(Devices({Camera("Staying Camera")}));
    devices->Push(FakeDeviceMonitor::Camera(false, "Leaving Camera"));
    ASSERT_TRUE(WaitUntil([&] { return !form.recording; }));
    ASSERT_TRUE(Finished(form));
    const int64_t frames = form.recorder().queue().pushed();
    EXPECT_GT(frames, 0);
    const QStringList videos = Files(videosFolder());
    ASSERT_EQ(videos.size(), 1);
    if (videos[0].endsWith(".mjpeg")) {
        EXPECT_EQ(Probe(video("output_0000000.mjpeg")).value("nb_read_frames").toLongLong(),
                  frames);
    }
    ASSERT_TRUE(WaitUntil([&] { return form.camerascb->currentText() == "Staying Camera"; }));
    form.close();
}

// A full disk during the recording (a file size limit here): the recording ends by itself, the
// frames written until then are kept in the videos folder, and the user is told once.
TEST_F(Form1CaptureTest, AFullDiskEndsTheRecordingAndKeepsItsFrames) {
    TForm1 form(captureServices());
    form.ffmpeg.clear();
    form.outputframesize = 0;
    Start(form);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 200 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    form.recordbtn->click();
    const bool ended = WaitUntil([&] { return !form.recording; }, 60000);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_TRUE(ended) << "the recording went on after writing failed";
    EXPECT_EQ(form.recordbtn->text(), "Record");
    ASSERT_TRUE(Finished(form));
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].message, "The recording stopped early");
    const auto probe = Probe(video("output_0000000.mjpeg"));
    EXPECT_GT(probe.value("nb_read_frames").toInt(), 0);
    EXPECT_LE(QFileInfo(video("output_0000000.mjpeg")).size(), 200 * 1024);
    form.close();
}

// A videos folder that cannot be made: the move fails with its message and the recording stays
// in the temporary file; the next start saves it into a usable videos folder and says so.
TEST_F(Form1CaptureTest, UnusableVideosFolderKeepsTheRecordingForTheNextStart) {
    QFile blocker(home.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString tmp;
    {
        TForm1 form(captureServices());
        form.ffmpeg.clear();
        form.videosfolder = home.filePath("blocker/videos");
        Start(form);
        tmp = form.tmpmjpeg;
        form.recordbtn->click();
        ASSERT_TRUE(WaitUntil([&] { return form.recorder().queue().pushed() >= 5; }));
        form.recordbtn->click();
        ASSERT_TRUE(Finished(form));
        ASSERT_EQ(messages->entries.size(), 1u);
        EXPECT_EQ(messages->entries[0].message, "Could not move file into videos folder");
        EXPECT_EQ(messages->entries[0].detail, tmp);
        EXPECT_GT(QFileInfo(tmp).size(), 0);
        form.close();
    }
    messages->entries.clear();
    TForm1 again(captureServices());
    EXPECT_TRUE(QFile::exists(video("output_0000000.mjpeg"))) << "saved at start-up";
    EXPECT_TRUE(messages->entries.empty()) << "told only over the shown window";
    again.show();
    ASSERT_TRUE(WaitUntil([&] { return !messages->entries.empty(); }));
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].message, "A recording that was not finished has been saved");
    EXPECT_EQ(messages->entries[0].detail, video("output_0000000.mjpeg"));
    EXPECT_GT(Probe(video("output_0000000.mjpeg")).value("nb_read_frames").toInt(), 0);
    EXPECT_FALSE(QFile::exists(tmp));
    again.close();
}
