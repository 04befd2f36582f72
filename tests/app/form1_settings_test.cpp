// The main window's options: values changed in the options dialog, written at closing and read
// back by the next start.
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

// Values changed in the options dialog reach the window at once (the detector's sensitivity
// too), are written at closing and read back by the next start.
TEST_F(Form1CaptureTest, OptionsRoundTripThroughTheSettingsFile) {
    // The location the dialog will store, so that it differs from the empty location the file
    // starts with.
    const QString ffmpeg = FindFfmpegOnPath();
    // The starting file holds an empty FFMpegLocation, a bitrate of -1 and a sensitivity of 32, so
    // every value checked below is a change made in the dialog.
    writeIni("[Settings]\nFFMpegLocation=\nOutputBitrate=-1\nMotionSensitivity=32\n");
    {
        TForm1 form(captureServices());
        // A present but empty key is kept empty, while a missing key falls back to the ffmpeg on
        // the search path, as the first-start case in the window's main tests shows.
        EXPECT_TRUE(state(form).ffmpeg.isEmpty()) << "a stored empty location means no conversion";
        AnswerOptions([&](Toptionsform& d) {
            // A stored bitrate of -1 shows as "2400" in the dialog, and accepting the dialog makes
            // 2400 the window's bitrate.
            EXPECT_EQ(d.bitratecombo->currentText(), "2400");
            // The padding spaces must not survive, because the window is later expected to hold
            // exactly the bare path.
            d.Edit1->setText("  " + ffmpeg + "  ");
            d.framesizecombo->setCurrentIndex(4);
            d.frameratecombo->setCurrentIndex(2);
            d.detectsnapshotcb->setChecked(true);
            d.detectvideocb->setChecked(true);
            d.beepcb->setChecked(true);
            // The slider value 200 is not stored as it stands: both the window's field and the
            // detector end up at 56.
            d.sensitivitytrack->setValue(200);
            d.snapshotsoundcb->setChecked(false);
            d.autoloadcb->setChecked(true);
            d.snaptimerse->setValue(5);
        });
        // The answer is set up before the click, and the click opens the dialog and applies its
        // values as soon as it returns.
        state(form).Optionsbtn->click();
        EXPECT_EQ(state(form).ffmpeg, ffmpeg);
        EXPECT_EQ(state(form).outputbitrate, 2400);
        EXPECT_EQ(state(form).outputframesize, 4);
        EXPECT_EQ(state(form).outputframerate, 2);
        EXPECT_EQ(state(form).motionsensitivity, 56);
        EXPECT_EQ(state(form).motiondetector->sensivity(), 56);
        EXPECT_EQ(state(form).snapshotdelay, 5);
        form.close();
    }
    {
        TForm1 form(captureServices());
        EXPECT_EQ(state(form).ffmpeg, ffmpeg);
        EXPECT_EQ(state(form).outputbitrate, 2400);
        EXPECT_EQ(state(form).outputframesize, 4);
        EXPECT_EQ(state(form).outputframerate, 2);
        EXPECT_TRUE(state(form).detectmakesnapshot);
        EXPECT_TRUE(state(form).detectmakevideo);
        EXPECT_TRUE(state(form).motionbeep);
        EXPECT_EQ(state(form).motionsensitivity, 56);
        EXPECT_FALSE(state(form).snapshotsound);
        EXPECT_TRUE(state(form).autoloadsettings);
        EXPECT_EQ(state(form).snapshotdelay, 0) << "the snapshot delay is not stored";

        // A location that names no file: "File not found", the location dropped.
        AnswerOptions([](Toptionsform& d) { d.Edit1->setText("/no/such/ffmpeg"); });
        state(form).Optionsbtn->click();
        // A wrong location produces exactly one message.
        ASSERT_EQ(messages->entries.size(), 1u);
        EXPECT_EQ(messages->entries[0].message, "File not found");
        EXPECT_EQ(messages->entries[0].detail, "/no/such/ffmpeg");
        EXPECT_TRUE(state(form).ffmpeg.isEmpty());
        form.close();
    }
    // The dropped location is written back as an empty key, with either line ending accepted.
    EXPECT_TRUE(readIni().contains("FFMpegLocation=\n") ||
                readIni().contains("FFMpegLocation=\r\n"));
}
