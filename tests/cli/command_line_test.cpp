// The commands run in this process, as the program runs them: wrong arguments, unknown cameras,
// busy cameras (the test camera and the simulated V4L2 driver) and unwritable outputs end with
// their exit codes and a plain reason; pictures are saved in the type asked for; the settings
// file is read as the window wrote it and never written.
#include "cli/command_camera.h"
#include "cli/command_line.h"
#include "cli/command_settings.h"

#include "capture/backends/synthetic/synthetic_backend.h"
#include "capture/backends/v4l2/v4l2_backend.h"
#include "tests/cli/command_line_fixture.h"
#include "tests/support/sim_v4l2.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

namespace pixmora::cli {
namespace {

using fixture::CommandLineTest;

// Each case must fail before any output: stdout stays empty and no picture, video or settings file
// is made.
TEST_F(CommandLineTest, WrongInputEndsWithItsExitCodeAndAReason) {
    // taken.png already exists, so snapshot refuses to overwrite it. As a folder part for record
    // it makes the output path impossible.
    QFile existing(path(QStringLiteral("taken.png")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    // file.txt is a plain file, used below as a folder part that cannot be made and as a hook that
    // is not executable.
    QFile plainFile(path(QStringLiteral("file.txt")));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    const QString png = path(QStringLiteral("a.png"));
    const QString mp4 = path(QStringLiteral("v.mp4"));

    struct Case {
        QStringList arguments;
        int code;
        const char* said; // a part of what standard error says
    } cases[] = {
        {{QStringLiteral("frobnicate")}, kExitUsage, "Unknown command \"frobnicate\""},
        {{QStringLiteral("list"), QStringLiteral("extra")}, kExitUsage, "Unexpected argument"},
        {{QStringLiteral("list"), QStringLiteral("--bogus")}, kExitUsage, "bogus"},
        {{QStringLiteral("snapshot")}, kExitUsage, "Missing arguments"},
        {{QStringLiteral("snapshot"), path(QStringLiteral("a.gif"))}, kExitUsage, ".png, .jpg"},
        {{QStringLiteral("snapshot"), png, QStringLiteral("--size"), QStringLiteral("12")},
         kExitUsage,
         "--size: \"12\" is not a size"},
        {{QStringLiteral("snapshot"), png, QStringLiteral("--format"), QStringLiteral("H264")},
         kExitUsage,
         "--format"},
        {{QStringLiteral("snapshot"), png, QStringLiteral("--skip"), QStringLiteral("-1")},
         kExitUsage,
         "--skip"},
        {{QStringLiteral("snapshot"), png, QStringLiteral("--count"), QStringLiteral("0")},
         kExitUsage,
         "--count"},
        {{QStringLiteral("snapshot"), png, QStringLiteral("--interval"), QStringLiteral("soon")},
         kExitUsage,
         "--interval"},
        {{QStringLiteral("snapshot"), png, QStringLiteral("--size")}, kExitUsage, "size"},
        {{QStringLiteral("snapshot"), png, QStringLiteral("--camera"), QStringLiteral("Nope")},
         kExitNoCamera,
         "There is no camera \"Nope\". The cameras are 0: Pixmora Test Camera; 1: "
         "Busy Camera."},
        {{QStringLiteral("snapshot"), png, QStringLiteral("--camera"), QStringLiteral("5")},
         kExitNoCamera,
         "There is no camera \"5\""},
        {{QStringLiteral("snapshot"), png, QStringLiteral("--size"), QStringLiteral("800x600")},
         kExitUsage,
         "has no size 800x600. Its sizes are 640x480 (YUY2),"},
        {{QStringLiteral("snapshot"), png, QStringLiteral("--size"), QStringLiteral("1280x720"),
          QStringLiteral("--format"), QStringLiteral("MJPG"), QStringLiteral("--camera"),
          QStringLiteral("Busy Camera")},
         kExitCameraFailed,
         "is in use by another program"},
        {{QStringLiteral("snapshot"), path(QStringLiteral("taken.png"))},
         kExitOutput,
         "exists already"},
        {{QStringLiteral("snapshot"), path(QStringLiteral("file.txt/a.png"))},
         kExitOutput,
         "cannot be made"},
        {{QStringLiteral("record"), QStringLiteral("0"), mp4}, kExitUsage, "SECONDS"},
        {{QStringLiteral("record"), QStringLiteral("ten"), mp4}, kExitUsage, "SECONDS"},
        {{QStringLiteral("record"), QStringLiteral("5")}, kExitUsage, "Missing arguments"},
        {{QStringLiteral("record"), QStringLiteral("5"), path(QStringLiteral("v.avi"))},
         kExitUsage,
         ".mp4, .mjpeg"},
        {{QStringLiteral("record"), QStringLiteral("5"), mp4, QStringLiteral("--size"),
          QStringLiteral("800x600")},
         kExitUsage,
         "is not a recording size of the options: same, 896x504"},
        {{QStringLiteral("record"), QStringLiteral("5"), mp4, QStringLiteral("--rate"),
          QStringLiteral("24")},
         kExitUsage,
         "same, 1, 5, 10, 15, 25, 30, 60"},
        {{QStringLiteral("record"), QStringLiteral("5"), mp4, QStringLiteral("--camera"),
          QStringLiteral("Busy Camera")},
         kExitCameraFailed,
         "is in use by another program"},
        {{QStringLiteral("record"), QStringLiteral("5"), path(QStringLiteral("taken.png/v.mp4"))},
         kExitOutput,
         "cannot be made"},
        {{QStringLiteral("watch"), QStringLiteral("--for"), QStringLiteral("0")},
         kExitUsage,
         "--for"},
        {{QStringLiteral("watch"), QStringLiteral("--keep"), QStringLiteral("12Q")},
         kExitUsage,
         "--keep: \"12Q\" is not a storage size"},
        {{QStringLiteral("watch"), QStringLiteral("--on-event"), QStringLiteral("  ")},
         kExitUsage,
         "--on-event: no program given"},
        {{QStringLiteral("watch"), QStringLiteral("--arm-delay"), QStringLiteral("-1")},
         kExitUsage,
         "--arm-delay"},
        {{QStringLiteral("watch")},
         kExitUsage,
         "neither snapshots nor videos on motion. Choose them in the window's Options: \"Take a "
         "snapshot when motion is detected\" or \"Take a video when motion is detected\"."},
        // A hook that cannot be started is refused at once, not at every event.
        {{QStringLiteral("watch"), QStringLiteral("--on-event"),
          path(QStringLiteral("no-such-hook")) + QStringLiteral(" --flag")},
         kExitUsage,
         "--on-event: \""},
        {{QStringLiteral("watch"), QStringLiteral("--on-event"), path(QStringLiteral("file.txt"))},
         kExitUsage,
         "file.txt\" is not executable"},
        {{QStringLiteral("watch"), QStringLiteral("--on-event"),
          QStringLiteral("pixmora-no-such-hook")},
         kExitUsage,
         "--on-event: \"pixmora-no-such-hook\" was not found on the search path"},
        {{QStringLiteral("snapshot"), png, QStringLiteral("--format"), QStringLiteral("I420"),
          QStringLiteral("--size"), QStringLiteral("800x600")},
         kExitUsage,
         "has no size 800x600 (I420)"},
    };
    // run clears out and err first, so each case is judged on its own messages.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(run(c.arguments), c.code);
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.said))) << err.toStdString();
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    }
    // None of the failing cases made a file at either output path.
    EXPECT_FALSE(QFile::exists(png));
    EXPECT_FALSE(QFile::exists(mp4));
    EXPECT_FALSE(QFile::exists(settingsFile())) << "a command writes no settings";
}

