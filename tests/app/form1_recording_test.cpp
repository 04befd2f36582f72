// The main window's recordings: MP4s through the real FFmpeg (checked with ffprobe), the
// motion-JPEG file without a working FFmpeg, closing during a recording or its finishing, an
// unplugged camera, a full disk and an unusable videos folder.
#include "app/options_dialog.h"
#include "capture/qt/video_image_qt.h"
#include "form1_capture_fixture.h"
#include "media/qt/finish_recording.h"
#include "mylib/qt/system.h"
#include "support/qt_wait.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace pixmora;
using namespace pixmora::test;

namespace {

// A camera that stalls on request: it stays open and its stream runs, but its pictures stop
// coming (the wrapped camera's samples are dropped), as a camera that hangs without an error.
class StallingDevice : public CaptureDevice {
public:
    StallingDevice(std::unique_ptr<CaptureDevice> inner, std::shared_ptr<std::atomic<bool>> stalled,
                   std::shared_ptr<std::atomic<int64_t>> delivered)
        : m_inner(std::move(inner))
        , m_stalled(std::move(stalled))
        , m_delivered(std::move(delivered)) {}
    HResult capabilityCount(int& count) override { return m_inner->capabilityCount(count); }
    HResult capability(int index, CaptureCapability& cap) override {
        return m_inner->capability(index, cap);
    }
    HResult currentFormat(CaptureFormat& format) override { return m_inner->currentFormat(format); }
    HResult setFormat(int index) override { return m_inner->setFormat(index); }
    HResult run(SampleSink sink) override {
        // The flag is an atomic: set by the test's thread, read on the streaming thread.
        return m_inner->run([sink = std::move(sink), stalled = m_stalled,
                             delivered = m_delivered](const uint8_t* data, int32_t size) {
            if (!stalled->load()) {
                delivered->fetch_add(1);
                sink(data, size);
            }
        });
    }
    void stop() override { m_inner->stop(); }
    HResult getAmp(AmpProperty prop, AmpRange& range, int32_t& value, int32_t& flags) override {
        return m_inner->getAmp(prop, range, value, flags);
    }
    HResult setAmp(AmpProperty prop, int32_t value, int32_t flags) override {
        return m_inner->setAmp(prop, value, flags);
    }
    std::string lastError() const override { return m_inner->lastError(); }
    std::string failureText() const override { return m_inner->failureText(); }
    double frameRate() const override { return m_inner->frameRate(); }
    bool streamEnded() const override { return m_inner->streamEnded(); }

private:
    std::unique_ptr<CaptureDevice> m_inner;
    std::shared_ptr<std::atomic<bool>> m_stalled;
    std::shared_ptr<std::atomic<int64_t>> m_delivered;
};

class StallingBackend : public CaptureBackend {
public:
    explicit StallingBackend(std::shared_ptr<CaptureBackend> inner)
        : m_inner(std::move(inner)) {}
    std::shared_ptr<std::atomic<bool>> stalled = std::make_shared<std::atomic<bool>>(false);
    // Samples the camera delivered (not stalled), counted on the streaming thread.
    std::shared_ptr<std::atomic<int64_t>> delivered = std::make_shared<std::atomic<int64_t>>(0);
    HResult enumerateDevices(std::vector<std::string>& names) override {
        return m_inner->enumerateDevices(names);
    }
    HResult openDevice(int position, std::unique_ptr<CaptureDevice>& device) override {
        std::unique_ptr<CaptureDevice> inner;
        const HResult hr = m_inner->openDevice(position, inner);
        if (inner) {
            device = std::make_unique<StallingDevice>(std::move(inner), stalled, delivered);
        }
        return hr;
    }
    std::string failureText() const override { return m_inner->failureText(); }

private:
    std::shared_ptr<CaptureBackend> m_inner;
};

// Presents messages as the dialogs do: one that waits runs an event loop of its own until it is
// answered (here: once the live picture has moved on by a few frames, or after 20 s when it does
// not); one that does not wait stays open. Notes whether a message held the picture.
class PictureWatchingPresenter : public RecordingPresenter {
public:
    explicit PictureWatchingPresenter(std::function<uint64_t()> framesShown)
        : m_framesShown(std::move(framesShown)) {}
    bool pictureHeld = false;

