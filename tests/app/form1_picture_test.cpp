// Frames and the picture: drawing into the picture area, zoom label, status bar tick, the frame
// counter around the pipeline, and a replayed clip shown as FFmpeg converts it.
#include "form1_fixture.h"
#include "support/qt_wait.h"

#include "app/colour_dialog.h"
#include "capture/backends/synthetic/replay_file.h"

#include <QLocale>
#include <QProcess>
#include <QTest>

#include <climits>
#include <cmath>

using namespace pixmora;
using namespace pixmora::test;

namespace {

// A frame of one colour (B, G, R).
Bitmap24 solidFrame(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
    Bitmap24 bmp(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = bmp.row(y) + 3 * x;
            p[0] = b, p[1] = g, p[2] = r;
        }
    }
    return bmp;
}

// The largest 4:3 rectangle inside area, centred.
QRect fitted4to3(const QRect& area) {
    const int aw = area.width();
    const int ah = area.height();
    if (aw * 3 >= ah * 4) {
        const int w = static_cast<int>(std::nearbyint(ah * 4.0 / 3.0));
        return {(aw - w) / 2, 0, w, ah};
    }
    const int h = static_cast<int>(std::nearbyint(aw * 3.0 / 4.0));
    return {0, (ah - h) / 2, aw, h};
}

} // namespace

TEST_F(Form1Test, DrawScaledPutsTheFrameIntoItsExactRectangle) {
    TForm1 form(services());
    form.show();
    const QImage image(640, 480, QImage::Format_RGB32);
    form.DrawScaled(state(form).picturebox, state(form).picturebox->rect(), &image, 640, 480);
    EXPECT_EQ(state(form).picturebox->rect(), QRect(0, 0, 891, 716));
    EXPECT_EQ(state(form).picturebox->pictureRect(), QRect(0, 24, 891, 668));

    // A maximized window: the largest 4:3 rectangle of the grown area, centred.
    form.showMaximized();
    ASSERT_TRUE(WaitUntil([&] { return state(form).picturebox->width() > 891; }));
    form.DrawScaled(state(form).picturebox, state(form).picturebox->rect(), &image, 640, 480);
    EXPECT_EQ(state(form).picturebox->pictureRect(), fitted4to3(state(form).picturebox->rect()))
        << state(form).picturebox->width() << " x " << state(form).picturebox->height();

    // A target rectangle that does not start at 0,0 shifts the picture with it.
    form.DrawScaled(state(form).picturebox, QRect(10, 20, 400, 600), &image, 1920, 1080);
    EXPECT_EQ(state(form).picturebox->pictureRect(), QRect(10, 20 + 187, 400, 225));
    form.close();
}

// A resize shows the last picture fitted into the new area at once, without waiting for the next
// frame (a slow camera's next frame may be seconds away): shrinking must not leave the top left
// of the larger picture, growing not a small picture in a corner.
TEST_F(Form1Test, ResizeRedrawsTheLastPictureAtOnce) {
    SyntheticDeviceSetup still = Camera("Slow Camera");
    still.framesPerSecond = 0.01; // no frame during the test
    backend->setDevices(Devices({still}));
    // Four quadrants of their own colour: a picture cut off or out of place shows it.
    QImage image(640, 480, QImage::Format_RGB32);
    const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
    for (int q = 0; q < 4; ++q) {
        for (int y = (q / 2) * 240; y < (q / 2 + 1) * 240; ++y) {
            for (int x = (q % 2) * 320; x < (q % 2 + 1) * 320; ++x) {
                image.setPixel(x, y, colours[q]);
            }
        }
    }
    const struct {
        const char* name;
        bool maximizedFirst;
    } cases[] = {{"restored from maximized", true}, {"maximized", false}};
    for (const auto& c : cases) {
        TForm1 form(services());
        if (c.maximizedFirst) {
            form.showMaximized();
        } else {
            form.show();
        }
        ASSERT_TRUE(
            WaitUntil([&] { return (state(form).picturebox->width() > 891) == c.maximizedFirst; }));
        form.DrawScaled(state(form).picturebox, state(form).picturebox->rect(), &image, 640, 480);
        const QSize before = state(form).picturebox->size();
        if (c.maximizedFirst) {
            form.showNormal();
        } else {
            form.showMaximized();
        }
        ASSERT_TRUE(WaitUntil([&] { return state(form).picturebox->size() != before; })) << c.name;

        const QRect drawn = state(form).picturebox->pictureRect();
        const QRect fitted = fitted4to3(state(form).picturebox->rect());
        EXPECT_EQ(drawn, fitted) << c.name;
        const QImage grab = state(form).picturebox->grab().toImage();
        for (int q = 0; q < 4; ++q) {
            const QPoint at(fitted.x() + fitted.width() * (1 + 2 * (q % 2)) / 4,
                            fitted.y() + fitted.height() * (1 + 2 * (q / 2)) / 4);
            EXPECT_EQ(grab.pixel(at), colours[q]) << c.name << ", quadrant " << q;
        }
        form.close();
    }
}