TEST_F(CommandLineTest, EachCommandsHelpNamesTheProgramAndTheCommandOnce) {
    struct Case {
        const char* command;
        const char* usage;
    } cases[] = {
        {"list", "Usage: pixmora list [options]\n"},
        {"snapshot", "Usage: pixmora snapshot [options] FILE\n"},
        {"record", "Usage: pixmora record [options] SECONDS FILE\n"},
        {"watch", "Usage: pixmora watch [options]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Help ends with kExitDone and prints the usage first, naming the program and command
        // once. It shows no "Arguments:" section but does show the exit codes.
        ASSERT_EQ(run({QString::fromUtf8(c.command), QStringLiteral("--help")}), kExitDone);
        EXPECT_TRUE(out.startsWith(QString::fromUtf8(c.usage))) << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("Arguments:"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("Exit codes:")));
    }
    ASSERT_EQ(run({QStringLiteral("snapshot"), QStringLiteral("--help")}), kExitDone);
    // simplified() folds line breaks, so a wrapped list of format names still matches.
    EXPECT_TRUE(out.simplified().contains(QStringLiteral("YUY2, MJPG, I420, YV12 or RGB")))
        << out.toStdString();
}

TEST_F(CommandLineTest, ACameraStreamingElsewhereIsBusyOnTheV4l2Driver) {
    auto sim = std::make_shared<test::SimV4l2>();
    // A node busy streaming elsewhere makes snapshot exit with kExitCameraFailed and create no
    // file.
    test::SimNode node = test::webcam("/dev/video0", "HD Webcam");
    node.busy = true;
    sim->nodes = {node};
    const QString png = path(QStringLiteral("a.png"));
    EXPECT_EQ(run({QStringLiteral("snapshot"), png}, createV4l2Backend(sim)), kExitCameraFailed);
    EXPECT_TRUE(err.contains(QStringLiteral("in use by another program"))) << err.toStdString();
    EXPECT_FALSE(QFile::exists(png));

    EXPECT_EQ(run({QStringLiteral("list")}, createV4l2Backend(sim)), kExitDone)
        << "listing does not stream";
    // The list gives the position and name, then the device path on an indented line.
    EXPECT_TRUE(out.startsWith(QStringLiteral("0: HD Webcam\n   device:   /dev/video0\n")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("MJPG 1920x1080"))) << out.toStdString();

    // Formats the program cannot show are listed only when asked for.
    test::SimNode grey = test::webcam("/dev/video0", "HD Webcam");
    // A GREY format on the same node is hidden from the list and shown only with --all.
    grey.formats.push_back({V4L2_PIX_FMT_GREY, {{640, 480}}, false, {}});
    sim->nodes = {grey};
    EXPECT_EQ(run({QStringLiteral("list")}, createV4l2Backend(sim)), kExitDone);
    EXPECT_FALSE(out.contains(QStringLiteral("GREY"))) << out.toStdString();
    EXPECT_EQ(run({QStringLiteral("list"), QStringLiteral("--all")}, createV4l2Backend(sim)),
              kExitDone);
    EXPECT_TRUE(out.contains(QStringLiteral("GREY 640x480"))) << out.toStdString();

    sim->nodes.clear();
    // With no nodes at all the exit code is kExitNoCamera.
    EXPECT_EQ(run({QStringLiteral("snapshot"), png}, createV4l2Backend(sim)), kExitNoCamera);
    EXPECT_TRUE(err.contains(QStringLiteral("No camera found."))) << err.toStdString();
}

