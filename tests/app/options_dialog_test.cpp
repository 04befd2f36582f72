/*
 * Tests the options dialog and its helpers: what the dialog shows when built, how fill and
 * takeBack map OptionsFields to the controls and back, what EditOptions does on Ok and on Cancel,
 * the ffmpeg location found at start, and the round trip of options through the window's settings
 * file. The fixture swaps in a RecordingPresenter so that tests can read the messages the code
 * shows, and it puts the previous presenter back afterwards. EditOptions runs the dialog modally
 * and blocks, so each test that calls it first queues AnswerDialog, whose zero-delay timer fires
 * inside the dialog's own event loop.
 */
#include "app/form1.h"
#include "app/options_dialog.h"
#include "form1_test_access.h"
#include "mylib/qt/messages.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pixmora;
using pixmora::test::state;

namespace {

class OptionsDialogTest : public ::testing::Test {
protected:
    // Points into the presenter that the message slot now owns; it is valid only between SetUp and
    // TearDown, when that presenter is replaced.
    RecordingPresenter* messages = nullptr;
    std::unique_ptr<MessagePresenter> previous;
    void SetUp() override {
        auto rec = std::make_unique<RecordingPresenter>();
        messages = rec.get();
        // The presenter handed back is the one in use before, kept so that TearDown can restore it
        // for later tests.
        previous = SetMessagePresenter(std::move(rec));
    }
    void TearDown() override { SetMessagePresenter(std::move(previous)); }
};

// Closes the next modal options dialog with Ok or Cancel once it is shown, after `touch` changed
// its controls.
void AnswerDialog(bool ok, std::function<void(Toptionsform&)> touch = {}) {
    // A zero-delay timer runs on the next pass of an event loop, which here is the modal loop the
    // dialog starts, so AnswerDialog must be called before the blocking call, not after it.
    QTimer::singleShot(0, [ok, touch] {
        // At that point the dialog under test is the active modal widget; a null cast means no
        // options dialog was open.
        auto* dialog = qobject_cast<Toptionsform*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (touch) {
            touch(*dialog);
        }
        (ok ? dialog->okbtn : dialog->cancelbtn)->click();
    });
}

// Collects the combo's item texts in order, so that a whole list can be compared in one check.
QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    return items;
}

} // namespace

TEST_F(OptionsDialogTest, ShowsItsListsAndControls) {
    Toptionsform form;
    EXPECT_EQ(form.windowTitle(), "Options");
    EXPECT_EQ(form.size(), QSize(771, 476));
    EXPECT_EQ(Items(form.bitratecombo), QStringList({"64", "128", "246", "512", "1024", "2048",
                                                     "2400", "2614", "3000", "4000"}));
    EXPECT_EQ(
        Items(form.framesizecombo),
        QStringList({"Same as input", "896 x 504 (SD, 16:9)", "960 x 540 (LowHD, 16:9)",
                     "1280 x 720 (HD, 16:9)", "1920 x 1080 (FHD, 16:9)", "2560 x 1440 (2k, 16:9)",
                     "3840 x 2160 (4k, 16:9)", "5120 x 2880 (5k, 16:9)"}));
    EXPECT_EQ(Items(form.frameratecombo), QStringList({"Same as input", "1 fps", "5 fps", "10 fps",
                                                       "15 fps", "25 fps", "30 fps", "60 fps"}));
    for (const QComboBox* list : {form.bitratecombo, form.framesizecombo, form.frameratecombo}) {
        EXPECT_FALSE(list->isEditable());
    }
    EXPECT_EQ(form.sensitivitytrack->minimum(), 1);
    EXPECT_EQ(form.sensitivitytrack->maximum(), 255);
    EXPECT_EQ(form.snaptimerse->maximum(), 99);
    EXPECT_TRUE(form.smoothingcb->isHidden());
    EXPECT_TRUE(form.Edit1->text().isEmpty());
    EXPECT_FALSE(form.autoloadcb->isChecked());
    EXPECT_EQ(Toptionsform::FfmpegFileFilter(), "FFmpeg program (ffmpeg);;All files (*)");
}

