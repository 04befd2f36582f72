// The main window's life: creation with its settings, the control table, keys, closing.
#include "app/about_dialog.h"
#include "app/options_dialog.h"
#include "form1_fixture.h"
#include "help/help_component.h"
#include "mylib/qt/messages.h"
#include "mylib/qt/system.h"
#include "settings/settings_keys.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace pixmora;

using namespace pixmora::test;

TEST_F(Form1Test, FirstStartUsesDefaultsAndWritesEveryKeyInOrder) {
    {
        TForm1 form(services());
        EXPECT_EQ(form.windowTitle(), "Pixmora");
        EXPECT_EQ(form.size(), QSize(1078, 756));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The window is centred on the primary screen: on a 1920x1080 screen it sits at (960-539,
        // 540-378) = (421, 162).
        EXPECT_EQ(form.pos(), QPoint(screen.width() / 2 - 1078 / 2, screen.height() / 2 - 756 / 2));
        EXPECT_EQ(state(form).saveastypecb->currentText(), "PNG");
        EXPECT_FALSE(state(form).autoloadsettings);
        EXPECT_EQ(state(form).motionsensitivity, 32);
        EXPECT_FALSE(state(form).detectmakesnapshot);
        EXPECT_FALSE(state(form).detectmakevideo);
        // No "FFMpegLocation" yet: the ffmpeg on the search path (empty when there is none).
        EXPECT_EQ(state(form).ffmpeg, FindFfmpegOnPath());
        EXPECT_EQ(state(form).outputbitrate, -1);
        EXPECT_FALSE(state(form).motionbeep);
        EXPECT_TRUE(state(form).smoothing);
        EXPECT_TRUE(state(form).snapshotsound);
        EXPECT_EQ(state(form).outputframesize, 2);
        EXPECT_EQ(state(form).outputframerate, 0);
        EXPECT_EQ(state(form).zoomamt, 1.0f);
        EXPECT_EQ(state(form).zoomnumlabel->text(), "0");
        EXPECT_FALSE(form.recording());
        EXPECT_EQ(state(form).savecaption, "Pixmora");
        EXPECT_TRUE(state(form).Timer1.isActive());
        EXPECT_FALSE(form.captureSession().pacing());
        EXPECT_EQ(state(form).countdowntimer.interval(), 1000);
        EXPECT_TRUE(state(form).tmpmjpeg.endsWith("/tmp.mjpeg"));
        // Nothing is written until closing, so the file's keys below come only from close.
        EXPECT_FALSE(QFile::exists(iniPath())) << "creation wrote the settings file";
        form.close();
    }
    const QList<QByteArray> lines = readIni().split('\n');
    QList<QByteArray> keys;
    // Each key is the text before the first '='; the section header and blank lines have no '='
    // and are skipped.
    for (const QByteArray& line : lines) {
        if (line.contains('=')) {
            keys << line.left(line.indexOf('='));
        }
    }
    // The five geometry keys come first, then every settings key in the order of the shared key
    // list.
    QList<QByteArray> expected = {"Maximized", "Left", "Top", "Width", "Height"};
    for (const char* key : settings::kKeysInFileOrder) {
        expected << key;
    }
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(lines.first() == "[Settings]");
}

TEST_F(Form1Test, EverySettingsKeyRoundTrips) {
    // The text uses exactly the order and format the window writes, so the byte comparison at the
    // end checks reading and writing together; SAVEASTYPE=2, for example, selects the third entry,
    // "BMP".
    const QByteArray stored =
        "[Settings]\n"
        "Maximized=0\nLeft=40\nTop=30\nWidth=900\nHeight=745\n"
        "SAVEASTYPE=2\nAutoLoadSettings=1\nFFMpegLocation=/opt/ff mpeg/ffmpeg\n"
        "OutputBitrate=2500\nMotionSensitivity=300\nDetectMakeSnapshot=1\n"
        "DetectMakeVideo=1\nMotionBeep=1\nSmoothing=0\nSnapshotSound=0\n"
        "OutputFrameSize=4\nOutputFrameRate=3\n";
    writeIni(stored);
    {
        TForm1 form(services());
        EXPECT_EQ(state(form).saveastypecb->currentText(), "BMP");
        EXPECT_TRUE(state(form).autoloadsettings);
        EXPECT_EQ(state(form).ffmpeg, "/opt/ff mpeg/ffmpeg");
        EXPECT_EQ(state(form).outputbitrate, 2500);
        EXPECT_EQ(state(form).motionsensitivity, 300);
        EXPECT_TRUE(state(form).detectmakesnapshot);
        EXPECT_TRUE(state(form).detectmakevideo);
        EXPECT_TRUE(state(form).motionbeep);
        EXPECT_FALSE(state(form).smoothing);
        EXPECT_FALSE(state(form).snapshotsound);
        EXPECT_EQ(state(form).outputframesize, 4);
        EXPECT_EQ(state(form).outputframerate, 3);
        // Left, Top, Width and Height become the window's geometry exactly.
        EXPECT_EQ(form.geometry(), QRect(40, 30, 900, 745));
        form.close();
    }
    EXPECT_EQ(readIni(), stored);
}

TEST_F(Form1Test, SaveTypeOutsideTheListSelectsNothing) {
    // "3" and "-1" are readable numbers outside the list's 0..2 and select no entry, while "junk"
    // cannot be read and falls back to PNG at index 0.
    for (const char* value : {"3", "-1", "junk"}) {
        writeIni(QByteArray("[Settings]\nSAVEASTYPE=") + value + "\n");
        TForm1 form(services());
        if (QByteArray(value) == "junk") {
            EXPECT_EQ(state(form).saveastypecb->currentIndex(), 0)
                << "unreadable value takes the default";
        } else {
            EXPECT_EQ(state(form).saveastypecb->currentIndex(), -1) << value;
        }
        form.close();
    }
    // The last round is "junk", whose form closed with index 0, so the file ends with the default
    // written back.
    EXPECT_TRUE(readIni().contains("SAVEASTYPE=0\n"));
}

TEST_F(Form1Test, ControlsSitWhereTheTablePutsThemAndFollowTheirEdges) {
    TForm1 form(services());
    // Every row of the control table is looked up by object name and compared with the rectangle
    // the table gives for that client size.
    const auto checkAll = [&](int clientWidth, int clientHeight) {
        for (const ControlEntry& control : kForm1Controls) {
            auto* w = form.findChild<QWidget*>(control.name);
            // An ASSERT inside the lambda leaves only the lambda, so the caller keeps going after
            // a missing control.
            ASSERT_NE(w, nullptr) << control.name;
            EXPECT_EQ(w->geometry(), ControlRect(control, clientWidth, clientHeight))
                << control.name;
        }
    };
    checkAll(kClientWidth, kClientHeight);
    for (const ControlEntry& control : kForm1Controls) {
        auto* w = form.findChild<QWidget*>(control.name);
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(control.hint)) << control.name;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(b->text(), QString::fromUtf8(control.caption)) << control.name;
        } else if (auto* l = qobject_cast<QLabel*>(w); l && *control.caption) {
            EXPECT_EQ(l->text(), QString::fromUtf8(control.caption)) << control.name;
        }
    }
    // The anchoring rule itself, on three rows of the table.
    EXPECT_EQ(ControlRect(kForm1Controls[0], 1178, 806), QRect(8, 8, 991, 766));
    // For a right-anchored row, x = 1009 at a client width of 1178 keeps its right edge (1009 +
    // 161 = 1170) 8 pixels from the client's edge.
    EXPECT_EQ(ControlRect(kForm1Controls[1], 1178, 806), QRect(1009, 16, 161, 28));
    // For the last row, a bottom-anchored one, y = 749 and a height of 25 put its bottom at 774,
    // which is 32 above the client height of 806.
    EXPECT_EQ(ControlRect(kForm1Controls.back(), 1178, 806), QRect(1009, 749, 161, 25));

    // Highlight starts checked but disabled; turning Motion detect on enables it, as the check-box
    // case below relies on.
    EXPECT_TRUE(state(form).highlightcb->isChecked());
    EXPECT_FALSE(state(form).highlightcb->isEnabled());
    EXPECT_EQ(state(form).zoomtrack->maximum(), 20);
    EXPECT_EQ(state(form).zoomtrack->pageStep(), 1);
    EXPECT_EQ(state(form).sb->height(), 25);
    EXPECT_EQ(form.findChild<QLabel*>("sbPanel0")->width(), 150);
    // The minimum size is also the smallest size the anchors are checked at, at the end of this
    // case.
    EXPECT_EQ(form.minimumSize(), QSize(600, 740));

    form.show(); // a hidden window only gets its resize event when shown
    // A larger size moves the right- and bottom-anchored controls; the minimum then checks the
    // other extreme.
    form.resize(1178, 806);
    checkAll(1178, 806);
    form.resize(600, 740);
    checkAll(600, 740);
}