TEST_F(Form1Test, DrawScaledAssertions) {
    TForm1 form(services());
    const QImage image(4, 4, QImage::Format_RGB32);
    const struct {
        PictureBox* canvas;
        int w, h;
        const char* message;
    } cases[] = {
        {nullptr, 4, 4, "DrawScaled: no canvas"},
        {state(form).picturebox, 0, 4, "DrawScaled: width cannot be negative"},
        {state(form).picturebox, -3, 4, "DrawScaled: width cannot be negative"},
        {state(form).picturebox, 4, 0, "DrawScaled: height cannot be negative"},
    };
    for (const auto& c : cases) {
        try {
            form.DrawScaled(c.canvas, QRect(0, 0, 100, 100), &image, c.w, c.h);
            ADD_FAILURE() << "no assertion for " << c.message;
        } catch (const AssertionFailure& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_STREQ(e.source(), "unit1");
        }
    }
    // No bitmap: nothing drawn, no error.
    form.DrawScaled(state(form).picturebox, QRect(0, 0, 100, 100), nullptr, 4, 4);
    EXPECT_TRUE(state(form).picturebox->pictureRect().isEmpty());
}

TEST_F(Form1Test, ZoomSliderSetsTheFactorAndTheLabel) {
    QLocale::setDefault(QLocale::c());
    TForm1 form(services());
    const struct {
        int position;
        float zoom;
        const char* label;
    } cases[] = {{1, 1.1f, "x1.1"}, {10, 2.0f, "x2"}, {20, 3.0f, "x3"}, {0, 1.0f, "0"}};
    for (const auto& c : cases) {
        state(form).zoomtrack->setValue(c.position);
        EXPECT_FLOAT_EQ(state(form).zoomamt, c.zoom) << c.position;
        EXPECT_EQ(state(form).zoomnumlabel->text(), c.label) << c.position;
    }
}

TEST(StatusTexts, FrameRateAndRecordingTime) {
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(TForm1::FpsText(0.5), "");
    EXPECT_EQ(TForm1::FpsText(0.0), "");
    EXPECT_EQ(TForm1::FpsText(1.5), " 2 fps");
    EXPECT_EQ(TForm1::FpsText(2.5), " 2 fps");
    EXPECT_EQ(TForm1::FpsText(29.97), " 30 fps");
    EXPECT_EQ(TForm1::RecordingTimeText(0), "00:00:00");
    EXPECT_EQ(TForm1::RecordingTimeText(3725), "01:02:05");
    EXPECT_EQ(TForm1::RecordingTimeText(86399), "23:59:59");
    EXPECT_EQ(TForm1::RecordingTimeText(86400 + 5), "00:00:05");
    QLocale::setDefault(QLocale(QLocale::Finnish, QLocale::Finland));
    EXPECT_EQ(TForm1::RecordingTimeText(3725), "01.02.05");
    QLocale::setDefault(QLocale::c());
}

TEST_F(Form1Test, StatusTickCountsRecordingSecondsAndResetsTheFrameCounter) {
    QLocale::setDefault(QLocale::c());
    TForm1 form(services());
    state(form).framect = 17;
    form.Timer1Timer();
    EXPECT_EQ(state(form).framect, 0);
    EXPECT_TRUE(form.statusText(2).isEmpty());
    form.StartRecording();
    ASSERT_TRUE(form.recording());
    state(form).numseconds = 3724;
    form.Timer1Timer();
    EXPECT_EQ(state(form).numseconds, 3725);
    EXPECT_EQ(form.statusText(2), " Recording. . . 01:02:05");
    form.StopRecording();
    ASSERT_TRUE(WaitUntil([&] { return form.RecordProcessingFinished(); }));
}

