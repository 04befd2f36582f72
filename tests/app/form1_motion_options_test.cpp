// The motion dialog beside the main window: its options reach the detector and the recorder at
// once, the mask painted on the picture is shown over it and kept in the camera's section, the
// meter shows in the status bar, and all of it comes back at the next start.
#include "app/motion_dialog.h"
#include "form1_capture_fixture.h"
#include "support/qt_wait.h"

#include <QFile>
#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

using namespace pixmora;
using namespace pixmora::test;

TEST_F(Form1CaptureTest, MotionOptionsMeterAndMaskRoundTripThroughTheSettingsFile) {
    useCamera(SyntheticScene::Still, 15);
    MotionMask painted;
    {
        TForm1 form(captureServices());
        Start(form);
        EXPECT_EQ(state(form).motiondetector->options(), MotionSettings{}.options)
            << "the defaults";
        QTest::mouseClick(state(form).motiondetectcb, Qt::LeftButton);
        auto* meter = form.findChild<QLabel*>(QStringLiteral("sbMotion"));
        ASSERT_NE(meter, nullptr);
        EXPECT_TRUE(meter->isVisibleTo(&form));
        ASSERT_TRUE(WaitUntil([&] { return meter->text().startsWith(" Motion "); }));

        state(form).motionbtn->click();
        ASSERT_NE(state(form).motionform, nullptr);
        Tmotionform& d = *state(form).motionform;
        EXPECT_TRUE(d.isVisible());
        EXPECT_DOUBLE_EQ(d.sharespin->value(), 0.33);
        d.sharespin->setValue(0.5);
        d.lightcb->setChecked(false);
        d.minframesspin->setValue(2);
        d.beforespin->setValue(5);
        EXPECT_EQ(state(form).motiondetector->options(), (MotionOptions{0.5, true, false, 2}));
        EXPECT_EQ(form.captureSession().recorder().secondsBefore(), 5);
        ASSERT_TRUE(WaitUntil([&] { return d.meterlabel->text().contains("motion starts at"); }));

        // Painting: the left button marks, the right unmarks; the mask shows over the picture.
        ASSERT_TRUE(WaitUntil([&] { return !state(form).picturebox->pictureRect().isEmpty(); }));
        d.paintbtn->setChecked(true);
        const QRect r = state(form).picturebox->pictureRect();
        QTest::mousePress(state(form).picturebox, Qt::LeftButton, {}, r.center());
        QTest::mouseRelease(state(form).picturebox, Qt::LeftButton, {}, r.center());
        EXPECT_FALSE(state(form).motionsettings.mask.empty());
        EXPECT_EQ(state(form).motiondetector->mask(), state(form).motionsettings.mask);
        EXPECT_FALSE(state(form).picturebox->overlay().isNull());
        QTest::mousePress(state(form).picturebox, Qt::RightButton, {}, r.center());
        QTest::mouseRelease(state(form).picturebox, Qt::RightButton, {}, r.center());
        EXPECT_TRUE(state(form).motionsettings.mask.empty());
        QTest::mousePress(state(form).picturebox, Qt::LeftButton, {}, r.topLeft() + QPoint(5, 5));
        QTest::mouseRelease(state(form).picturebox, Qt::LeftButton, {}, r.topLeft() + QPoint(5, 5));
        painted = state(form).motionsettings.mask;
        ASSERT_FALSE(painted.empty());
        EXPECT_TRUE(painted.masked(0, 0));
        d.invertbtn->click();
        EXPECT_FALSE(state(form).motionsettings.mask.masked(0, 0));
        d.invertbtn->click();
        EXPECT_EQ(state(form).motionsettings.mask, painted);

        // Closing the dialog ends painting, hides the mask and keeps it for this camera.
        d.closebtn->click();
        EXPECT_TRUE(state(form).picturebox->overlay().isNull());
        const QByteArray ini = readIni();
        EXPECT_TRUE(ini.contains("[Camera Test Camera]")) << ini.toStdString();
        EXPECT_TRUE(ini.contains("MotionMask=" + QByteArray::fromStdString(painted.encode())));
        form.close();
    }
    const QByteArray ini = readIni();
    EXPECT_TRUE(ini.contains("[Motion]\nChangedShare=0.5\nLearnNoise=1\nIgnoreLight=0\n"
                             "MinFrames=2\nSecondsBefore=5\n"))
        << ini.toStdString();
    {
        TForm1 form(captureServices());
        Start(form);
        EXPECT_EQ(state(form).motiondetector->options(), (MotionOptions{0.5, true, false, 2}));
        EXPECT_EQ(state(form).motiondetector->mask(), painted);
        EXPECT_EQ(form.captureSession().recorder().secondsBefore(), 5);
        // The kept mask shows over the picture while the dialog is open; clearing it removes the
        // camera's key.
        state(form).motionbtn->click();
        EXPECT_FALSE(state(form).picturebox->overlay().isNull());
        // The masked top left corner is drawn covered, not as the camera's picture.
        const QImage shot = state(form).picturebox->grab().toImage();
        const QPoint corner = state(form).picturebox->pictureRect().topLeft() + QPoint(1, 1);
        EXPECT_NE(shot.pixel(corner), state(form).picturebox->picture().pixel(0, 0));
        state(form).motionform->clearbtn->click();
        EXPECT_TRUE(state(form).motiondetector->mask().empty());
        EXPECT_FALSE(readIni().contains("MotionMask="));
        form.close();
    }
}

// The help's words about the motion options' first values follow the values the program starts
// with, in the option list and in the troubleshooting advice (which once told the user to tick
// boxes that are ticked from the start).
TEST(MotionHelp, StatesTheDefaultsTheProgramStartsWith) {
    QFile file(QStringLiteral(PIXMORA_SOURCE_DIR) + "/resources/help/Pixmora help.html");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString help = QString::fromUtf8(file.readAll()).simplified();
    const qsizetype troubleshooting = help.indexOf(QStringLiteral("<h2>Troubleshooting</h2>"));
    ASSERT_GE(troubleshooting, 0);
    const QString advice = help.mid(troubleshooting);
    const MotionSettings defaults;
    ASSERT_TRUE(defaults.options.learnNoise && defaults.options.ignoreLight)
        << "the texts below say both boxes start ticked";
    const QString share = QLocale::c().toString(defaults.options.changedShare);
    const QString before = QString::number(defaults.secondsBefore);
    const QString frames = QString::number(defaults.options.minFrames);
    const struct {
        const QString& text;
        QString expected;
    } cases[] = {
        {help, "<b>Ignore camera noise</b> (ticked at first)"},
        {help, "<b>Ignore light changes of the whole picture</b> (ticked at first)"},
        {help, share + " % is the default"},
        {help, "(0 to " + QString::number(MotionSettings::kMaxSecondsBefore) + ", " + before +
                   " at first)"},
        {advice, "<b>Ignore camera noise</b> and <b>Ignore light changes</b> are both ticked"},
        {advice, "<b>Motion starts at</b> is " + share + " %"},
        {advice, "<b>Frames in motion</b> is " + frames},
        {advice, "<b>Record before motion</b> is " + before + " s"},
        {advice, "shown as \"1000 pixels\", starts motion when 1000 pixels change"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.text.contains(c.expected)) << c.expected.toStdString();
    }
    EXPECT_FALSE(advice.contains(QStringLiteral("tick <b>Ignore camera noise</b>")))
        << "advice to tick a box that starts ticked";
}