TEST_F(CommandLineTest, PicturesInTheTypeOfTheirNameOrOfTheSettings) {
    struct Case {
        const char* name;
        QByteArray magic;
    } cases[] = {
        {"a.png", QByteArray("\x89PNG")},
        {"b.JPG", QByteArray("\xFF\xD8\xFF")},
        {"c.jpeg", QByteArray("\xFF\xD8\xFF")},
        {"d.bmp", QByteArray("BM")},
    };
    // The shots folder does not exist beforehand, so each successful snapshot also creates its
    // folders.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("shots/") + QString::fromUtf8(c.name));
        ASSERT_EQ(run({QStringLiteral("snapshot"), file, QStringLiteral("--skip"),
                       QStringLiteral("1"), QStringLiteral("--size"), QStringLiteral("640x480")}),
                  kExitDone)
            << err.toStdString();
        // Stdout carries only the saved path and a newline.
        EXPECT_EQ(out, file + u'\n');
        QFile saved(file);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        // The file starts with the signature of its extension, whatever its case (b.JPG).
        EXPECT_TRUE(saved.readAll().startsWith(c.magic));
    }

    // A folder: named as the window names snapshots, in the settings' type (1: JPEG).
    writeSettings("[Settings]\nSAVEASTYPE=1\n");
    const QString folder = path(QStringLiteral("series"));
    QDir().mkpath(folder);
    ASSERT_EQ(run({QStringLiteral("snapshot"), folder, QStringLiteral("--skip"),
                   QStringLiteral("0"), QStringLiteral("--count"), QStringLiteral("3"),
                   QStringLiteral("--interval"), QStringLiteral("0")}),
              kExitDone)
        << err.toStdString();
    // Each name is "Camera Capture_" with an eight-digit counter from 0, and .jpg because
    // SAVEASTYPE is 1.
    EXPECT_EQ(out, QStringLiteral("%1/Camera Capture_00000000.jpg\n%1/Camera Capture_00000001.jpg\n"
                                  "%1/Camera Capture_00000002.jpg\n")
                       .arg(folder));
    // A named series is numbered before the extension.
    ASSERT_EQ(run({QStringLiteral("snapshot"), path(QStringLiteral("n.png")),
                   QStringLiteral("--skip"), QStringLiteral("0"), QStringLiteral("--count"),
                   QStringLiteral("2"), QStringLiteral("--interval"), QStringLiteral("0")}),
              kExitDone);
    // n.png becomes n_00000000.png and n_00000001.png; the plain name itself is never written.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("n_00000000.png"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("n_00000001.png"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("n.png"))));

    // Every format the list shows can be asked for: the test camera's I420.
    ASSERT_EQ(run({QStringLiteral("list")}), kExitDone);
    EXPECT_TRUE(out.contains(QStringLiteral("I420 1280x720"))) << out.toStdString();
    const QString i420 = path(QStringLiteral("i420.bmp"));
    ASSERT_EQ(run({QStringLiteral("snapshot"), i420, QStringLiteral("--skip"), QStringLiteral("0"),
                   QStringLiteral("--format"), QStringLiteral("I420"), QStringLiteral("--size"),
                   QStringLiteral("1280x720")}),
              kExitDone)
        << err.toStdString();
    QFile bmp(i420);
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    // Bytes 18 to 21 of a BMP header hold the width as a little-endian 32-bit number; it must be
    // 1280.
    const QByteArray header = bmp.read(26);
    ASSERT_EQ(header.size(), 26);
    EXPECT_EQ(qFromLittleEndian<qint32>(header.constData() + 18), 1280);
}