// The slider shows 256 minus the sensitivity, clamped to 1..255: 32 shows 224 and 200 shows 56; 0
// would give 256, shows 255 and reads back as 1; 300 would give -44, shows 1 and reads back as
// 255. A bit rate not in the list (-1 or 999) shows 2400, and size or rate indices outside the
// lists come back as -1.
TEST_F(OptionsDialogTest, MapsTheFieldsBothWays) {
    struct Case {
        const char* what;
        int32_t sensitivityIn;
        int sliderShown;
        int32_t sensitivityOut;
        int32_t bitrateIn;
        QString bitrateShown; // after FormShow
        int32_t bitrateOut;
        int32_t sizeIn, sizeOut, rateIn, rateOut;
    } cases[] = {
        {"defaults", 32, 224, 32, -1, "2400", 2400, 2, 2, 0, 0},
        {"listed bit rate", 200, 56, 200, 1024, "1024", 1024, 7, 7, 7, 7},
        {"sensitivity 0 and indices outside the lists", 0, 255, 1, 999, "2400", 2400, 8, -1, -1,
         -1},
        {"sensitivity above 255", 300, 1, 255, 64, "64", 64, -5, -1, 9, -1},
    };
    for (const Case& c : cases) {
        OptionsFields in;
        // The surrounding spaces and tab check that takeBack trims the path.
        in.ffmpeg = "  /opt/ffmpeg/bin/ffmpeg \t";
        in.motionsensitivity = c.sensitivityIn;
        in.outputbitrate = c.bitrateIn;
        in.outputframesize = c.sizeIn;
        in.outputframerate = c.rateIn;
        in.detectmakevideo = true;
        in.snapshotsound = false;
        in.snapshotdelay = 3;
        Toptionsform form;
        form.fill(in);
        EXPECT_EQ(form.sensitivitytrack->value(), c.sliderShown) << c.what;
        form.show();
        EXPECT_EQ(form.bitratecombo->currentText(), c.bitrateShown) << c.what;
        OptionsFields out;
        form.takeBack(out);
        EXPECT_EQ(out.ffmpeg, "/opt/ffmpeg/bin/ffmpeg") << c.what;
        EXPECT_EQ(out.motionsensitivity, c.sensitivityOut) << c.what;
        EXPECT_EQ(out.outputbitrate, c.bitrateOut) << c.what;
        EXPECT_EQ(out.outputframesize, c.sizeOut) << c.what;
        EXPECT_EQ(out.outputframerate, c.rateOut) << c.what;
        EXPECT_TRUE(out.detectmakevideo);
        // `in` never sets detectmakesnapshot, so this false is what fill and takeBack give for the
        // field's default value.
        EXPECT_FALSE(out.detectmakesnapshot);
        EXPECT_FALSE(out.snapshotsound);
        EXPECT_EQ(out.snapshotdelay, 3);
    }
    // A fresh form with the slider moved to 1, which stands for sensitivity 255, before the D
    // button is pressed.
    Toptionsform form;
    form.sensitivitytrack->setValue(1);
    form.SpeedButton1->click();
    OptionsFields out;
    form.takeBack(out);
    EXPECT_EQ(out.motionsensitivity, 32) << "the D button restores the default";
}

TEST_F(OptionsDialogTest, OkTakesTheValuesBackAndDropsAMissingFfmpeg) {
    OptionsFields fields;
    fields.ffmpeg = "/no/such/ffmpeg";
    // Ok is pressed after ticking the beep box and choosing frame rate index 2; the ffmpeg path
    // does not exist, so Ok clears it and reports it once.
    AnswerDialog(true, [](Toptionsform& d) {
        d.beepcb->setChecked(true);
        d.frameratecombo->setCurrentIndex(2);
    });
    EXPECT_TRUE(EditOptions(nullptr, fields));
    EXPECT_TRUE(fields.ffmpeg.isEmpty());
    EXPECT_TRUE(fields.motionbeep) << "the other values stay";
    EXPECT_EQ(fields.outputframerate, 2);
    EXPECT_EQ(fields.outputbitrate, 2400) << "the first Ok turns -1 into the shown 2400";
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].message, "File not found");
    EXPECT_EQ(messages->entries[0].detail, "/no/such/ffmpeg");
}

// Cancel keeps every field as passed, the missing ffmpeg path and the -1 bit rate included, and no
// file check runs, so no message is recorded.
TEST_F(OptionsDialogTest, CancelChangesNothing) {
    OptionsFields fields;
    fields.ffmpeg = "/no/such/ffmpeg";
    AnswerDialog(false, [](Toptionsform& d) { d.beepcb->setChecked(true); });
    EXPECT_FALSE(EditOptions(nullptr, fields));
    EXPECT_EQ(fields.ffmpeg, "/no/such/ffmpeg");
    EXPECT_FALSE(fields.motionbeep);
    EXPECT_EQ(fields.outputbitrate, -1);
    EXPECT_TRUE(messages->entries.empty());
}