    void showInfo(MessageKind kind, const QString& message, const QString& detail,
                  const QString& caption, int x, int y, bool relative) override {
        RecordingPresenter::showInfo(kind, message, detail, caption, x, y, relative);
        const uint64_t before = m_framesShown();
        if (!WaitUntil([&] { return m_framesShown() >= before + 3; }, 20000)) {
            pictureHeld = true;
        }
    }
    void showInfoOver(QWidget*, MessageKind kind, const QString& message, const QString& detail,
                      const QString& caption, bool wait) override {
        if (wait) {
            showInfo(kind, message, detail, caption, -1, -1, true);
        } else {
            RecordingPresenter::showInfo(kind, message, detail, caption, -1, -1, true);
        }
    }

private:
    std::function<uint64_t()> m_framesShown;
};

// Writes an executable shell script that stands in for FFmpeg; its name, or empty on failure.
QString WriteScript(const QString& script, const QByteArray& body) {
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly)) {
        return {};
    }
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

// A stand-in for FFmpeg that reports 3 s converted, then waits until `go` exists and fails.
QString WritePausingFfmpeg(const QString& script, const QString& go) {
    return WriteScript(script, "printf 'out_time_us=3000000\\nprogress=continue\\n'\n"
                               "for i in $(seq 1200); do [ -e '" +
                                   go.toUtf8() + "' ] && break; sleep 0.05; done\nexit 1\n");
}

} // namespace

// A real recording of about five seconds becomes an MP4 of the same length at the chosen size,
// every frame ("Same as input") or five a second ("5 fps") from a 30 frames a second camera.
TEST_F(Form1CaptureTest, RecordingsBecomeMp4sAsLongAsTheRecordingAtTheChosenSize) {
    const QString ffmpeg = FindFfmpegOnPath();
    ASSERT_FALSE(ffmpeg.isEmpty()) << "scripts/install-deps installs ffmpeg";
    useCamera(SyntheticScene::Motion, 30);
    TForm1 form(captureServices());
    state(form).ffmpeg = ffmpeg;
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
        state(form).outputframerate = c.rate;
        state(form).outputframesize = c.size;
        QElapsedTimer recorded;
        recorded.start();
        state(form).recordbtn->click();
        ASSERT_TRUE(form.recording());
        EXPECT_EQ(state(form).recordbtn->text(), "Stop");
        EXPECT_EQ(state(form).recordbtn->toolTip(), "Stop recording");
        EXPECT_TRUE(state(form).recordbtn->font().bold());
        EXPECT_EQ(form.captureSession().pacing(), c.rate != 0);
        WaitFor(5000);
        state(form).recordbtn->click();
        const double seconds = recorded.elapsed() / 1000.0;
        EXPECT_FALSE(form.recording());
        EXPECT_EQ(form.statusText(2), "Processing . . .");
        EXPECT_EQ(state(form).recordbtn->text(), "Record");
        EXPECT_FALSE(state(form).recordbtn->font().bold());
        EXPECT_FALSE(state(form).flashtimer.isActive());
        ASSERT_TRUE(Finished(form));
        EXPECT_TRUE(form.statusText(2).isEmpty());

        const auto probe = Probe(video(c.name));
        EXPECT_EQ(probe.value("width"), c.width);
        EXPECT_EQ(probe.value("height"), c.height);
        const double duration = probe.value("duration").toDouble();
        EXPECT_NEAR(duration, seconds, seconds * 0.05)
            << "frames " << form.captureSession().recorder().queue().pushed();
        if (c.rate == 2) {
            // Five a second, not the camera's thirty.
            EXPECT_NEAR(probe.value("nb_read_frames").toDouble() / duration, 5.0, 0.5);
        }
    }
    EXPECT_FALSE(QFile::exists(state(form).tmpmjpeg)) << "a converted recording releases the file";
    EXPECT_TRUE(messages->entries.empty());
    form.close();
}

