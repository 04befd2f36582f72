#include "app/about_dialog.h"
#include "app/form1.h"
#include "help/help_component.h"
#include "mylib/qt/messages.h"
#include "mylib/qt/system.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace pixmora;

namespace {

// Every test starts with its own configuration folder and a recording message presenter.
class Form1Test : public ::testing::Test {
protected:
    QTemporaryDir home;
    RecordingPresenter* messages = nullptr;
    std::unique_ptr<MessagePresenter> previous;

    void SetUp() override {
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        auto rec = std::make_unique<RecordingPresenter>();
        messages = rec.get();
        previous = SetMessagePresenter(std::move(rec));
    }
    void TearDown() override {
        SetMessagePresenter(std::move(previous));
        qunsetenv("XDG_CONFIG_HOME");
    }
    QString iniPath() const { return home.filePath("config/TarnwickSoftware/lumivex/lumivex.ini"); }
    void writeIni(const QByteArray& text) const {
        QDir().mkpath(QFileInfo(iniPath()).path());
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray readIni() const {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(Form1Test, FirstStartUsesDefaultsAndWritesEveryKeyInOrder) {
    {
        TForm1 form;
        EXPECT_EQ(form.windowTitle(), "Pixmora");
        EXPECT_EQ(form.size(), QSize(1078, 756));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        EXPECT_EQ(form.pos(), QPoint(screen.width() / 2 - 1078 / 2, screen.height() / 2 - 756 / 2));
        EXPECT_EQ(form.saveastypecb->currentText(), "PNG");
        EXPECT_FALSE(form.autoloadsettings);
        EXPECT_EQ(form.motionsensitivity, 32);
        EXPECT_FALSE(form.detectmakesnapshot);
        EXPECT_FALSE(form.detectmakevideo);
        EXPECT_TRUE(form.ffmpeg.isEmpty());
        EXPECT_EQ(form.outputbitrate, -1);
        EXPECT_FALSE(form.motionbeep);
        EXPECT_TRUE(form.smoothing);
        EXPECT_TRUE(form.snapshotsound);
        EXPECT_EQ(form.outputframesize, 2);
        EXPECT_EQ(form.outputframerate, 0);
        EXPECT_EQ(form.zoomamt, 1.0f);
        EXPECT_EQ(form.zoomnumlabel->text(), "0");
        EXPECT_EQ(form.syncompression, 80);
        EXPECT_FALSE(form.recording);
        EXPECT_EQ(form.savecaption, "Pixmora");
        EXPECT_TRUE(form.Timer1.isActive());
        EXPECT_FALSE(form.frameratetimer.isActive());
        EXPECT_EQ(form.countdowntimer.interval(), 1000);
        EXPECT_TRUE(form.tmpmjpeg.endsWith("/tmp.mjpeg"));
        EXPECT_FALSE(QFile::exists(iniPath())) << "creation wrote the settings file";
        form.close();
    }
    const QList<QByteArray> lines = readIni().split('\n');
    QList<QByteArray> keys;
    for (const QByteArray& line : lines) {
        if (line.contains('=')) {
            keys << line.left(line.indexOf('='));
        }
    }
    const QList<QByteArray> expected = {"Maximized",
                                        "Left",
                                        "Top",
                                        "Width",
                                        "Height",
                                        "SAVEASTYPE",
                                        "AutoLoadSettings",
                                        "FFMpegLocation",
                                        "OutputBitrate",
                                        "MotionSensitivity",
                                        "DetectMakeSnapshot",
                                        "DetectMakeVideo",
                                        "MotionBeep",
                                        "Smoothing",
                                        "SnapshotSound",
                                        "OutputFrameSize",
                                        "OutputFrameRate"};
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(lines.first() == "[Settings]");
}

TEST_F(Form1Test, EverySettingsKeyRoundTrips) {
    const QByteArray stored =
        "[Settings]\n"
        "Maximized=0\nLeft=40\nTop=30\nWidth=900\nHeight=745\n"
        "SAVEASTYPE=2\nAutoLoadSettings=1\nFFMpegLocation=/opt/ff mpeg/ffmpeg\n"
        "OutputBitrate=2500\nMotionSensitivity=300\nDetectMakeSnapshot=1\n"
        "DetectMakeVideo=1\nMotionBeep=1\nSmoothing=0\nSnapshotSound=0\n"
        "OutputFrameSize=4\nOutputFrameRate=3\n";
    writeIni(stored);
    {
        TForm1 form;
        EXPECT_EQ(form.saveastypecb->currentText(), "BMP");
        EXPECT_TRUE(form.autoloadsettings);
        EXPECT_EQ(form.ffmpeg, "/opt/ff mpeg/ffmpeg");
        EXPECT_EQ(form.outputbitrate, 2500);
        EXPECT_EQ(form.motionsensitivity, 300);
        EXPECT_TRUE(form.detectmakesnapshot);
        EXPECT_TRUE(form.detectmakevideo);
        EXPECT_TRUE(form.motionbeep);
        EXPECT_FALSE(form.smoothing);
        EXPECT_FALSE(form.snapshotsound);
        EXPECT_EQ(form.outputframesize, 4);
        EXPECT_EQ(form.outputframerate, 3);
        EXPECT_EQ(form.geometry(), QRect(40, 30, 900, 745));
        form.close();
    }
    EXPECT_EQ(readIni(), stored);
}

TEST_F(Form1Test, SaveTypeOutsideTheListSelectsNothing) {
    for (const char* value : {"3", "-1", "junk"}) {
        writeIni(QByteArray("[Settings]\nSAVEASTYPE=") + value + "\n");
        TForm1 form;
        if (QByteArray(value) == "junk") {
            EXPECT_EQ(form.saveastypecb->currentIndex(), 0) << "unreadable value takes the default";
        } else {
            EXPECT_EQ(form.saveastypecb->currentIndex(), -1) << value;
        }
        form.close();
    }
    EXPECT_TRUE(readIni().contains("SAVEASTYPE=0\n"));
}

TEST_F(Form1Test, ControlsSitAtTheirDesignedPlacesAndFollowTheirEdges) {
    TForm1 form;
    const struct {
        QWidget* w;
        QRect rect;
        QString caption;
        QString hint;
    } controls[] = {
        {form.camerascb, {909, 16, 161, 28}, {}, "Select camera"},
        {form.resolutionscb, {909, 50, 161, 28}, {}, "Select resolution"},
        {form.settingsbtn, {909, 95, 161, 25}, "Image settings", "Image color adjustment"},
        {form.grayscalecb, {918, 138, 152, 21}, "Grayscale", "Display image in grayscale"},
        {form.mirrorcb, {918, 160, 152, 19}, "Mirror", "Flip the image horizontally"},
        {form.sharpencb, {918, 180, 152, 21}, "Sharpen", "Sharpen the image"},
        {form.zoomnumlabel, {970, 215, 100, 20}, "0", {}},
        {form.zoomtrack, {918, 236, 152, 24}, {}, {}},
        {form.motiondetectcb, {918, 286, 152, 22}, "Motion detect", "Detect motion"},
        {form.highlightcb, {970, 308, 100, 20}, "Highlight", "Highlight motion on the image"},
        {form.snapshotbtn, {909, 349, 161, 25}, "&Snapshot", "Save a snapshot (hotkey: spacebar)"},
        {form.multicb,
         {909, 379, 97, 17},
         "Multi",
         "Take a snapshot every second until you  press the snapshot button a second time"},
        {form.saveastypecb, {1008, 375, 62, 28}, {}, "Save as type"},
        {form.copybtn, {909, 416, 161, 25}, "Copy (Ctrl-C)", "Copy image to the clipboard"},
        {form.recordbtn, {909, 459, 161, 25}, "Record", "Record video"},
        {form.folderbtn, {909, 514, 161, 25}, "&Images folder", "Open saved screenshots folder"},
        {form.videosbtn, {909, 545, 161, 25}, "&Videos folder", "Open savaed videos folder"},
        {form.Optionsbtn, {909, 585, 161, 25}, "&Options", "Options for this program"},
        {form.helpbtn, {909, 668, 161, 25}, "&Help", "Help on this software"},
        {form.aboutbtn, {909, 699, 161, 25}, "&About", "About this program"},
        {form.picturebox, {8, 8, 891, 716}, {}, {}},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.w->geometry(), c.rect) << c.w->objectName().toStdString();
        EXPECT_EQ(c.w->toolTip(), c.hint) << c.w->objectName().toStdString();
        QString caption;
        if (auto* b = qobject_cast<QAbstractButton*>(c.w)) {
            caption = b->text();
        } else if (auto* l = qobject_cast<QLabel*>(c.w)) {
            caption = l->text();
        }
        EXPECT_EQ(caption, c.caption) << c.w->objectName().toStdString();
    }
    EXPECT_TRUE(form.highlightcb->isChecked());
    EXPECT_FALSE(form.highlightcb->isEnabled());
    EXPECT_EQ(form.zoomtrack->maximum(), 20);
    EXPECT_EQ(form.zoomtrack->pageStep(), 1);
    EXPECT_EQ(form.sb->height(), 25);
    EXPECT_EQ(form.sbPanels[0]->width(), 150);
    EXPECT_EQ(form.minimumSize(), QSize(600, 740));

    form.show(); // a hidden window only gets its resize event when shown
    form.resize(1178, 806);
    EXPECT_EQ(form.camerascb->geometry(), QRect(1009, 16, 161, 28));
    EXPECT_EQ(form.saveastypecb->geometry(), QRect(1108, 375, 62, 28));
    EXPECT_EQ(form.Optionsbtn->geometry(), QRect(1009, 585, 161, 25));
    EXPECT_EQ(form.helpbtn->geometry(), QRect(1009, 718, 161, 25));
    EXPECT_EQ(form.aboutbtn->geometry(), QRect(1009, 749, 161, 25));
    EXPECT_EQ(form.picturebox->geometry(), QRect(8, 8, 991, 766));
}

TEST_F(Form1Test, KeysReachTheWindowFirstAndTheWheelChangesNothing) {
    TForm1 form;
    form.show();
    QSignalSpy snaps(&form, &TForm1::snapshotRequested);
    QSignalSpy copies(&form, &TForm1::copyRequested);
    bool clicked = false;
    QObject::connect(form.recordbtn, &QPushButton::clicked, [&] { clicked = true; });
    form.recordbtn->setFocus();
    QTest::keyClick(form.recordbtn, Qt::Key_Space);
    EXPECT_EQ(snaps.count(), 1);
    EXPECT_FALSE(clicked) << "the focused button saw the space bar";
    QTest::keyClick(form.recordbtn, Qt::Key_Space, Qt::ShiftModifier);
    QTest::keyClick(form.camerascb, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(snaps.count(), 1) << "space with a modifier took a snapshot";
    QTest::keyClick(form.zoomtrack, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copies.count(), 1);

    form.zoomtrack->setValue(5);
    const QPointF pos(10, 10);
    QWheelEvent wheel(pos, form.zoomtrack->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form.zoomtrack, &wheel);
    EXPECT_EQ(form.zoomtrack->value(), 5);
    form.close();
}

TEST(ZoomTrack, AmountAndLabel) {
    const struct {
        int position;
        float amount;
        const char* label;
    } cases[] = {{0, 1.0f, "0"},   {1, 1.1f, "x1.1"},  {5, 1.5f, "x1.5"},
                 {10, 2.0f, "x2"}, {15, 2.5f, "x2.5"}, {20, 3.0f, "x3"}};
    QLocale::setDefault(QLocale::c());
    for (const auto& c : cases) {
        const float amount = TForm1::ZoomAmount(c.position, 20);
        EXPECT_FLOAT_EQ(amount, c.amount) << c.position;
        EXPECT_EQ(TForm1::ZoomLabelText(amount), c.label) << c.position;
    }
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(TForm1::ZoomLabelText(1.5f), "x1,5");
    QLocale::setDefault(QLocale::c());
}

TEST_F(Form1Test, TemporaryFileAndShutterSoundFollowTheirFolders) {
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", home.filePath("no-such-folder").toUtf8());
    {
        TForm1 form;
        EXPECT_EQ(form.tmpmjpeg, QCoreApplication::applicationDirPath() + "/tmp.mjpeg");
        // The test binary's folder holds no "snapshot2.wav": snapshots stay silent.
        EXPECT_TRUE(form.snapshotsoundfile.isEmpty());
        form.close();
    }
    qputenv("TMPDIR", home.path().toUtf8());
    {
        TForm1 form;
        EXPECT_EQ(form.tmpmjpeg, home.path() + "/tmp.mjpeg");
        form.close();
    }
    if (oldTmp.isEmpty()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", oldTmp);
    }
}

TEST_F(Form1Test, DoubleClickTogglesMaximizedAndAboutShowsNameAndVersion) {
    TForm1 form;
    form.show();
    QTest::mouseDClick(form.picturebox, Qt::LeftButton);
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    QTest::mouseDClick(form.picturebox, Qt::LeftButton);
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);

    auto* about = form.findChild<TvxAboutDialog*>();
    ASSERT_NE(about, nullptr);
    QTimer::singleShot(0, about, &QDialog::accept);
    form.aboutbtnClick();
    EXPECT_EQ(about->windowTitle(), "About this program");
    EXPECT_EQ(about->programName(), "Pixmora");
    EXPECT_EQ(about->version(), "v1.12");
    form.close();
}

TEST_F(Form1Test, MaximizedWindowComesBackMaximizedWithItsNormalSize) {
    {
        TForm1 form;
        form.show();
        form.setGeometry(50, 40, 800, 745);
        form.showMaximized();
        QTest::qWait(50);
        form.close();
    }
    EXPECT_TRUE(readIni().contains("Maximized=1"));
    EXPECT_TRUE(readIni().contains("Width=800"));
    TForm1 again;
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
    again.show();
    again.showNormal();
    QTest::qWait(50);
    EXPECT_EQ(again.size(), QSize(800, 745));
    again.close();
}

// Every write is refused; the window still opens with the defaults, and closing it reports the
// refusal once, naming the file.
TEST_F(Form1Test, RefusedSettingsWriteIsReportedWithTheFileName) {
    const struct {
        const char* name;
        const char* blocker;
        bool folder;
    } cases[] = {
        {"a file where the settings folder should be", "config/TarnwickSoftware", false},
        {"a folder where the settings file should be",
         "config/TarnwickSoftware/lumivex/lumivex.ini", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home.filePath("config")).removeRecursively();
        messages->entries.clear();
        const QString blocker = home.filePath(c.blocker);
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(blocker));
        } else {
            QDir().mkpath(QFileInfo(blocker).path());
            QFile file(blocker);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        {
            TForm1 form;
            EXPECT_EQ(form.motionsensitivity, 32);
            form.close();
        }
        ASSERT_EQ(messages->entries.size(), 1u);
        EXPECT_TRUE(messages->entries[0].message.startsWith("Unable to write to "))
            << messages->entries[0].message.toStdString();
        EXPECT_TRUE(messages->entries[0].message.contains("lumivex.ini"))
            << messages->entries[0].message.toStdString();
        EXPECT_EQ(QFileInfo(blocker).isDir(), c.folder);
    }
}

TEST_F(Form1Test, HelpButtonOpensTheHelpFileOnceAndThenBringsItToTheFront) {
    TForm1 form;
    form.show();
    const QString oldFolder = programfolder;
    programfolder = QStringLiteral(PIXMORA_SOURCE_DIR "/resources/help/");
    form.helpbtn->click();
    ASSERT_TRUE(form.vxHelpDialog1->Visible());
    EXPECT_EQ(form.vxHelpDialog1->HTMLFileName(), programfolder + "Pixmora help.html");
    EXPECT_TRUE(form.vxHelpDialog1->Text().contains("Motion detection"));
    EXPECT_TRUE(messages->entries.empty());

    // A second press must not load the file again: text added since stays.
    form.vxHelpDialog1->AddLine(QStringLiteral("marker line"));
    form.activateWindow();
    form.helpbtn->click();
    EXPECT_TRUE(form.vxHelpDialog1->Visible());
    EXPECT_TRUE(form.vxHelpDialog1->Text().contains("marker line"));
    programfolder = oldFolder;
    form.close();
}
