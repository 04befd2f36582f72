// Finishing with the real FFmpeg and ffprobe: recordings made by the writer from frames on a fake
// clock, converted or moved, and every way the conversion can fail.
#include "media/file_ops.h"
#include "media/qt/ffmpeg_runner.h"
#include "media/qt/finish_recording.h"

#include "media_test_support.h"
#include "mylib/qt/log_qt.h"
#include "support/camera_picture.h"
#include "support/qt_wait.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>

#include <filesystem>
#include <fstream>
#include <optional>

using namespace pixmora;
using pixmora::test::TempDir;
namespace fs = std::filesystem;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Empty when Qt's findExecutable finds no ffmpeg on the search path.
QString SystemFfmpeg() {
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

// Writes a shell script into dir and sets its permissions; the stream is a temporary destroyed at
// the end of its statement, so the file is complete and closed before the permissions change. The
// default owner_all makes it runnable; owner_read alone does not.
std::string Script(const TempDir& dir, const std::string& name, const std::string& body,
                   fs::perms perms = fs::perms::owner_all) {
    const std::string path = dir.file(name);
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, perms);
    return path;
}

// A recording as the main window makes it: a camera delivering `cameraFps` frames a second for
// `seconds` of fake time; with a rate index above 0 a frame is queued only when the frame-rate
// timer has ticked since the last one (FrameDue). The writer's end is posted to this thread's event
// loop, as the program posts FinishRecording.
struct Recording {
    // Declared before recorder, since members initialize in declaration order and the recorder's
    // path comes from dir.
    TempDir dir{"finish"};
    int64_t nowUs = 0;
    // The recorder reads time from nowUs, so every timestamp comes from the loop in record, not
    // from the real clock.
    Recorder recorder{dir.file("cache/tmp.mjpeg"), [this] { return nowUs; }};
    RecordingSummary summary;