// Without FFmpeg the motion-JPEG file itself goes into the videos folder, holding every frame
// that was queued; a conversion that fails does the same and says so once.
TEST_F(Form1CaptureTest, WithoutAWorkingFfmpegTheMotionJpegFileHoldsEveryQueuedFrame) {
    const QString failing =
        WriteScript(home.filePath("failing-ffmpeg"), "echo 'Unknown encoder' >&2\nexit 1\n");
    ASSERT_FALSE(failing.isEmpty());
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
        {"FFmpeg exits with 1", failing, "output_0000001.mjpeg", true},
        {"FFmpeg not executable", notExecutable.fileName(), "output_0000002.mjpeg", true},
    };
    TForm1 form(captureServices());
    Start(form);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages->entries.clear();
        state(form).ffmpeg = c.ffmpeg;
        state(form).recordbtn->click();
        ASSERT_TRUE(
            WaitUntil([&] { return form.captureSession().recorder().queue().pushed() >= 10; }));
        state(form).recordbtn->click();
        ASSERT_TRUE(Finished(form));
        const auto probe = Probe(video(c.name));
        EXPECT_EQ(probe.value("nb_read_frames").toLongLong(),
                  form.captureSession().recorder().queue().pushed());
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

// Closing the window during a recording stops and finishes it before the window is gone and
// before the settings are written: the close itself is refused, and the window closes by itself
// once the MP4 is made.
TEST_F(Form1CaptureTest, ClosingTheWindowWhileRecordingFinishesTheRecordingFirst) {
    {
        TForm1 form(captureServices());
        state(form).ffmpeg = FindFfmpegOnPath();
        Start(form);
        state(form).recordbtn->click();
        ASSERT_TRUE(
            WaitUntil([&] { return form.captureSession().recorder().queue().pushed() >= 5; }));
        EXPECT_FALSE(form.close()) << "the window went before its recording was finished";
        EXPECT_FALSE(form.recording());
        EXPECT_TRUE(form.isVisible());
        ASSERT_TRUE(WaitUntil([&] { return !form.isVisible(); }, 120000));
        EXPECT_TRUE(QFile::exists(video("output_0000000.mp4")));
        EXPECT_TRUE(form.RecordProcessingFinished());
    }
    EXPECT_TRUE(readIni().contains("OutputFrameSize=2"));
    EXPECT_LE(QFileInfo(video("output_0000000.mp4")).lastModified(),
              QFileInfo(iniPath()).lastModified());
}