TEST_F(Form1Test, HintsReadAsWritten) {
    TForm1 form(services());
    EXPECT_EQ(state(form).videosbtn->toolTip(), "Open saved videos folder");
    EXPECT_EQ(state(form).multicb->toolTip(),
              "Take a snapshot every second until you press the snapshot button a second time");
}

// A click anywhere in a check box's rectangle toggles it, also right of its caption.
TEST_F(Form1Test, CheckBoxesToggleAcrossTheirWholeWidth) {
    TForm1 form(services());
    form.show();
    for (QCheckBox* box : {state(form).grayscalecb, state(form).mirrorcb, state(form).sharpencb,
                           state(form).motiondetectcb, state(form).multicb}) {
        const bool before = box->isChecked();
        // The click lands 3 pixels in from the bottom-right corner, right of the caption's text,
        // so it proves the whole rectangle is clickable.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier,
                          QPoint(box->width() - 3, box->height() - 3));
        EXPECT_NE(box->isChecked(), before) << box->objectName().toStdString();
    }
    // Motion detect on enables Highlight, which then toggles the same way.
    ASSERT_TRUE(state(form).highlightcb->isEnabled());
    // The click is near Highlight's top right; Highlight starts checked, so a toggle leaves it
    // unchecked.
    QTest::mouseClick(state(form).highlightcb, Qt::LeftButton, Qt::NoModifier,
                      QPoint(state(form).highlightcb->width() - 3, 2));
    EXPECT_FALSE(state(form).highlightcb->isChecked());
    form.close();
}