    void record(double seconds, int cameraFps, int rateIndex, int sizeIndex, bool motion = false) {
        bool ended = false;
        // The end callback only posts to the event loop; ended is set when processEvents below
        // runs the posted call on this thread.
        ASSERT_EQ(recorder.start(motion,
                                 [&ended] {
                                     QMetaObject::invokeMethod(
                                         qApp, [&ended] { ended = true; }, Qt::QueuedConnection);
                                 }),
                  "");
        // When the interval is 0 every frame is queued; the 150-frame case below shows that index
        // 0 does this.
        const int intervalUs = RecordingIntervalMs(rateIndex) * 1000;
        // Worked for the 5 fps case: ticks fall every 200000 us, frames come every 33333 us, the
        // first due frame is frame 6 at 200000 us, and the ticks up to 4.8 s all come before the
        // last frame at 4966666 us, giving 24 frames.
        int64_t nextTickUs = intervalUs;
        bool frameDue = false;
        const int frames = static_cast<int>(seconds * cameraFps);
        const Bitmap24 scene = test_support::MakeCameraPicture(640, 480, 3);
        Bitmap24 frame;
        for (int k = 0; k < frames; ++k) {
            nowUs = int64_t(k) * 1'000'000 / cameraFps;
            // Catches up on every tick passed since the last frame; several missed ticks still
            // make only one due frame, since frameDue is a flag.
            while (intervalUs > 0 && nowUs >= nextTickUs) {
                frameDue = true;
                nextTickUs += intervalUs;
            }
            if (intervalUs > 0 && !frameDue) {
                continue;
            }
            frameDue = false;
            // Each frame starts from the unchanged scene, so only the bar's position differs
            // between frames.
            frame.assign(scene);
            // something moves: a bright bar sweeping across
            for (int y = 0; y < frame.height(); ++y) {
                // The bar starts before column 600 and is 40 pixels wide, so it stays inside the
                // 640-pixel rows.
                std::fill_n(frame.row(y) + 3 * ((k * 7) % 600), 3 * 40, uint8_t(250));
            }
            ASSERT_GT(recorder.handOff(frame, sizeIndex), 0);
        }
        // The clock moves to the full length before stop, so anything the recorder reads at stop
        // sees the recording's whole length.
        nowUs = static_cast<int64_t>(seconds * 1e6);
        recorder.stop();
        QElapsedTimer waited;
        waited.start();
        // Waits up to 60 s of real time, handling events, for the posted end.
        while (!ended && waited.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        ASSERT_TRUE(ended);
        // Read only after the writer ended, so the summary holds its final counts.
        summary = recorder.writerEnded();
    }

    FinishRequest request(const QString& ffmpeg, int rateIndex = 0) const {
        FinishRequest r;
        r.tmpmjpeg = Q(recorder.tmpmjpeg());
        r.videosFolder = Q(dir.file("Videos"));
        r.ffmpeg = ffmpeg;
        r.outputbitrate = 2400;
        r.outputframerate = rateIndex;
        r.currentFps = 30;
        r.summary = summary;
        return r;
    }
};

// Starts the finishing step and waits, handling events, until it reports; progress (may be null)
// collects FFmpeg's status texts.
FinishOutcome Finish(const FinishRequest& request, QStringList* progress = nullptr) {
    // The lambdas capture locals by reference; Qt drops their connections when files is destroyed
    // on return.
    FinishRecordingFiles files;
    std::optional<FinishOutcome> outcome;
    QObject::connect(&files, &FinishRecordingFiles::progress, [&](const QString& text) {
        if (progress) {
            *progress << text;
        }
    });
    QObject::connect(&files, &FinishRecordingFiles::finished,
                     [&](const FinishOutcome& o) { outcome = o; });
    files.start(request);
    // finished must come from the event loop, never synchronously inside start.
    EXPECT_FALSE(outcome) << "finished() came inside start()";
    EXPECT_TRUE(test::WaitUntil([&] { return outcome.has_value(); }, 120000));
    EXPECT_FALSE(files.running());
    // On a timeout a default outcome is returned, and the wait above has already failed the test.
    return outcome.value_or(FinishOutcome());
}

// Runs FFmpeg and waits, handling events, until it reports.
FfmpegRunResult RunFfmpeg(const QString& program, int64_t totalUs,
                          QStringList* progress = nullptr) {
    FfmpegRunner runner;
    std::optional<FfmpegRunResult> result;
    int reports = 0;
    QObject::connect(&runner, &FfmpegRunner::progress, [&](const QString& text) {
        if (progress) {
            *progress << text;
        }
    });
    QObject::connect(&runner, &FfmpegRunner::finished, [&](const FfmpegRunResult& r) {
        result = r;
        ++reports;
    });
    runner.start(program, {}, totalUs);
    EXPECT_FALSE(result) << "finished() came inside start()";
    EXPECT_TRUE(test::WaitUntil([&] { return result.has_value(); }, 60000));
    // A further 50 ms of events gives a second finished a chance to show up in reports.
    test::WaitFor(50);
    EXPECT_EQ(reports, 1) << "finished() once";
    EXPECT_FALSE(runner.running());
    return result.value_or(FfmpegRunResult());
}

} // namespace

// One parameter set: the rate index, the frames the recording must queue, and the total that
// ProgressText must show.
struct ConversionCase {
    const char* name;
    int rateIndex;
    int framesQueued; // at "5 fps" the first frame queued is the first after the timer's first tick
    const char* total; // the video's length: the frames at the rate they were queued
};

class ConversionToMp4 : public ::testing::TestWithParam<ConversionCase> {};

// A recording at size index 2 must come out 960x540 and about 5 s long, whatever the rate.
TEST_P(ConversionToMp4, LastsAsLongAsTheRecordingAtTheChosenSize) {
    const ConversionCase& c = GetParam();
    Recording rec;
    rec.record(5.0, 30, c.rateIndex, 2); // "960 x 540 (LowHD, 16:9)"
    ASSERT_EQ(rec.summary.framesQueued, c.framesQueued);
    ASSERT_EQ(rec.summary.framesWritten, c.framesQueued);

    QStringList progress;
    const FinishOutcome out = Finish(rec.request(SystemFfmpeg(), c.rateIndex), &progress);
    EXPECT_TRUE(out.message.isEmpty()) << out.message.toStdString() << out.detail.toStdString();
    ASSERT_TRUE(out.converted);
    EXPECT_EQ(out.outputFile, Q(rec.dir.file("Videos/output_0000000.mp4")));
    const double duration = test::ProbeDuration(out.outputFile.toStdString());
    // The 5 fps case lasts 4.8 s, inside the 0.25 s tolerance.
    EXPECT_NEAR(duration, 5.0, 0.25) << "ffprobe duration";
    EXPECT_EQ(test::ProbeSize(out.outputFile.toStdString()), "960x540");
    EXPECT_FALSE(fs::exists(rec.recorder.tmpmjpeg())) << "a converted recording releases the file";
    ASSERT_FALSE(progress.isEmpty());
    // 4.8 s shows as 00:04 because ProgressText drops the fraction, just as 65.9 s gives 01:05.
    EXPECT_EQ(progress.first(), QStringLiteral("00:00 of ") + c.total);
    EXPECT_TRUE(progress.last().endsWith(QStringLiteral(" of ") + c.total))
        << progress.last().toStdString();
}