// Closing the window while the stopped recording is being finished, in the pause after the
// writer's end or while FFmpeg converts: the window stays until the MP4 is made, then closes by
// itself, once; the camera stops and the settings are written as on any close.
TEST_F(Form1CaptureTest, ClosingTheWindowDuringFinishingClosesItOnceTheVideoIsMade) {
    const struct {
        const char* what;
        std::function<bool(TForm1&)> closeNow;
    } cases[] = {
        {"in the pause",
         [](TForm1& form) {
             return form.captureSession().recorder().state() == Recorder::State::Finishing;
         }},
        {"while FFmpeg runs",
         [](TForm1& form) { return form.statusText(2).startsWith(" Converting "); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(videosFolder()).removeRecursively();
        TForm1 form(captureServices());
        state(form).ffmpeg = FindFfmpegOnPath();
        Start(form);
        state(form).recordbtn->click();
        ASSERT_TRUE(
            WaitUntil([&] { return form.captureSession().recorder().queue().pushed() >= 5; }));
        state(form).recordbtn->click();
        int closedSignals = 0;
        QObject::connect(&form, &TForm1::closed, [&] { ++closedSignals; });
        bool closeRefused = false;
        bool tried = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!tried && c.closeNow(form)) {
                tried = true;
                closeRefused = !form.close();
                EXPECT_TRUE(form.isVisible());
            }
        });
        poll.start(5);
        ASSERT_TRUE(WaitUntil([&] { return !form.isVisible(); }, 120000));
        EXPECT_TRUE(tried);
        EXPECT_TRUE(closeRefused);
        EXPECT_EQ(closedSignals, 1);
        EXPECT_TRUE(QFile::exists(video("output_0000000.mp4")));
        EXPECT_TRUE(form.RecordProcessingFinished());
        EXPECT_FALSE(state(form).videoimage && state(form).videoimage->VideoRunning())
            << "the camera runs on";
        EXPECT_TRUE(readIni().contains("OutputFrameRate=0"));
        EXPECT_TRUE(messages->entries.empty());
    }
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
    state(form).recordbtn->click();
    ASSERT_TRUE(form.recording());
    // The stream ends; then the system reports the device gone.
    ASSERT_TRUE(WaitUntil([&] { return !form.statusNote().isEmpty(); }, 15000));
    backend->setDevices(Devices({Camera("Staying Camera")}));
    devices->Push(FakeDeviceMonitor::Camera(false, "Leaving Camera"));
    ASSERT_TRUE(WaitUntil([&] { return !form.recording(); }));
    ASSERT_TRUE(Finished(form));
    const int64_t frames = form.captureSession().recorder().queue().pushed();
    EXPECT_GT(frames, 0);
    const QStringList videos = Files(videosFolder());
    ASSERT_EQ(videos.size(), 1);
    if (videos[0].endsWith(".mjpeg")) {
        EXPECT_EQ(Probe(video("output_0000000.mjpeg")).value("nb_read_frames").toLongLong(),
                  frames);
    }
    ASSERT_TRUE(
        WaitUntil([&] { return state(form).camerascb->currentText() == "Staying Camera"; }));
    form.close();
}

// The window falls behind the camera (its thread held as by a busy machine), yet the recording
// takes every frame the camera delivered, each once: only drawing is left out.
TEST_F(Form1CaptureTest, ARecordingTakesEveryFrameWhileTheWindowFallsBehind) {
    const QString ffmpeg = FindFfmpegOnPath();
    ASSERT_FALSE(ffmpeg.isEmpty()) << "scripts/install-deps installs ffmpeg";
    useCamera(SyntheticScene::Motion, 15);
    auto camera = std::make_shared<StallingBackend>(backend);
    Form1Services s = captureServices();
    s.backend = camera;
    TForm1 form(std::move(s));
    state(form).ffmpeg = ffmpeg;
    state(form).outputframesize = 0;
    state(form).outputframerate = 0; // every frame
    Start(form);
    state(form).recordbtn->click();
    ASSERT_TRUE(form.recording());
    ASSERT_TRUE(WaitUntil([&] { return form.captureSession().recorder().queue().pushed() >= 3; }));
    // Counts are compared between two pauses of the camera, once every frame is handled.
    const auto settle = [&] {
        camera->stalled->store(true);
        WaitFor(400);
        ASSERT_TRUE(WaitUntil([&] { return state(form).videoimage->FramesWaiting() == 0; }));
    };
    settle();
    const int64_t delivered0 = camera->delivered->load();
    const int64_t pushed0 = form.captureSession().recorder().queue().pushed();
    const uint64_t converted0 = state(form).videoimage->FramesConverted();
    const int64_t skipped0 = state(form).videoimage->TotalFramesSkipped();
    camera->stalled->store(false);
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150)); // frames wait meanwhile
        WaitFor(150);
    }
    settle();
    const int64_t delivered = camera->delivered->load() - delivered0;
    EXPECT_GT(delivered, 10);
    EXPECT_EQ(state(form).videoimage->TotalFramesSkipped() - skipped0, 0);
    EXPECT_EQ(form.captureSession().recorder().queue().pushed() - pushed0, delivered);
    EXPECT_EQ(static_cast<int64_t>(state(form).videoimage->FramesConverted() - converted0),
              delivered)
        << "a frame was handed over twice or not at all";
    form.StopRecording();
    ASSERT_TRUE(Finished(form));
    form.close();
}