TEST_F(CommandLineTest, AProgressLineOnlyOnATerminal) {
    // With the ffmpeg location emptied, a recording stays motion-JPEG without conversion.
    writeSettings("[Settings]\nFFMpegLocation=\n");
    for (const bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "terminal" : "not a terminal");
        const QString file = path(terminal ? QStringLiteral("t.mjpeg") : QStringLiteral("f.mjpeg"));
        QStringList arguments{QStringLiteral("pixmora"), QStringLiteral("record"),
                              QStringLiteral("1"),       file,
                              QStringLiteral("--size"),  QStringLiteral("896x504")};
        // RunCommandLine is called directly because the fixture's run always passes terminal as
        // false.
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        out.clear();
        err.clear();
        CommandServices services;
        services.backend = backend;
        services.out = &outStream;
        services.err = &errStream;
        services.terminal = terminal;
        ASSERT_EQ(RunCommandLine(arguments, services), kExitDone) << err.toStdString();
        EXPECT_EQ(out, file + u'\n');
        // The carriage-return progress line goes to stderr only on a terminal. Stdout gets just
        // the path either way.
        EXPECT_EQ(err.contains(QStringLiteral("\rRecording 00:00 of 00:01")), terminal)
            << err.toStdString();
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::ReadOnly));
        EXPECT_TRUE(made.read(2) == QByteArray("\xFF\xD8")) << "motion-JPEG";
    }
}

TEST_F(CommandLineTest, SettingsAreReadAsTheWindowStoresThem) {
    // The text mixes values in range with ones out of range, odd ones and one that is not a
    // number, to check how each is read.
    writeSettings("[Settings]\nSAVEASTYPE=2\nFFMpegLocation=\nOutputBitrate=1024\n"
                  "OutputFrameSize=3\nOutputFrameRate=5\nMotionSensitivity=300\n"
                  "DetectMakeSnapshot=1\nDetectMakeVideo=7\nBrightness=150\nRed=-4\nHue=12\n"
                  "Contrast=ten\n");
    // The exact bytes are kept for comparison after a snapshot has run with these settings.
    const QByteArray before = [&] {
        QFile f(settingsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const CommandSettings s = ReadCommandSettings(settingsFile());
    EXPECT_EQ(s.saveAsType, 2);
    EXPECT_EQ(s.ffmpeg, QString()) << "an emptied location means no conversion";
    EXPECT_EQ(s.outputbitrate, 1024);
    EXPECT_EQ(s.outputframesize, 3);
    EXPECT_EQ(s.outputframerate, 5);
    // Only the low 8 bits are checked: 300 & 0xFF is 44.
    EXPECT_EQ(s.motionsensitivity & 0xFF, 300 & 0xFF);
    EXPECT_TRUE(s.detectmakesnapshot);
    EXPECT_TRUE(s.detectmakevideo) << "any number but 0 is true";
    // Brightness 150 is clamped to 100 and Red -4 to 0.
    EXPECT_EQ(s.colour.brightnessSetting, 100) << "clamped as the slider clamps";
    EXPECT_EQ(s.colour.redSetting, 0);
    EXPECT_EQ(s.colour.huesetting, 12);
    EXPECT_EQ(s.colour.contrastSetting, 0) << "not a number: left neutral";
    EXPECT_EQ(s.colour.greenSetting, 128) << "absent: neutral";

    // A snapshot with the settings in force leaves the file exactly as it was.
    ASSERT_EQ(run({QStringLiteral("snapshot"), path(QStringLiteral("x.png")),
                   QStringLiteral("--skip"), QStringLiteral("0"), QStringLiteral("--effects")}),
              kExitDone)
        << err.toStdString();
    QFile after(settingsFile());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);

    // A missing file gives the defaults: type 0, output frame size 2 and no video on motion.
    const CommandSettings none = ReadCommandSettings(path(QStringLiteral("missing.ini")));
    EXPECT_EQ(none.saveAsType, 0);
    EXPECT_EQ(none.outputframesize, 2);
    EXPECT_FALSE(none.detectmakevideo);
}

} // namespace
} // namespace pixmora::cli