// The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Rates, ConversionToMp4,
                         ::testing::Values(ConversionCase{"same_as_input_30fps", 0, 150, "00:05"},
                                           // 24 frames, 0.2 s apart: 4.8 s
                                           ConversionCase{"5fps", 2, 24, "00:04"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A motion recording with 2 s before its trigger: the MP4 holds the frames of the 2 s before the
// trigger and of the 2 s after it at the camera's rate, so it lasts 4 s (within one frame). (Which
// pictures come first is tested on the recorder.)
TEST(FinishRecording, AMotionMp4StartsTheSecondsBeforeItsTrigger) {
    const QString ffmpeg = SystemFfmpeg();
    if (ffmpeg.isEmpty()) {
        GTEST_SKIP() << "no ffmpeg on the search path";
    }
    Recording rec;
    // Kept pictures are limited to the 2 s before the start.
    rec.recorder.setSecondsBefore(2);
    const int fps = 30;
    const Bitmap24 scene = test_support::MakeCameraPicture(320, 240, 3);
    // Frame k: the scene with a bar growing every tenth frame.
    const auto frame = [&](int k) {
        Bitmap24 f;
        f.assign(scene);
        for (int y = 0; y < std::min(240, 4 * (k / 10)); ++y) {
            std::fill_n(f.row(y), 3 * 20, uint8_t(255));
        }
        return f;
    };
    // 3 s of watching, then the trigger at frame 90, then 2 s of recording.
    for (int k = 0; k < 90; ++k) {
        rec.nowUs = int64_t(k) * 1'000'000 / fps;
        rec.recorder.keepBeforeTrigger(frame(k), 0, 0);
    }
    // The clock is set to the trigger time before start, so the kept seconds count back from it.
    rec.nowUs = int64_t(90) * 1'000'000 / fps;
    bool ended = false;
    ASSERT_EQ(rec.recorder.start(true,
                                 [&ended] {
                                     QMetaObject::invokeMethod(
                                         qApp, [&ended] { ended = true; }, Qt::QueuedConnection);
                                 }),
              "");
    for (int k = 90; k < 150; ++k) {
        rec.nowUs = int64_t(k) * 1'000'000 / fps;
        ASSERT_GT(rec.recorder.handOff(frame(k), 0), 0);
    }
    rec.recorder.stop();
    ASSERT_TRUE(test::WaitUntil([&] { return ended; }, 60000));
    rec.summary = rec.recorder.writerEnded();
    // 60 kept frames plus 60 handed over after the trigger.
    EXPECT_EQ(rec.summary.framesQueued, 60 + 60);
    const FinishOutcome out = Finish(rec.request(ffmpeg));
    ASSERT_TRUE(out.converted) << out.message.toStdString() << out.detail.toStdString();
    EXPECT_EQ(test::ProbeFrameCount(out.outputFile.toStdString()), 120);
    // The tolerance is one frame at 30 fps.
    EXPECT_NEAR(test::ProbeDuration(out.outputFile.toStdString()), 4.0, 1.0 / fps + 1e-6);
}

TEST(FinishRecording, WithoutFfmpegTheMotionJpegHoldsEveryQueuedFrame) {
    Recording rec;
    // A 2 s motion recording at 30 fps, every frame queued, size index 0.
    rec.record(2.0, 30, 0, 0, true);
    const FinishOutcome out = Finish(rec.request(QString()));
    EXPECT_TRUE(out.message.isEmpty());
    EXPECT_FALSE(out.converted);
    // A motion recording gets the output_motion_ name.
    EXPECT_EQ(out.outputFile, Q(rec.dir.file("Videos/output_motion_0000000.mjpeg")));
    EXPECT_EQ(test::ProbeFrameCount(out.outputFile.toStdString()), rec.summary.framesQueued);
    // Size index 0 leaves the 640x480 frames at their size.
    EXPECT_EQ(test::ProbeSize(out.outputFile.toStdString()), "640x480");
    EXPECT_FALSE(fs::exists(rec.recorder.tmpmjpeg()));
}

TEST(FinishRecording, AFailedConversionKeepsTheMotionJpegAndSaysSoOnce) {
    TempDir tools{"tools"};
    struct Case {
        const char* what;
        std::string ffmpeg;
        const char* reason;
    } cases[] = {
        {"missing", tools.file("no-such-ffmpeg"), "was not found"},
        {"not executable", Script(tools, "ffmpeg-noexec", "exit 0", fs::perms::owner_read),
         "is not an executable program"},
        // Writes part of an MP4 and fails, as the bit rate "-1k" makes FFmpeg do.
        {"non-zero exit",
         Script(tools, "ffmpeg-fails",
                "for a; do out=\"$a\"; done\nprintf partial > \"${out#file:}\"\n"
                "echo 'Invalid value -1k for option b:v' >&2\nexit 1"),
         "FFmpeg exited with code 1: Invalid value -1k for option b:v"},
        {"crash", Script(tools, "ffmpeg-crashes", "kill -SEGV $$"), "FFmpeg crashed"},
    };
    // Each case makes a fresh 1 s recording at 10 fps, so 10 frames.
    for (const Case& c : cases) {
        Recording rec;
        rec.record(1.0, 10, 0, 0);
        const FinishOutcome out = Finish(rec.request(Q(c.ffmpeg)));
        EXPECT_FALSE(out.converted) << c.what;
        EXPECT_EQ(out.outputFile, Q(rec.dir.file("Videos/output_0000000.mjpeg"))) << c.what;
        // Only the two folders remain in the recording's folder, so no stray file is left beside
        // them.
        EXPECT_EQ(rec.dir.names(), std::vector<std::string>({"Videos", "cache"}));
        EXPECT_EQ(fs::directory_iterator(rec.dir.file("Videos"))->path().filename(),
                  "output_0000000.mjpeg")
            << c.what << ": no MP4 is left";
        EXPECT_EQ(test::ProbeFrameCount(out.outputFile.toStdString()), 10) << c.what;
        EXPECT_EQ(out.message, "The recording could not be converted to MP4") << c.what;
        EXPECT_TRUE(out.detail.contains(QLatin1String(c.reason))) << out.detail.toStdString();
        // The detail ends with the path where the motion-JPEG was saved.
        EXPECT_TRUE(out.detail.endsWith(out.outputFile)) << out.detail.toStdString();
    }
}

TEST(FinishRecording, AnUnusableVideosFolderLeavesTheFileForTheNextStart) {
    Recording rec;
    rec.record(1.0, 10, 0, 0);
    // A regular file stands where the videos folder should be, which makes the move fail.
    std::ofstream(rec.dir.file("not a folder")) << "x";
    FinishRequest request = rec.request(QString());
    request.videosFolder = Q(rec.dir.file("not a folder"));
    const FinishOutcome out = Finish(request);
    EXPECT_EQ(out.message, "Could not move file into videos folder");
    EXPECT_EQ(out.detail, request.tmpmjpeg);
    EXPECT_TRUE(out.outputFile.isEmpty());
    // The temporary recording stays, with its data, for the next start.
    EXPECT_GT(RegularFileSize(rec.recorder.tmpmjpeg()), 0);

    // The next start finds the unreleased file and saves it.
    const FinishOutcome recovered =
        RecoverRecordingAtStart(request.tmpmjpeg, Q(rec.dir.file("Videos")));
    EXPECT_EQ(recovered.message, "A recording that was not finished has been saved");
    EXPECT_EQ(recovered.outputFile, Q(rec.dir.file("Videos/output_0000000.mjpeg")));
    EXPECT_EQ(test::ProbeFrameCount(recovered.outputFile.toStdString()), 10);
    // A second call finds no file left and says nothing.
    EXPECT_TRUE(
        RecoverRecordingAtStart(request.tmpmjpeg, Q(rec.dir.file("Videos"))).message.isEmpty())
        << "told once";
}

// A recording the user named (a command's FILE) is made under that name from the start: the MP4,
// or the motion-JPEG file beside it, and every message names that file. A name taken meanwhile
// is never replaced.
TEST(FinishRecording, ANamedRecordingIsMadeUnderItsNameAndTheMessagesSayIt) {
    TempDir tools{"tools"};
    const QString converts = Q(Script(tools, "ffmpeg-converts",
                                      "for a; do out=\"$a\"; done\nprintf mp4 > \"${out#file:}\""));
    const QString fails = Q(Script(tools, "ffmpeg-fails", "echo 'no encoder' >&2\nexit 1"));
    struct Case {
        const char* what;
        QString ffmpeg;
        const char* named;
        std::vector<std::string> taken;
        const char* made;
        bool converted;
        const char* message;
    } cases[] = {
        {"converted", converts, "clip.mp4", {}, "clip.mp4", true, ""},
        {"MP4 name taken", converts, "clip.mp4", {"clip.mp4"}, "clip_0000000.mp4", true, ""},
        {"no FFmpeg", QString(), "clip.mp4", {}, "clip.mjpeg", false, ""},
        {"motion-JPEG asked for", QString(), "clip.mjpeg", {}, "clip.mjpeg", false, ""},
        {"FFmpeg fails",
         fails,
         "clip.mp4",
         {},
         "clip.mjpeg",
         false,
         "The recording could not be converted to MP4"},
        {"FFmpeg fails, name taken",
         fails,
         "clip.mp4",
         {"clip.mjpeg"},
         "clip_0000000.mjpeg",
         false,
         "The recording could not be converted to MP4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recording rec;
        rec.record(1.0, 10, 0, 0);
        FinishRequest request = rec.request(c.ffmpeg);
        request.videosFolder = Q(rec.dir.file("mine"));
        request.outputFile = Q(rec.dir.file("mine/") + c.named);
        request.userFolder = true;
        fs::create_directories(rec.dir.file("mine"));
        // Files with other content already hold the names the case lists.
        for (const std::string& t : c.taken) {
            std::ofstream(rec.dir.file("mine/" + t)) << "theirs";
        }
        const FinishOutcome out = Finish(request);
        // A taken name gets a _0000000 suffix instead of being replaced.
        EXPECT_EQ(out.outputFile, Q(rec.dir.file("mine/") + c.made));
        EXPECT_EQ(out.converted, c.converted);
        EXPECT_EQ(out.message, QString::fromUtf8(c.message)) << out.detail.toStdString();
        if (!out.message.isEmpty()) {
            EXPECT_TRUE(out.detail.endsWith(QStringLiteral("It was saved as ") + out.outputFile))
                << out.detail.toStdString();
        }
        EXPECT_GT(RegularFileSize(out.outputFile.toStdString()), 0);
        // Both listings are sorted because directory order is unspecified.
        std::vector<std::string> expected = c.taken;
        expected.push_back(c.made);
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(rec.dir.file("mine"))) {
            files.push_back(entry.path().filename().string());
        }
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, expected) << "nothing else made, nothing replaced";
        // In every case the temporary file is gone, moved or converted.
        EXPECT_FALSE(fs::exists(rec.recorder.tmpmjpeg()));
    }
}

// When the move fails, the message names the folder the file was to go to: the videos folder as
// the window has always said it, or the folder the user named.
TEST(FinishRecording, AFailedMoveNamesTheFolder) {
    struct Case {
        const char* what;
        bool named;      // a file the user named in that folder
        bool userFolder; // a folder the user named
        bool window;     // the window's message
    } cases[] = {
        {"the window's videos folder", false, false, true},
        {"a folder the user named", false, true, false},
        {"a file the user named", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recording rec;
        rec.record(1.0, 10, 0, 0);
        // A regular file stands where the folder should be, so the move fails.
        std::ofstream(rec.dir.file("not a folder")) << "x";
        FinishRequest request = rec.request(QString());
        request.videosFolder = Q(rec.dir.file("not a folder"));
        request.userFolder = c.userFolder;
        if (c.named) {
            request.outputFile = Q(rec.dir.file("not a folder/clip.mp4"));
        }
        const FinishOutcome out = Finish(request);
        // Only the window's own folder keeps the fixed wording; a folder the user named is named
        // in the message.
        EXPECT_EQ(out.message, c.window ? QStringLiteral("Could not move file into videos folder")
                                        : QStringLiteral("Could not move file into folder ") +
                                              Q(rec.dir.file("not a folder")));
        EXPECT_EQ(out.detail, request.tmpmjpeg);
        EXPECT_TRUE(out.outputFile.isEmpty());
        EXPECT_GT(RegularFileSize(rec.recorder.tmpmjpeg()), 0) << "kept for the next start";
    }
}

TEST(FinishRecording, ARecordingThatStoppedEarlyOrLeftFramesOutIsReportedWithItsResult) {
    Recording rec;
    rec.record(1.0, 10, 0, 0);
    FinishRequest request = rec.request(QString());
    // The error and the left-out count are put into the request after a clean recording, so only
    // the finishing step's report is tested.
    request.summary.error = "write(): No space left on device";
    request.summary.framesNotQueued = 7;
    const FinishOutcome out = Finish(request);
    EXPECT_EQ(out.outputFile, Q(rec.dir.file("Videos/output_0000000.mjpeg")));
    EXPECT_EQ(out.message, "The recording stopped early");
    EXPECT_TRUE(out.stoppedEarly);
    // The detail opens with the error, then the count of frames kept, 10 here.
    EXPECT_TRUE(out.detail.startsWith(
        "write(): No space left on device. The 10 frames recorded until then were kept."));
    EXPECT_TRUE(out.detail.contains("7 frames were left out")) << out.detail.toStdString();
}

TEST(FinishRecording, ARecordingWithoutFramesMakesNoFile) {
    Recording rec;
    // Zero seconds makes zero frames, so the loop never hands off a frame.
    rec.record(0.0, 30, 0, 0);
    const FinishOutcome out = Finish(rec.request(SystemFfmpeg()));
    EXPECT_TRUE(out.outputFile.isEmpty());
    EXPECT_TRUE(out.message.isEmpty());
    // With no frames not even the videos folder is created, and the temporary file is removed.
    EXPECT_FALSE(fs::exists(rec.dir.file("Videos")));
    EXPECT_FALSE(fs::exists(rec.recorder.tmpmjpeg()));
}

TEST(FfmpegRunner, ReportsProgressAndNeedsExitCodeZero) {
    TempDir tools{"tools"};
    const std::string fake =
        Script(tools, "ffmpeg-progress",
               "printf 'frame=1\\nout_time_us=1500000\\nprogress=continue\\n'\n"
               "printf 'out_time_us=N/A\\nprogress=continue\\n'\n"
               "printf 'out_time_ms=4000000\\nprogress=end\\n'\nexit 0");
    QStringList texts;
    const FfmpegRunResult ok = RunFfmpeg(Q(fake), 4'000'000, &texts);
    EXPECT_TRUE(ok.ok());
    // How the output arrives in pieces decides how many texts come between the first and last.
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts.first(), "00:00 of 00:04");
    EXPECT_EQ(texts.last(), "00:04 of 00:04");
    for (const QString& t : texts) {
        // 1500000 us shows as 00:01; no other text may appear.
        EXPECT_TRUE(t == "00:00 of 00:04" || t == "00:01 of 00:04" || t == "00:04 of 00:04");
    }

    // With a total of 0 only the exit code matters here.
    const FfmpegRunResult failed = RunFfmpeg(Q(Script(tools, "ffmpeg-exit3", "exit 3")), 0);
    EXPECT_EQ(failed.outcome, FfmpegRunResult::Outcome::ExitCode);
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_EQ(failed.error, "FFmpeg exited with code 3");
}

// FFmpeg runs nicer than the program and at the lowest best-effort I/O priority: the stand-in
// reads both of itself and exits 0 only when they are so.
TEST(FfmpegRunner, RunsAtALowerCpuAndIoPriority) {
    // getpriority can return -1 as a valid value, so errno is cleared first to tell a failure
    // apart.
    errno = 0;
    const int ours = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    // 19 is the highest nice value, so the expected value is capped there.
    const int expected = std::min(ours + FfmpegRunner::kNiceIncrement, 19);
    TempDir tools{"tools"};
    // Field 19 of /proc/<pid>/stat is the nice value; exit code 3 or 4 tells which check failed,
    // and the value seen goes to stderr.
    const std::string fake = Script(
        tools, "ffmpeg-priority",
        "set -- $(cat /proc/$$/stat)\n"
        "[ \"${19}\" = \"" +
            std::to_string(expected) +
            "\" ] || { echo \"nice ${19}\" >&2; exit 3; }\n"
            "io=$(ionice -p $$)\n"
            "[ \"$io\" = \"best-effort: prio 7\" ] || { echo \"$io\" >&2; exit 4; }\nexit 0");
    const FfmpegRunResult r = RunFfmpeg(Q(fake), 0);
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
}

// The temporary recording must be tmp.mjpeg in a pixmora folder under the generic cache location.
TEST(RecordingTempFile, LiesInTheUsersCacheFolder) {
    const QString file = RecordingTempFile();
    EXPECT_TRUE(file.endsWith("/pixmora/tmp.mjpeg")) << file.toStdString();
    EXPECT_TRUE(
        file.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)));
}