// A camera that stops sending pictures during a recording, without any device event (a stall,
// or an unplug where udev is absent): the recording stops at once, is finished with the frames it
// has, and says why in one message; the video lasts as long as its frames.
TEST_F(Form1CaptureTest, ACameraThatStopsDuringARecordingEndsTheRecordingAtOnce) {
    const QString ffmpeg = FindFfmpegOnPath();
    ASSERT_FALSE(ffmpeg.isEmpty()) << "scripts/install-deps installs ffmpeg";
    const struct {
        const char* what;
        bool stall; // else the camera is unplugged after its 60th frame
        const char* why;
    } cases[] = {
        {"unplugged, no device event", false, "The camera \"Test Camera\" was disconnected."},
        {"stalled", true, "The camera \"Test Camera\" sent no picture for "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(videosFolder()).removeRecursively();
        messages->entries.clear();
        useCamera(c.stall ? SyntheticScene::Motion : SyntheticScene::Unplug, 15, 60);
        auto stalling = std::make_shared<StallingBackend>(backend);
        // The frame sources' clock runs ahead of the real one by `ahead`: time for the stream
        // watch passes without waiting for it.
        auto ahead = std::make_shared<std::atomic<uint32_t>>(0);
        Form1Services s = captureServices();
        s.backend = stalling;
        s.tickMs = [ahead] { return monotonicTickMs() + ahead->load(); };
        TForm1 form(std::move(s));
        state(form).ffmpeg = ffmpeg;
        state(form).outputframesize = 0;
        Start(form);
        state(form).recordbtn->click();
        ASSERT_TRUE(form.recording());
        ASSERT_TRUE(
            WaitUntil([&] { return form.captureSession().recorder().queue().pushed() >= 10; }));
        if (c.stall) {
            stalling->stalled->store(true);
        }
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (c.stall) {
                    ahead->fetch_add(250);
                }
                return !form.recording();
            },
            30000))
            << "the recording went on over a frozen picture";
        EXPECT_EQ(state(form).recordbtn->text(), "Record");
        ASSERT_TRUE(Finished(form));
        EXPECT_TRUE(form.statusText(2).isEmpty()) << "the recording clock stopped";
        EXPECT_TRUE(form.statusNote().startsWith(c.why)) << form.statusNote().toStdString();
        ASSERT_EQ(messages->entries.size(), 1u);
        EXPECT_EQ(messages->entries[0].message, "The recording stopped early");
        const int64_t frames = form.captureSession().recorder().queue().pushed();
        EXPECT_TRUE(messages->entries[0].detail.startsWith(c.why))
            << messages->entries[0].detail.toStdString();
        EXPECT_TRUE(messages->entries[0].detail.endsWith(
            QStringLiteral(" The %1 frames recorded until then were kept.").arg(frames)))
            << messages->entries[0].detail.toStdString();
        const auto probe = Probe(video("output_0000000.mp4"));
        EXPECT_EQ(probe.value("nb_read_frames").toLongLong(), frames);
        // Every frame of a 15 frames a second camera was recorded: the video lasts that long.
        EXPECT_NEAR(probe.value("duration").toDouble(), frames / 15.0, frames / 15.0 * 0.15);
        form.close();
    }
}