// Messages are processed on the first 59 frames of each second: from the counter's new value
// 0 to 59, and the counter wraps from its largest value to 0.
TEST_F(Form1Test, FrameCounterProcessesMessagesOnTheFirstFramesOfEachSecond) {
    TForm1 form(services());
    const struct {
        int32_t before;
        int32_t after;
        bool processes;
    } cases[] = {{0, 1, true}, {58, 59, true}, {59, 60, false}, {INT32_MAX, 0, true}};
    for (const auto& c : cases) {
        Bitmap24 frame = solidFrame(8, 8, 10, 20, 30);
        bool ran = false;
        QMetaObject::invokeMethod(
            &form, [&] { ran = true; }, Qt::QueuedConnection);
        state(form).framect = c.before;
        form.ProcessFrame(frame);
        EXPECT_EQ(state(form).framect, c.after) << c.before;
        EXPECT_EQ(ran, c.processes) << c.before;
        QCoreApplication::processEvents();
    }
}

TEST_F(Form1Test, ProcessFrameKeepsLastbmpAndClearsTheColourRequests) {
    TForm1 form(services());
    EXPECT_EQ(state(form).lastbmp.width(), 0);
    Bitmap24 frame = solidFrame(6, 4, 10, 20, 30);
    form.colourRequests().dorgb = true;
    state(form).mirrorcb->setChecked(true);
    form.ProcessFrame(frame);
    ASSERT_EQ(state(form).lastbmp.width(), 6);
    EXPECT_EQ(state(form).lastbmp.height(), 4);
    EXPECT_EQ(std::vector<uint8_t>(state(form).lastbmp.row(1), state(form).lastbmp.row(1) + 18),
              std::vector<uint8_t>(frame.row(1), frame.row(1) + 18));
    EXPECT_FALSE(form.colourRequests().dorgb);
    EXPECT_FALSE(form.colourRequests().dobrightcont);
    EXPECT_FALSE(form.colourRequests().dohsl);
}

// The first frame after the detector was made only takes the reference; the next is compared.
TEST_F(Form1Test, NewDetectorTakesTheNextFrameAsItsReference) {
    TForm1 form(services());
    // Pixels, not cells: a change of the whole picture is then motion, not a light change.
    state(form).motionsettings.options = MotionOptions{};
    state(form).motiondetectcb->setChecked(true);
    form.CreateMotionDetector();
    EXPECT_TRUE(form.pipelineState().motioninit);
    EXPECT_EQ(state(form).motiondetector->sensivity(), 32);
    Bitmap24 first = solidFrame(32, 32, 0, 0, 0);
    form.ProcessFrame(first);
    EXPECT_FALSE(form.pipelineState().motioninit);
    EXPECT_FALSE(state(form).motiondetector->hasMotion);
    Bitmap24 changed = solidFrame(32, 32, 255, 255, 255);
    form.ProcessFrame(changed);
    EXPECT_EQ(state(form).motiondetector->value, 32u * 32u);
}