TEST_F(Form1Test, KeysReachTheWindowFirstAndTheWheelChangesNothing) {
    TForm1 form(services());
    form.show();
    // The spies count emissions of the window's own snapshot and copy signals, whichever child
    // widget has focus.
    QSignalSpy snaps(&form, &TForm1::snapshotRequested);
    QSignalSpy copies(&form, &TForm1::copyRequested);
    bool clicked = false;
    // A flag on the focused record button's clicked signal shows whether the button also handled
    // the space bar.
    QObject::connect(state(form).recordbtn, &QPushButton::clicked, [&] { clicked = true; });
    state(form).recordbtn->setFocus();
    QTest::keyClick(state(form).recordbtn, Qt::Key_Space);
    EXPECT_EQ(snaps.count(), 1);
    EXPECT_FALSE(clicked) << "the focused button saw the space bar";
    QTest::keyClick(state(form).recordbtn, Qt::Key_Space, Qt::ShiftModifier);
    // Shift+Space and Ctrl+Space are sent to different widgets, and neither may count as a
    // snapshot.
    QTest::keyClick(state(form).camerascb, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(snaps.count(), 1) << "space with a modifier took a snapshot";
    // Ctrl+C copies even when sent to the slider.
    QTest::keyClick(state(form).zoomtrack, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copies.count(), 1);

    state(form).zoomtrack->setValue(5);
    const QPointF pos(10, 10);
    // An upward delta of 120 is one wheel notch; the zoom must stay at 5.
    QWheelEvent wheel(pos, state(form).zoomtrack->mapToGlobal(pos), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(state(form).zoomtrack, &wheel);
    EXPECT_EQ(state(form).zoomtrack->value(), 5);
    form.close();
}

TEST(ZoomTrack, AmountAndLabel) {
    const struct {
        int position;
        float amount;
        const char* label;
    } cases[] = {{0, 1.0f, "0"},   {1, 1.1f, "x1.1"},  {5, 1.5f, "x1.5"},
                 {10, 2.0f, "x2"}, {15, 2.5f, "x2.5"}, {20, 3.0f, "x3"}};
    // The C locale fixes the decimal point to '.'; German then shows the comma form, and the
    // default is restored so later cases are unaffected.
    QLocale::setDefault(QLocale::c());
    for (const auto& c : cases) {
        // With a maximum of 20, each step adds 0.1: position 5 gives 1.5 and 20 gives 3.0, and the
        // label shows "0" rather than "x1" at no zoom.
        const float amount = TForm1::ZoomAmount(c.position, 20);
        EXPECT_FLOAT_EQ(amount, c.amount) << c.position;
        EXPECT_EQ(TForm1::ZoomLabelText(amount), c.label) << c.position;
    }
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(TForm1::ZoomLabelText(1.5f), "x1,5");
    QLocale::setDefault(QLocale::c());
}

TEST_F(Form1Test, TemporaryFileAndShutterSoundFollowTheirFolders) {
    TForm1 form(services());
    // The temporary recording file is in the user's own cache folder, not the shared temporary
    // folder.
    EXPECT_EQ(state(form).tmpmjpeg, home.filePath("cache") + "/pixmora/tmp.mjpeg");
    // The test binary's folder holds no "snapshot2.wav": snapshots stay silent.
    EXPECT_TRUE(state(form).snapshotsoundfile.isEmpty());
    // The pictures and videos folders are the fixture's own, so snapshots and recordings land
    // inside its temporary home.
    EXPECT_EQ(state(form).picturesfolder, picturesFolder());
    EXPECT_EQ(state(form).videosfolder, videosFolder());
    form.close();
}

// Captions are exact texts: the platform appends an application display name to every window's
// caption ("Options — Pixmora"), so none is set; messages still carry the application title.
TEST_F(Form1Test, CaptionsGetNoApplicationNameAppended) {
    TForm1 form(services());
    // The display name is left as the application name, which is not "Pixmora", so no caption gets
    // "Pixmora" appended a second time.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_NE(QGuiApplication::applicationDisplayName(), "Pixmora");
    EXPECT_EQ(ApplicationTitle(), "Pixmora");
    form.close();
}

TEST_F(Form1Test, DoubleClickTogglesMaximizedAndAboutShowsNameAndVersion) {
    TForm1 form(services());
    form.show();
    QTest::mouseDClick(state(form).picturebox, Qt::LeftButton);
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    QTest::mouseDClick(state(form).picturebox, Qt::LeftButton);
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);

    // The about dialog already exists as a child of the window; the zero-delay accept runs once
    // the dialog's own loop starts, so the call below returns.
    auto* about = form.findChild<TvxAboutDialog*>();
    ASSERT_NE(about, nullptr);
    QTimer::singleShot(0, about, &QDialog::accept);
    form.aboutbtnClick();
    EXPECT_EQ(about->windowTitle(), "About this program");
    EXPECT_EQ(about->programName(), "Pixmora");
    // The project's version from CMake, as "v<major>.<minor>".
    EXPECT_EQ(about->version(), "v" PIXMORA_VERSION);
    // The version must be "v" followed by at least two dot-separated numbers.
    EXPECT_TRUE(QRegularExpression(R"(^v\d+\.\d+(\.\d+)*$)").match(about->version()).hasMatch())
        << about->version().toStdString();
    form.close();
}

TEST_F(Form1Test, MaximizedWindowComesBackMaximizedWithItsNormalSize) {
    {
        TForm1 form(services());
        form.show();
        // The normal geometry is set before maximizing, because it is the size the file is
        // expected to keep.
        form.setGeometry(50, 40, 800, 745);
        form.showMaximized();
        // The short wait lets the maximize take effect before closing writes the state.
        QTest::qWait(50);
        form.close();
    }
    EXPECT_TRUE(readIni().contains("Maximized=1"));
    // The stored width is the normal width, 800, not the maximized one.
    EXPECT_TRUE(readIni().contains("Width=800"));
    TForm1 again(services());
    // The maximized state is applied at construction, before the window is shown.
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
    again.show();
    again.showNormal();
    // Restoring the normal size is checked with a long wait, because the new size is only polled
    // for, not guaranteed at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return again.size() == QSize(800, 745); }, 30000))
        << again.size().width() << "x" << again.size().height();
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
        // Each round starts from an empty settings tree and no messages, so the previous round's
        // blocker and report cannot leak in.
        QDir(home.filePath("config")).removeRecursively();
        messages->entries.clear();
        const QString blocker = home.filePath(c.blocker);
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(blocker));
        } else {
            // The parent folders are made, then an empty file is created where the settings folder
            // should be.
            QDir().mkpath(QFileInfo(blocker).path());
            QFile file(blocker);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        {
            TForm1 form(services());
            // A refused write does not stop reading: the window opens with the default sensitivity
            // of 32.
            EXPECT_EQ(state(form).motionsensitivity, 32);
            form.close();
        }
        ASSERT_EQ(messages->entries.size(), 1u);
        EXPECT_TRUE(messages->entries[0].message.startsWith("Unable to write to "))
            << messages->entries[0].message.toStdString();
        EXPECT_TRUE(messages->entries[0].message.contains("lumivex.ini"))
            << messages->entries[0].message.toStdString();
        // The blocker is left as it was, a file or a folder.
        EXPECT_EQ(QFileInfo(blocker).isDir(), c.folder);
    }
}