// A recording that can be neither converted nor moved is told once, and the box does not hold
// the live picture, also when the finishing step runs inside a frame's message processing (where
// the writer's posted end often lands in the running program).
TEST_F(Form1CaptureTest, ARecordingThatCannotBeSavedIsToldOnceWithoutHoldingThePicture) {
    const QString failing = WriteScript(home.filePath("failing-ffmpeg"),
                                        "echo 'No space left on device' >&2\nexit 1\n");
    ASSERT_FALSE(failing.isEmpty());
    QFile blocker(home.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const TForm1* watched = nullptr;
    auto watching = std::make_unique<PictureWatchingPresenter>([&watched]() -> uint64_t {
        return watched && state(*watched).videoimage ? state(*watched).videoimage->FramesConverted()
                                                     : 0;
    });
    PictureWatchingPresenter* presenter = watching.get();
    auto fixturePresenter = SetMessagePresenter(std::move(watching)); // kept until the end
    TForm1 form(captureServices());
    watched = &form;
    state(form).videosfolder = home.filePath("blocker/videos");
    Start(form);
    const struct {
        const char* what;
        QString ffmpeg;
        const char* message;
    } cases[] = {
        {"no FFmpeg", QString(), "Could not move file into videos folder"},
        {"FFmpeg fails", failing, "The recording could not be converted to MP4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        presenter->entries.clear();
        presenter->pictureHeld = false;
        state(form).ffmpeg = c.ffmpeg;
        state(form).recordbtn->click();
        ASSERT_TRUE(
            WaitUntil([&] { return form.captureSession().recorder().queue().pushed() >= 5; }));
        state(form).recordbtn->click();
        // Frames handed to the window by hand, as the frame source hands them, until the
        // finishing step has run inside one of them.
        QDeadlineTimer deadline(120000);
        while (form.captureSession().recorder().state() != Recorder::State::Idle &&
               !deadline.hasExpired()) {
            state(form).framect = 0; // every frame handles the pending events
            state(form).videoimage->FrameMessageProc();
        }
        ASSERT_TRUE(Finished(form));
        ASSERT_EQ(presenter->entries.size(), 1u);
        EXPECT_EQ(presenter->entries[0].message, c.message);
        EXPECT_FALSE(presenter->pictureHeld) << "the message box held the live picture";
        const uint64_t shown = state(form).videoimage->FramesConverted();
        EXPECT_TRUE(WaitUntil([&] {
            return state(form).videoimage->FramesConverted() >= shown + 3;
        })) << "no picture while the message is up";
    }
    form.close();
}

// While FFmpeg converts, status panel 2 says so: " Converting 00:03 of 00:05".
TEST_F(Form1CaptureTest, TheConversionsProgressSaysWhatItIs) {
    const QString go = home.filePath("go");
    TForm1 form(captureServices());
    state(form).ffmpeg = WritePausingFfmpeg(home.filePath("pausing-ffmpeg"), go);
    ASSERT_FALSE(state(form).ffmpeg.isEmpty());
    Start(form);
    state(form).recordbtn->click();
    // Four seconds or so: the total shown is above the 3 s that FFmpeg reports.
    ASSERT_TRUE(WaitUntil([&] { return form.captureSession().recorder().queue().pushed() >= 60; }));
    state(form).recordbtn->click();
    // FFmpeg runs while the window handles its events: the panel is read from a timer, and
    // FFmpeg is let go once the progress was seen.
    QString shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (shown.isEmpty() && form.statusText(2).contains(QStringLiteral("00:03 of "))) {
            shown = form.statusText(2);
            QFile(go).open(QIODevice::WriteOnly);
        }
    });
    poll.start(20);
    ASSERT_TRUE(Finished(form));
    poll.stop();
    EXPECT_TRUE(shown.startsWith(QStringLiteral(" Converting 00:03 of 00:0")))
        << "status panel 2 said \"" << shown.toStdString() << "\"";
    EXPECT_TRUE(form.statusText(2).isEmpty());
    form.close();
}

// A full disk during the recording (a file size limit here): the recording ends by itself, the
// frames written until then are kept in the videos folder, and the user is told once.
TEST_F(Form1CaptureTest, AFullDiskEndsTheRecordingAndKeepsItsFrames) {
    TForm1 form(captureServices());
    state(form).ffmpeg.clear();
    state(form).outputframesize = 0;
    Start(form);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 200 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    state(form).recordbtn->click();
    const bool ended = WaitUntil([&] { return !form.recording(); }, 60000);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_TRUE(ended) << "the recording went on after writing failed";
    EXPECT_EQ(state(form).recordbtn->text(), "Record");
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
        state(form).ffmpeg.clear();
        state(form).videosfolder = home.filePath("blocker/videos");
        Start(form);
        tmp = state(form).tmpmjpeg;
        state(form).recordbtn->click();
        ASSERT_TRUE(
            WaitUntil([&] { return form.captureSession().recorder().queue().pushed() >= 5; }));
        state(form).recordbtn->click();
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