TEST_F(OptionsDialogTest, BrowsePutsTheChosenFileIntoTheLocation) {
    Toptionsform form;
    form.Edit1->setText("/usr/local/bin/ffmpeg");
    QString askedFolder, askedFilter;
    QString answer = "/usr/bin/ffmpeg";
    // chooseFile stands in for the file dialog, so the test sees what it is asked and answers
    // without user input; the folder passed is the folder of the path in Edit1.
    form.chooseFile = [&](QWidget*, const QString&, const QString& folder, const QString& filter) {
        askedFolder = folder;
        askedFilter = filter;
        return answer;
    };
    form.browsebtn->click();
    EXPECT_EQ(form.Edit1->text(), "/usr/bin/ffmpeg");
    EXPECT_EQ(askedFolder, "/usr/local/bin");
    EXPECT_EQ(askedFilter, Toptionsform::FfmpegFileFilter());
    answer.clear(); // cancelled
    form.browsebtn->click();
    // An empty answer leaves the location as it was.
    EXPECT_EQ(form.Edit1->text(), "/usr/bin/ffmpeg");
}

TEST_F(OptionsDialogTest, FirstStartTakesTheFfmpegOnThePath) {
    // A fake ffmpeg, executable by its owner, in a temporary folder that becomes the only entry of
    // PATH.
    QTemporaryDir bin;
    const QString fake = bin.filePath("ffmpeg");
    QFile file(fake);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8());
    EXPECT_EQ(FindFfmpegOnPath(), fake);
    // With false the location comes from PATH; with true the stored value is used as it is, even
    // when empty.
    EXPECT_EQ(FfmpegLocationAtStart(false, QString()), fake);
    EXPECT_EQ(FfmpegLocationAtStart(true, QString()), "") << "an emptied location stays empty";
    EXPECT_EQ(FfmpegLocationAtStart(true, "/opt/ffmpeg"), "/opt/ffmpeg");
    // PATH now names a folder that is never created, so nothing is found.
    qputenv("PATH", bin.filePath("empty").toUtf8());
    EXPECT_EQ(FfmpegLocationAtStart(false, QString()), "");
    // PATH is put back so that later tests see the real one.
    qputenv("PATH", path);
}

TEST_F(OptionsDialogTest, EditedOptionsRoundTripThroughTheSettingsFile) {
    QTemporaryDir home;
    // Settings go under a temporary config home, so the user's own settings file is not touched.
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    OptionsFields edited;
    edited.ffmpeg = "/usr/bin/ffmpeg";
    edited.outputbitrate = 3000;
    edited.detectmakesnapshot = edited.detectmakevideo = edited.motionbeep = true;
    edited.motionsensitivity = 77;
    edited.smoothing = false;
    edited.outputframesize = 4;
    edited.outputframerate = 6;
    edited.autoloadsettings = true;
    edited.snapshotsound = false;
    {
        // The test expects this window to save its fields when it is destroyed at the end of the
        // block, and the next window to read them when it is built.
        TForm1 form;
        state(form).ffmpeg = edited.ffmpeg;
        state(form).outputbitrate = edited.outputbitrate;
        state(form).detectmakesnapshot = edited.detectmakesnapshot;
        state(form).detectmakevideo = edited.detectmakevideo;
        state(form).motionbeep = edited.motionbeep;
        state(form).motionsensitivity = edited.motionsensitivity;
        state(form).smoothing = edited.smoothing;
        state(form).outputframesize = edited.outputframesize;
        state(form).outputframerate = edited.outputframerate;
        state(form).autoloadsettings = edited.autoloadsettings;
        state(form).snapshotsound = edited.snapshotsound;
    }
    TForm1 form;
    EXPECT_EQ(state(form).ffmpeg, edited.ffmpeg);
    EXPECT_EQ(state(form).outputbitrate, edited.outputbitrate);
    EXPECT_EQ(state(form).detectmakesnapshot, true);
    EXPECT_EQ(state(form).detectmakevideo, true);
    EXPECT_EQ(state(form).motionbeep, true);
    EXPECT_EQ(state(form).motionsensitivity, 77);
    EXPECT_EQ(state(form).smoothing, false);
    EXPECT_EQ(state(form).outputframesize, 4);
    EXPECT_EQ(state(form).outputframerate, 6);
    EXPECT_EQ(state(form).autoloadsettings, true);
    EXPECT_EQ(state(form).snapshotsound, false);
    // Unset so that later tests use the default config location.
    qunsetenv("XDG_CONFIG_HOME");
}