TEST_F(Form1Test, HelpButtonOpensTheHelpFileOnceAndThenBringsItToTheFront) {
    TForm1 form(services());
    form.show();
    // The program folder is shared, so it is saved here and restored before closing.
    const QString oldFolder = programfolder;
    // The trailing slash matters, because the help file's name is joined to the folder by plain
    // concatenation.
    programfolder = QStringLiteral(PIXMORA_SOURCE_DIR "/resources/help/");
    state(form).helpbtn->click();
    ASSERT_TRUE(state(form).vxHelpDialog1->Visible());
    EXPECT_EQ(state(form).vxHelpDialog1->HTMLFileName(), programfolder + "Pixmora help.html");
    EXPECT_TRUE(state(form).vxHelpDialog1->Text().contains("Motion detection"));
    EXPECT_TRUE(messages->entries.empty());

    // A second press must not load the file again: text added since stays.
    state(form).vxHelpDialog1->AddLine(QStringLiteral("marker line"));
    // The main window is brought to the front, so the second press has a help window to raise
    // rather than one already in front.
    form.activateWindow();
    state(form).helpbtn->click();
    EXPECT_TRUE(state(form).vxHelpDialog1->Visible());
    EXPECT_TRUE(state(form).vxHelpDialog1->Text().contains("marker line"));
    programfolder = oldFolder;
    form.close();
}

// Closing the main window ends the program even with the help window open: the help window
// closes with it and the entry's loop is told to quit; the settings are written once.
TEST_F(Form1Test, ClosingTheMainWindowClosesTheHelpWindowAndEndsTheProgram) {
    TForm1 form(services());
    form.show();
    const QString oldFolder = programfolder;
    programfolder = QStringLiteral(PIXMORA_SOURCE_DIR "/resources/help/");
    state(form).helpbtn->click();
    programfolder = oldFolder;
    ASSERT_TRUE(state(form).vxHelpDialog1->Visible());
    // closed is the signal the program's entry loop reacts to; it must fire exactly once.
    QSignalSpy closed(&form, &TForm1::closed);
    form.close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(state(form).vxHelpDialog1->Visible());
    const QByteArray written = readIni();
    EXPECT_TRUE(written.contains("SAVEASTYPE=0"));
    // The settings file is removed, so a second close that wrote again would recreate it.
    QFile::remove(iniPath());
    form.close(); // a second close (or the destructor) writes nothing again
    EXPECT_FALSE(QFile::exists(iniPath()));
}
