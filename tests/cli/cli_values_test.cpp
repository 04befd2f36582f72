// The values of the command line, each with the inputs it takes and a table of those it refuses.
#include "cli/cli_values.h"
#include "cli/command_camera.h"
#include "cli/command_line.h"
#include "cli/commands.h"

#include "capture/convert/fourcc.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

namespace pixmora::cli {
namespace {

// A size is width and height joined by x, X or *, with surrounding spaces ignored. Zero, negative,
// fractional, three-part and overlong numbers are refused, and so is 20000x10.
TEST(CliValuesTest, SizesAndFormats) {
    struct Case {
        const char* text;
        bool ok;
        int width;
        int height;
    } cases[] = {
        {"1280x720", true, 1280, 720},   {"640*480", true, 640, 480}, {" 320X240 ", true, 320, 240},
        {"1280", false, 0, 0},           {"1280x", false, 0, 0},      {"x720", false, 0, 0},
        {"0x480", false, 0, 0},          {"20000x10", false, 0, 0},   {"-640x480", false, 0, 0},
        {"640x480x3", false, 0, 0},      {"1.5x2", false, 0, 0},      {"", false, 0, 0},
        {"999999999999x1", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FrameSize size;
        QString error;
        ASSERT_EQ(ParseFrameSize(QString::fromUtf8(c.text), size, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(size.width, c.width);
            EXPECT_EQ(size.height, c.height);
        } else {
            // A refusal quotes the text as given.
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.text))) << error.toStdString();
        }
    }
    // Every format "pixmora list" shows (the ones the frame source converts), by its name there.
    struct FormatCase {
        const char* text;
        bool ok;
        uint32_t code;
    } formats[] = {
        {"mjpg", true, kFourCCMJPG}, {"MJPEG", true, kFourCCMJPG},
        {"YUY2", true, kFourCCYUY2}, {"yuyv", true, kFourCCYUY2},
        {"YUNV", true, kFourCCYUNV}, {"I420", true, kFourCCI420},
        {"IYUV", true, kFourCCIYUV}, {"YV12", true, kFourCCYV12},
        {"rgb", true, kFourCCRgb},   {" I420 ", true, kFourCCI420},
        {"H264", false, 0},          {"NV12", false, 0},
        {"GREY", false, 0},          {"", false, 0},
        {"YUY", false, 0},           {"R GB", false, 0},
        {"MJPGX", false, 0},
    };
    // The names ignore case and surrounding spaces and accept the aliases MJPEG and yuyv. Formats
    // outside the converted set, such as H264 and NV12, are refused with the list of accepted
    // names.
    for (const FormatCase& c : formats) {
        SCOPED_TRACE(c.text);
        // Preset so a success that leaves the code unwritten fails the comparison.
        uint32_t code = 0xDEADBEEF;
        QString error;
        ASSERT_EQ(ParseFourCC(QString::fromUtf8(c.text), code, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(code, c.code);
        } else {
            EXPECT_TRUE(error.contains(QStringLiteral("YUY2, MJPG, I420, YV12 or RGB")))
                << error.toStdString();
        }
    }
}

TEST(CliValuesTest, DurationsCountsAndStorageSizes) {
    // A duration is a number of seconds, or a number with s, m or h, with a space allowed before
    // it. 10m is 600 and 2h is 7200. Zero passes only with zeroAllowed. Exponents, nan, d and 721h
    // are refused.
    struct DurationCase {
        const char* text;
        bool zeroAllowed;
        bool ok;
        double seconds;
    } durations[] = {
        {"90", false, true, 90},   {"1.5", false, true, 1.5}, {"30s", false, true, 30},
        {"10m", false, true, 600}, {"2h", false, true, 7200}, {"0", true, true, 0},
        {"0", false, false, 0},    {"-5", false, false, 0},   {"5d", false, false, 0},
        {"1e3", false, false, 0},  {"", false, false, 0},     {"m", false, false, 0},
        {"721h", false, false, 0}, {"nan", false, false, 0},  {"10 m", false, true, 600},
    };
    for (const DurationCase& c : durations) {
        SCOPED_TRACE(c.text);
        double seconds = -1;
        QString error;
        ASSERT_EQ(ParseDuration(QString::fromUtf8(c.text), seconds, error, c.zeroAllowed), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(seconds, c.seconds);
        }
    }
    // Sizes use k, M, G and T as powers of 1024, in either case and with an optional B: 100k is
    // 102400 and 500M is 500 << 20. Zero, negatives, fractions, unknown suffixes and values past
    // 64 bits are refused.
    struct BytesCase {
        const char* text;
        bool ok;
        uint64_t bytes;
    } sizes[] = {
        {"1048576", true, 1048576},
        {"500M", true, 500ull << 20},
        {"2G", true, 2ull << 30},
        {"2GB", true, 2ull << 30},
        {"100k", true, 102400},
        {"1t", true, 1ull << 40},
        {"0", false, 0},
        {"-1M", false, 0},
        {"1.5G", false, 0},
        {"12Q", false, 0},
        {"", false, 0},
        {"M", false, 0},
        {"99999999999999T", false, 0}, // more than 64 bits
    };
    for (const BytesCase& c : sizes) {
        SCOPED_TRACE(c.text);
        uint64_t bytes = 0;
        QString error;
        ASSERT_EQ(ParseByteSize(QString::fromUtf8(c.text), bytes, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes);
        }
    }
    int n = 0;
    QString error;
    // The bounds 1 and 10 are inclusive. 0 and 11 fall outside, and text that is not a whole
    // number in range is refused.
    EXPECT_TRUE(ParseCount(QStringLiteral("3"), 1, 10, n, error));
    EXPECT_EQ(n, 3);
    for (const char* bad : {"0", "11", "x", "", "2.5", "99999999999999999999"}) {
        EXPECT_FALSE(ParseCount(QString::fromUtf8(bad), 1, 10, n, error)) << bad;
    }
}

TEST(CliValuesTest, RecordingSizesAndRatesComeFromTheOptionsLists) {
    // Each text maps to its index in the options list, where "same" is 0 in either case. Sizes:
    // 896x504 is 1, 1280x720 is 3 and 5120x2880 is 7. Rates: 1 is 1, 25 is 5 and 60 is 7.
    struct Case {
        const char* text;
        bool size; // a size, else a rate
        int index; // -1: refused
    } cases[] = {
        {"same", true, 0},     {"896x504", true, 1}, {"1280x720", true, 3}, {"5120x2880", true, 7},
        {"800x600", true, -1}, {"big", true, -1},    {"SAME", false, 0},    {"1", false, 1},
        {"25", false, 5},      {"60", false, 7},     {"24", false, -1},     {"0", false, -1},
        {"30fps", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int index = -1;
        QString error;
        const QString text = QString::fromUtf8(c.text);
        const bool ok =
            c.size ? ParseOutputSize(text, index, error) : ParseOutputRate(text, index, error);
        ASSERT_EQ(ok, c.index >= 0) << error.toStdString();
        if (ok) {
            EXPECT_EQ(index, c.index);
        } else {
            // A refusal lists the choices, which begin with "same".
            EXPECT_TRUE(error.contains(QStringLiteral("same"))) << "names the choices";
        }
    }
}

TEST(CliValuesTest, CamerasByPositionOrNameAndTheirSizes) {
    // Positions count from 0, and names ignore case and surrounding spaces. "7" is out of range as
    // a position but matches the third name, giving 2. A part of a name, like "Webcam", finds
    // nothing.
    const std::vector<std::string> names = {"HD Webcam", "  USB Cam ", "7"};
    struct Case {
        const char* wanted;
        int position;
    } cases[] = {
        {"", 0},  {"0", 0}, {"1", 1},  {"usb cam", 1}, {" HD WEBCAM ", 0},
        {"2", 2}, {"7", 2}, {"3", -1}, {"-1", -1},     {"Webcam", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        EXPECT_EQ(FindCamera(names, QString::fromUtf8(c.wanted)), c.position);
    }
    // With no cameras even the empty choice returns -1.
    EXPECT_EQ(FindCamera({}, QString()), -1);

    // The fifth line is 6400*480, to check that widths are matched whole.
    const std::vector<std::string> sizes = {"640*480  (YUY2)", "640*480  (MJPG)",
                                            "1280*720  (I420)", "1280*720  (MJPG)",
                                            "6400*480  (YUY2)"};
    EXPECT_EQ(FindSizeEntry(sizes, FrameSize{640, 480}, std::nullopt), 0);
    EXPECT_EQ(FindSizeEntry(sizes, FrameSize{640, 480}, kFourCCMJPG), 1);
    // Without a format only some codes are chosen. At 640x480 YUY2 (0) wins. At 1280x720 it skips
    // I420 and picks the MJPG entry (3).
    EXPECT_EQ(FindSizeEntry(sizes, FrameSize{1280, 720}, std::nullopt), 3)
        << "without a format, I420 is not chosen";
    EXPECT_EQ(FindSizeEntry(sizes, FrameSize{1280, 720}, kFourCCYUY2), -1);
    // With no size, the first entry in the format asked for is returned.
    EXPECT_EQ(FindSizeEntry(sizes, std::nullopt, kFourCCMJPG), 1);
    EXPECT_EQ(FindSizeEntry(sizes, FrameSize{400, 480}, std::nullopt), -1) << "not a part of 6400";
    EXPECT_EQ(FindSizeEntry(sizes, FrameSize{800, 600}, std::nullopt), -1);
    // A format asked for by name: any the program converts.
    EXPECT_EQ(FindSizeEntry(sizes, FrameSize{1280, 720}, kFourCCI420), 2);
    EXPECT_EQ(FindSizeEntry(sizes, std::nullopt, kFourCCI420), 2);
    EXPECT_EQ(FindSizeEntry(sizes, FrameSize{640, 480}, kFourCCI420), -1);
    const std::vector<std::string> rgb = {"640*480  (YUY2)", "320*240  (RGB )", "320*240  (GREY)"};
    EXPECT_EQ(FindSizeEntry(rgb, FrameSize{320, 240}, kFourCCRgb), 1) << "RGB is the code 0";
    // Without a format the RGB entry is not chosen, and GREY is refused even by name.
    EXPECT_EQ(FindSizeEntry(rgb, FrameSize{320, 240}, std::nullopt), -1);
    EXPECT_EQ(FindSizeEntry(rgb, FrameSize{320, 240}, makeFourCC('G', 'R', 'E', 'Y')), -1)
        << "a format the program cannot convert";
}

// Each time is written with its offset from UTC as +hh:mm or -hh:mm, half hours included.
TEST(CliValuesTest, EventTimesCarryTheirOffsetFromUtc) {
    const QDate date(2026, 12, 13);
    const QTime time(17, 25, 17);
    struct Case {
        const char* what;
        QDateTime at;
        const char* text;
    } cases[] = {
        {"UTC", QDateTime(date, time, Qt::UTC), "2026-12-13T17:25:17+00:00"},
        {"east", QDateTime(date, time, QTimeZone(3600)), "2026-12-13T17:25:17+01:00"},
        {"west, half hours", QDateTime(date, time, QTimeZone(-(9 * 3600 + 1800))),
         "2026-12-13T17:25:17-09:30"},
        {"Berlin in summer", QDateTime(QDate(2026, 7, 1), time, QTimeZone("Europe/Berlin")),
         "2026-07-01T17:25:17+02:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A named zone without zone data on the machine gives an invalid time, so that case is
        // skipped.
        if (!c.at.isValid()) {
            continue; // no time zone data for a named zone
        }
        EXPECT_EQ(EventTime(c.at), QString::fromUtf8(c.text));
    }
}

TEST(CliValuesTest, AProgramMustBeOneThatCanBeStarted) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath(QStringLiteral("hook.sh"));
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    // Both files get the same content; only the script is made executable below.
    for (const QString& name : {script, text}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
    }
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct Case {
        QString program;
        bool ok;
        const char* said;
    } cases[] = {
        {script, true, ""},
        {QStringLiteral("sh"), true, ""}, // on the search path
        {dir.filePath(QStringLiteral("missing.sh")), false, "does not exist"},
        {text, false, "is not executable"},
        {dir.path(), false, "is not a file"},
        {QStringLiteral("pixmora-no-such-program"), false, "was not found on the search path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        QString error;
        ASSERT_EQ(CheckProgram(c.program, error), c.ok) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.said))) << error.toStdString();
        EXPECT_TRUE(c.ok || error.contains(c.program)) << error.toStdString();
    }
}

TEST(CliValuesTest, WordsAreCommandsOptionsBelongToTheWindow) {
    struct Case {
        std::vector<const char*> argv;
        bool command;
    } cases[] = {
        {{"pixmora"}, false},
        {{"pixmora", "list"}, true},
        {{"pixmora", "snapshot", "a.png"}, true},
        {{"pixmora", "snapshto", "a.png"}, true}, // refused with a message, not the window
        {{"pixmora", "--help"}, true},
        {{"pixmora", "-v"}, true},
        {{"pixmora", "--help", "-platform", "xcb"}, false},
        {{"pixmora", "-platform", "offscreen"}, false},
        {{"pixmora", "-style=fusion"}, false},
    };
    for (const Case& c : cases) {
        // The trace shows the first argument, or "(none)" when there is only the program name.
        SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "(none)");
        EXPECT_EQ(IsCommandLine(static_cast<int>(c.argv.size()), c.argv.data()), c.command);
    }
}

} // namespace
} // namespace pixmora::cli