// A clip made by FFmpeg replayed through the synthetic camera: the picture area shows the frame
// as FFmpeg itself converts it to RGB (sampled in the middle of the colour bars).
TEST_F(Form1Test, ReplayedClipIsShownInThePictureArea) {
    QTemporaryDir dir;
    const QString clipPath = dir.filePath("bars.yuv");
    const QString rgbPath = dir.filePath("bars.bgr");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "smptebars=size=320x240:rate=15",
                            "-frames:v", "1", "-pix_fmt", "yuyv422", "-f", "rawvideo", clipPath});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    ffmpeg.start("ffmpeg", {"-v", "error", "-f", "rawvideo", "-pix_fmt", "yuyv422", "-s", "320x240",
                            "-i", clipPath, "-pix_fmt", "bgr24", "-f", "rawvideo", rgbPath});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    QFile rgbFile(rgbPath);
    ASSERT_TRUE(rgbFile.open(QIODevice::ReadOnly));
    const QByteArray rgb = rgbFile.readAll();
    ASSERT_EQ(rgb.size(), 320 * 240 * 3);

    ReplayFormat format;
    std::string error;
    ASSERT_TRUE(parseReplayFormat("YUY2:320x240", format, error)) << error;
    auto clip = std::make_shared<ReplayClip>();
    ASSERT_TRUE(loadReplayClip(clipPath.toStdString(), format, *clip, error)) << error;
    SyntheticDeviceSetup camera = Camera("Replay");
    camera.formats = {clip->format};
    camera.replay = clip;
    backend->setDevices(Devices({camera}));

    TForm1 form(services());
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return state(form).lastbmp.width() == 320; }));
    const QRect drawn = state(form).picturebox->pictureRect();
    ASSERT_EQ(drawn, QRect(0, 24, 891, 668));
    const QImage grab = state(form).picturebox->grab().toImage();
    for (const QPoint frameAt : {QPoint(20, 60), QPoint(70, 60), QPoint(160, 60), QPoint(300, 60),
                                 QPoint(30, 215), QPoint(200, 215)}) {
        const QPoint areaAt(drawn.x() + (frameAt.x() * 2 + 1) * drawn.width() / 640,
                            drawn.y() + (frameAt.y() * 2 + 1) * drawn.height() / 480);
        const QRgb shown = grab.pixel(areaAt);
        const auto* want = reinterpret_cast<const uint8_t*>(rgb.constData()) +
                           (frameAt.y() * 320 + frameAt.x()) * 3;
        EXPECT_NEAR(qBlue(shown), want[0], 8) << frameAt.x() << "," << frameAt.y();
        EXPECT_NEAR(qGreen(shown), want[1], 8) << frameAt.x() << "," << frameAt.y();
        EXPECT_NEAR(qRed(shown), want[2], 8) << frameAt.x() << "," << frameAt.y();
    }
    // The strips above and below the picture are black.
    EXPECT_EQ(grab.pixel(400, 5), qRgb(0, 0, 0));
    EXPECT_EQ(grab.pixel(400, 710), qRgb(0, 0, 0));

    // Mirrored, the picture area shows lastbmp, which alternates between two buffers from frame
    // to frame: every frame drawn is the mirrored clip.
    state(form).mirrorcb->setChecked(true);
    const auto* bars = reinterpret_cast<const uint8_t*>(rgb.constData());
    const auto mirroredAt = [&](int x, int y) { return bars + (y * 320 + (319 - x)) * 3; };
    ASSERT_TRUE(WaitUntil([&] {
        return state(form).lastbmp.width() == 320 &&
               state(form).lastbmp.row(60)[3 * 20] == mirroredAt(20, 60)[0];
    }));
    for (int round = 0; round < 3; ++round) {
        const uint64_t convertedBefore = state(form).videoimage->FramesConverted();
        ASSERT_TRUE(
            WaitUntil([&] { return state(form).videoimage->FramesConverted() > convertedBefore; }));
        const QImage mirrored = state(form).picturebox->grab().toImage();
        for (const QPoint frameAt : {QPoint(20, 60), QPoint(160, 60), QPoint(300, 60)}) {
            const QPoint areaAt(drawn.x() + (frameAt.x() * 2 + 1) * drawn.width() / 640,
                                drawn.y() + (frameAt.y() * 2 + 1) * drawn.height() / 480);
            const QRgb shown = mirrored.pixel(areaAt);
            const uint8_t* want = mirroredAt(frameAt.x(), frameAt.y());
            EXPECT_NEAR(qBlue(shown), want[0], 8) << frameAt.x() << " round " << round;
            EXPECT_NEAR(qGreen(shown), want[1], 8) << frameAt.x() << " round " << round;
            EXPECT_NEAR(qRed(shown), want[2], 8) << frameAt.x() << " round " << round;
        }
    }
    form.close();
}

// The colour corrections dialog's values reach the frame, and a slider change makes the next
// frame the motion detector's reference instead of motion.
TEST_F(Form1Test, ColourDialogValuesReachTheFrame) {
    TForm1 form(services());
    auto* dialog = new Tcolorcorrectionsform(&form, &state(form).IniSettings1);
    form.setColourDialog(dialog);
    Bitmap24 first = solidFrame(8, 8, 100, 100, 100);
    state(form).motiondetectcb->setChecked(true);
    form.ProcessFrame(first);
    ASSERT_FALSE(form.pipelineState().motioninit);

    dialog->brighttrack->setValue(50);
    EXPECT_TRUE(form.pipelineState().motioninit);
    EXPECT_TRUE(form.colourRequests().dobrightcont);
    Bitmap24 frame = solidFrame(8, 8, 100, 100, 100);
    form.ProcessFrame(frame);
    EXPECT_GT(frame.row(4)[12], 100) << "brightness +50 left the picture as it was";
    EXPECT_FALSE(form.colourRequests().dobrightcont);
    EXPECT_FALSE(form.pipelineState().motioninit);
}
