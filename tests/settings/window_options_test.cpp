// The window's options in section "Settings": a first start's file, the round trip and what a
// damaged or absent value reads as.
#include "settings/qt/window_options.h"

#include "media/qt/ffmpeg_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using namespace pixmora;

namespace {

// dir is declared before ini, so the temporary folder exists when the store is opened. Both go
// away with the Store.
struct Store {
    QTemporaryDir dir;
    TIniSettings ini = settings::OpenStore(dir.path().toStdString());
    QString fileName() const {
        return QString::fromStdString(settings::FileNameIn(dir.path().toStdString()));
    }
    void put(const QByteArray& text) {
        // The store's folders do not exist yet and have to be made before writing.
        QDir().mkpath(QFileInfo(fileName()).path());
        QFile f(fileName());
        // An ASSERT here only leaves put, so the test goes on and fails at its checks.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray text() const {
        QFile f(fileName());
        // A missing file reads as an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// The defaults written into an empty file give the first start's section, key by key in order.
TEST(WindowOptions, DefaultsGiveTheFirstStartFile) {
    Store s;
    WindowOptions defaults;
    defaults.ffmpeg = QStringLiteral("/usr/bin/ffmpeg");
    // The save-as type is written first, and the expected text fixes the order of every key.
    WriteWindowOptions(s.ini, settings::kSaveAsType.defaultValue, defaults);
    EXPECT_EQ(s.text(), "[Settings]\nSAVEASTYPE=0\nAutoLoadSettings=0\n"
                        "FFMpegLocation=/usr/bin/ffmpeg\nOutputBitrate=-1\nMotionSensitivity=32\n"
                        "DetectMakeSnapshot=0\nDetectMakeVideo=0\nMotionBeep=0\nSmoothing=1\n"
                        "SnapshotSound=1\nOutputFrameSize=2\nOutputFrameRate=0\n");
}

TEST(WindowOptions, RoundTrip) {
    Store s;
    WindowOptions o;
    o.ffmpeg = QStringLiteral("/opt/ff mpeg/ffmpeg");
    o.outputbitrate = 2400;
    o.detectmakesnapshot = true;
    o.detectmakevideo = true;
    o.motionsensitivity = 56;
    o.motionbeep = true;
    o.smoothing = false;
    o.outputframesize = 4;
    o.outputframerate = 3;
    o.autoloadsettings = true;
    o.snapshotsound = false;
    // The save-as type is stored on its own, apart from WindowOptions, and is read back through
    // ReadSaveAsType.
    WriteWindowOptions(s.ini, 2, o);
    std::vector<settings::DamagedValue> damaged;
    EXPECT_EQ(ReadWindowOptions(s.ini, damaged), o);
    EXPECT_EQ(ReadSaveAsType(s.ini, damaged), 2);
    EXPECT_TRUE(damaged.empty());
}

TEST(WindowOptions, AbsentAndDamagedValues) {
    Store s;
    // "lots" and "x" are not numbers. 300 is a number out of a byte's range, and 7 is a number
    // other than 0 or 1.
    s.put("[Settings]\nOutputBitrate=lots\nMotionSensitivity=300\nSmoothing=0\n"
          "DetectMakeVideo=7\nSAVEASTYPE=x\n");
    std::vector<settings::DamagedValue> damaged;
    const WindowOptions o = ReadWindowOptions(s.ini, damaged);
    EXPECT_EQ(o.ffmpeg, FindFfmpegOnPath()) << "no location stored: the one on the search path";
    EXPECT_EQ(o.outputbitrate, settings::kOutputBitrate.defaultValue);
    EXPECT_EQ(o.motionsensitivity, 300) << "kept as stored; the detector takes the low byte";
    EXPECT_FALSE(o.smoothing);
    EXPECT_TRUE(o.detectmakevideo) << "any number but 0 is true";
    EXPECT_EQ(o.outputframesize, settings::kOutputFrameSize.defaultValue);
    EXPECT_EQ(ReadSaveAsType(s.ini, damaged), settings::kSaveAsType.defaultValue);
    // Only the texts that are not numbers are reported, in the order they were read. The number
    // 300 is not reported.
    ASSERT_EQ(damaged.size(), 2u);
    EXPECT_EQ(damaged[0].key, "OutputBitrate");
    EXPECT_EQ(damaged[0].text, "lots");
    EXPECT_EQ(damaged[1].key, "SAVEASTYPE");

    // put replaces the whole file. A stored empty location differs from an absent one, which falls
    // back to the search path.
    s.put("[Settings]\nFFMpegLocation=\n");
    EXPECT_TRUE(ReadWindowOptions(s.ini, damaged).ffmpeg.isEmpty()) << "stored empty: none";
    EXPECT_EQ(FirstStartWindowOptions().ffmpeg, FindFfmpegOnPath());
}

} // namespace
