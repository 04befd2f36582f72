/*
 * Tests the colour-corrections dialog Tcolorcorrectionsform: its neutral start and fixed layout,
 * the two-way link between each slider and spin box with its group's request flag and
 * motioninitRequested signal, which ways of closing keep or restore the values, the defaults
 * button, saving and loading the eight values through TIniSettings with failures reported to a
 * RecordingPresenter and the "pixmora.settings" log category, and placement beside the main
 * window. The kPairs table, reached through member pointers, lets each test walk the eight
 * controls in one fixed order that values(), sliders(), spins(), kNeutral and kSample share. The
 * fixture gives every test its own temporary ini file and recorder and puts the earlier presenter
 * back in TearDown.
 */
#include "app/colour_dialog.h"
#include "mylib/ini_settings.h"
#include "mylib/qt/messages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <mutex>

using namespace pixmora;

namespace {

// Collects the lines of one Qt logging category while alive.
class QtLogLines {
public:
    // The state is static because a Qt message handler is a plain function pointer, so only one
    // instance should be alive at a time; the lines are cleared and the old handler kept for
    // forwarding and for the destructor.
    explicit QtLogLines(const char* category) {
        std::lock_guard lock(s_mutex);
        s_category = category;
        s_lines.clear();
        s_previous = qInstallMessageHandler(&handler);
    }
    // Reinstalls the handler that was active before, so later messages go back to it.
    ~QtLogLines() { qInstallMessageHandler(s_previous); }
    QStringList lines() const {
        std::lock_guard lock(s_mutex);
        return s_lines;
    }

private:
    // Messages of the watched category are swallowed into s_lines; every other message, including
    // one with no category, goes on to the earlier handler if there was one.
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        std::lock_guard lock(s_mutex);
        if (context.category && s_category == context.category) {
            s_lines << text;
        } else if (s_previous) {
            s_previous(type, context, text);
        }
    }
    // Qt may call the handler from any thread that logs, hence the lock around each access.
    static inline std::mutex s_mutex;
    static inline QByteArray s_category;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

// What each slider sets, its range and its group's request flag.
struct PairCase {
    const char* name;
    // Member pointers into the dialog and its structs, applied as d.*spin, so one table serves any
    // dialog instance.
    QSpinBox* Tcolorcorrectionsform::*spin;
    QSlider* Tcolorcorrectionsform::*track;
    int32_t ColourSettings::*value;
    // neutral is the value the dialog starts with and returns to on defaults; it matches the same
    // slot of kNeutral.
    int minimum, maximum, neutral;
    // Brightness and contrast share dobrightcont, the three colours dorgb, and hue, saturation and
    // luminance dohsl.
    bool ColourRequests::*request;
};

// The row order is the slot order of every eight-value array in this file; reordering rows without
// them breaks each comparison.
const PairCase kPairs[] = {
    {"brightness", &Tcolorcorrectionsform::brightspin, &Tcolorcorrectionsform::brighttrack,
     &ColourSettings::brightnessSetting, -100, 100, 0, &ColourRequests::dobrightcont},
    {"contrast", &Tcolorcorrectionsform::contspin, &Tcolorcorrectionsform::conttrack,
     &ColourSettings::contrastSetting, -100, 100, 0, &ColourRequests::dobrightcont},
    {"red", &Tcolorcorrectionsform::redspin, &Tcolorcorrectionsform::redtrack,
     &ColourSettings::redSetting, 0, 255, 128, &ColourRequests::dorgb},
    {"green", &Tcolorcorrectionsform::greenspin, &Tcolorcorrectionsform::greentrack,
     &ColourSettings::greenSetting, 0, 255, 128, &ColourRequests::dorgb},
    {"blue", &Tcolorcorrectionsform::bluespin, &Tcolorcorrectionsform::bluetrack,
     &ColourSettings::blueSetting, 0, 255, 128, &ColourRequests::dorgb},
    {"hue", &Tcolorcorrectionsform::huespin, &Tcolorcorrectionsform::huetrack,
     &ColourSettings::huesetting, -128, 128, 0, &ColourRequests::dohsl},
    {"saturation", &Tcolorcorrectionsform::satspin, &Tcolorcorrectionsform::sattrack,
     &ColourSettings::satsetting, -128, 128, 0, &ColourRequests::dohsl},
    {"luminance", &Tcolorcorrectionsform::lumspin, &Tcolorcorrectionsform::lumtrack,
     &ColourSettings::lumsetting, -128, 128, 0, &ColourRequests::dohsl},
};

// Reads the settings struct rather than the widgets, so comparing values(), sliders() and spins()
// against one array checks that the model and both controls agree.
std::array<int32_t, 8> values(const Tcolorcorrectionsform& d) {
    const ColourSettings& s = d.settings();
    return {s.brightnessSetting, s.contrastSetting, s.redSetting, s.greenSetting,
            s.blueSetting,       s.huesetting,      s.satsetting, s.lumsetting};
}

std::array<int, 8> sliders(const Tcolorcorrectionsform& d) {
    std::array<int, 8> out{};
    for (size_t i = 0; i < std::size(kPairs); ++i) {
        out[i] = (d.*kPairs[i].track)->value();
    }
    return out;
}

std::array<int, 8> spins(const Tcolorcorrectionsform& d) {
    std::array<int, 8> out{};
    for (size_t i = 0; i < std::size(kPairs); ++i) {
        out[i] = (d.*kPairs[i].spin)->value();
    }
    return out;
}

// Zero for the signed ranges and 128 for the colour channels; kSample puts several slots at a
// range end (0, 255, 128, -128) so limits are exercised too.
constexpr std::array<int32_t, 8> kNeutral = {0, 0, 128, 128, 128, 0, 0, 0};
// A set of values different from the neutral ones in every slider.
constexpr std::array<int32_t, 8> kSample = {-37, 12, 0, 255, 201, 128, -128, 55};

// Only the sliders are set: the spin boxes and settings must follow through the dialog's own
// links, and a value outside a range is clamped by QSlider.
void setSliders(Tcolorcorrectionsform& d, const std::array<int32_t, 8>& v) {
    for (size_t i = 0; i < std::size(kPairs); ++i) {
        (d.*kPairs[i].track)->setValue(v[i]);
    }
}

// The dialog beside a stand-in main window, with its own settings file and recorded messages.
class ColourDialogTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Pointed at the temporary file in SetUp and passed to the dialog's constructor, so the dialog
    // never touches a real settings file.
    TIniSettings ini;
    QWidget mainWindow;
    // Owned here and deleted in TearDown; tests that need an unshown instance build their own.
    Tcolorcorrectionsform* dialog = nullptr;
    // Non-owning view of the recorder installed in SetUp; valid only until TearDown puts the
    // previous presenter back.
    RecordingPresenter* messages = nullptr;
    // The presenter that was installed before this test.
    std::unique_ptr<MessagePresenter> previous;

    // The recorder is installed before the dialog is built so anything the constructor reports is
    // caught; the main window gets a fixed geometry so placement has a real frame to work from.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ini.setIniFileName(iniPath().toStdString());
        auto rec = std::make_unique<RecordingPresenter>();
        messages = rec.get();
        previous = SetMessagePresenter(std::move(rec));
        mainWindow.setGeometry(100, 100, 400, 300);
        dialog = new Tcolorcorrectionsform(&mainWindow, &ini);
    }
    // The dialog goes first, while the recorder is still installed; restoring the old presenter
    // drops the recorder.
    void TearDown() override {
        delete dialog;
        SetMessagePresenter(std::move(previous));
    }

    QString iniPath() const { return dir.filePath(QStringLiteral("lumivex.ini")); }
    // Truncates any earlier content; an ASSERT in a void helper returns from the helper only, not
    // from the calling test.
    void writeIni(const QByteArray& text) const {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // A missing file reads as an empty array, the same as an empty file.
    QByteArray readIni() const {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Waits on QApplication::activeWindow() rather than returning at once, because activation
    // arrives asynchronously from the window system.
    void activate(QWidget* w) {
        w->show();
        w->raise();
        w->activateWindow();
        // isActiveWindow() may answer for a tool window's parent before the switch arrives.
        ASSERT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }));
    }
    // Opens the dialog as the Image settings button does and waits for its activation.
    void open() {
        // The main window is shown first so ShowBeside has a placed frame to sit beside.
        mainWindow.show();
        dialog->ShowBeside(&mainWindow);
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == dialog; }));
    }
};

} // namespace

TEST_F(ColourDialogTest, StartsNeutralWithEveryRequestSetAndItsControlsInPlace) {
    // A second, never-shown dialog on the same settings, so the fixture's one plays no part.
    Tcolorcorrectionsform fresh(&mainWindow, &ini);
    EXPECT_EQ(values(fresh), kNeutral);
    EXPECT_EQ(sliders(fresh), kNeutral);
    EXPECT_EQ(spins(fresh), kNeutral);
    EXPECT_TRUE(fresh.requests().dobrightcont);
    EXPECT_TRUE(fresh.requests().dorgb);
    EXPECT_TRUE(fresh.requests().dohsl);
    EXPECT_FALSE(fresh.isVisible());
    EXPECT_EQ(fresh.windowTitle(), "Color Corrections");
    // Equal minimum and maximum sizes make the dialog fixed at 549 by 607.
    EXPECT_EQ(fresh.size(), QSize(549, 607));
    EXPECT_EQ(fresh.minimumSize(), fresh.maximumSize());
    EXPECT_TRUE(fresh.windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(fresh.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(fresh.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(fresh.okbtn->isDefault());
    EXPECT_EQ(fresh.rgbgb->title(), "Color balance");
    EXPECT_EQ(fresh.savebtn->toolTip(), "Save settings");
    EXPECT_EQ(fresh.loadbtn->toolTip(), "Load settings");

    for (const PairCase& c : kPairs) {
        SCOPED_TRACE(c.name);
        QSpinBox* spin = fresh.*c.spin;
        QSlider* track = fresh.*c.track;
        EXPECT_EQ(spin->minimum(), c.minimum);
        EXPECT_EQ(spin->maximum(), c.maximum);
        EXPECT_EQ(track->minimum(), c.minimum);
        EXPECT_EQ(track->maximum(), c.maximum);
        EXPECT_EQ(track->tickInterval(), 10);
        EXPECT_EQ(track->width(), 253);
        // Four characters fit the longest value of any range, such as "-100" or "-128".
        EXPECT_EQ(spin->findChild<QLineEdit*>()->maxLength(), 4);
    }
    // Every control lies inside its parent and no two siblings overlap.
    const auto checkChildren = [](QWidget* parent) {
        // Only direct children, so each group box is checked separately below.
        const QList<QWidget*> kids = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* a : kids) {
            EXPECT_TRUE(parent->rect().contains(a->geometry()))
                << a->objectName().toStdString() << " leaves "
                << parent->objectName().toStdString();
            for (QWidget* b : kids) {
                if (a != b) {
                    EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                        << a->objectName().toStdString() << " overlaps "
                        << b->objectName().toStdString();
                }
            }
        }
    };
    checkChildren(&fresh);
    checkChildren(fresh.brightcontgb);
    checkChildren(fresh.rgbgb);
    checkChildren(fresh.huesatlumgb);
}

TEST_F(ColourDialogTest, SliderAndSpinBoxFollowEachOtherAndRequestTheirGroupOnly) {
    QSignalSpy motioninit(dialog, &Tcolorcorrectionsform::motioninitRequested);
    for (const PairCase& c : kPairs) {
        SCOPED_TRACE(c.name);
        QSpinBox* spin = dialog->*c.spin;
        QSlider* track = dialog->*c.track;
        // Seven below the maximum differs from neutral in every row (brightness 93, red 248, hue
        // 121), so setting it is always a real change.
        const int target = c.maximum - 7;

        dialog->requests() = {};
        motioninit.clear();
        track->setValue(target);
        EXPECT_EQ(spin->value(), target);
        EXPECT_EQ(dialog->settings().*c.value, target);
        EXPECT_TRUE(dialog->requests().*c.request);
        // Exactly one flag is raised: a slider must not request the other two groups.
        EXPECT_EQ(int(dialog->requests().dobrightcont) + int(dialog->requests().dorgb) +
                      int(dialog->requests().dohsl),
                  1);
        EXPECT_EQ(motioninit.count(), 1);

        // A spin box change travels through its slider to the value.
        dialog->requests() = {};
        // For brightness this is -97; the slider and settings must follow the spin box.
        spin->setValue(c.minimum + 3);
        EXPECT_EQ(track->value(), c.minimum + 3);
        EXPECT_EQ(dialog->settings().*c.value, c.minimum + 3);
        EXPECT_TRUE(dialog->requests().*c.request);

        // Setting the position it already has raises nothing.
        dialog->requests() = {};
        motioninit.clear();
        // QSlider emits nothing when the value is unchanged, so neither the flag nor the signal
        // may appear.
        track->setValue(c.minimum + 3);
        EXPECT_FALSE(dialog->requests().*c.request);
        EXPECT_EQ(motioninit.count(), 0);

        // Out of range: the slider clamps.
        track->setValue(c.maximum + 50);
        EXPECT_EQ(dialog->settings().*c.value, c.maximum);
        EXPECT_EQ(spin->value(), c.maximum);
        // Back to neutral so the slider does not keep the clamped maximum.
        track->setValue(c.neutral);
    }
}

TEST_F(ColourDialogTest, TypingIntoASpinBoxMovesTheSliderWithoutRewritingTheText) {
    open();
    // The spin box's inner line edit receives the typed keys, as a user's typing would.
    QLineEdit* edit = dialog->brightspin->findChild<QLineEdit*>();
    dialog->brightspin->setFocus();
    edit->selectAll();

    QTest::keyClicks(edit, "5");
    EXPECT_EQ(dialog->brighttrack->value(), 5);
    QTest::keyClicks(edit, "0");
    EXPECT_EQ(dialog->brighttrack->value(), 50);
    EXPECT_EQ(dialog->settings().brightnessSetting, 50);
    EXPECT_EQ(edit->text(), "50");

    // A lone "-" is not a number yet: it counts as the minimum and stays as typed.
    edit->selectAll();
    // A lone minus sign gives -100 for brightness, the range's minimum, while the text stays as
    // typed.
    QTest::keyClicks(edit, "-");
    EXPECT_EQ(dialog->brighttrack->value(), -100);
    EXPECT_EQ(edit->text(), "-");
    QTest::keyClicks(edit, "3");
    EXPECT_EQ(edit->text(), "-3");
    EXPECT_EQ(dialog->brighttrack->value(), -3);
    QTest::keyClicks(edit, "0");
    EXPECT_EQ(dialog->settings().brightnessSetting, -30);
    EXPECT_EQ(edit->text(), "-30");

    // More than four characters are not taken.
    edit->selectAll();
    // Five characters against a maximum length of four, so the last is refused.
    QTest::keyClicks(edit, "-1000");
    EXPECT_LE(edit->text().size(), 4);

    // A slider moved while the spin box keeps the focus (the mouse wheel) still updates it.
    dialog->brighttrack->setValue(42);
    EXPECT_TRUE(dialog->brightspin->hasFocus());
    EXPECT_EQ(edit->text(), "42");
}

namespace {

// The five ways a user can leave the dialog.
enum class Ending { OkButton, EnterKey, CancelButton, EscapeKey, CloseButton };

} // namespace

TEST_F(ColourDialogTest, OkKeepsTheValuesAndEveryOtherWayOutRestoresThem) {
    const struct {
        const char* name;
        Ending ending;
        bool keeps;
    } cases[] = {
        {"Ok button", Ending::OkButton, true},
        {"Enter key", Ending::EnterKey, true},
        {"Cancel button", Ending::CancelButton, false},
        {"Escape key", Ending::EscapeKey, false},
        {"title bar close button", Ending::CloseButton, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Defaults followed by OK make the neutral values the kept ones before each case opens the
        // dialog.
        dialog->defaultsbtnClick();
        dialog->okbtnClick();
        // Opening activates the dialog, which records the values a later cancel goes back to.
        open();
        ASSERT_EQ(values(*dialog), kNeutral);

        setSliders(*dialog, kSample);
        ASSERT_EQ(values(*dialog), kSample);
        dialog->requests() = {};
        switch (c.ending) {
        case Ending::OkButton:
            QTest::mouseClick(dialog->okbtn, Qt::LeftButton);
            break;
        case Ending::EnterKey:
            // Return goes to the focused control when there is one; okbtn is the default button,
            // so it reacts.
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
            break;
        case Ending::CancelButton:
            QTest::mouseClick(dialog->cancelbtn, Qt::LeftButton);
            break;
        case Ending::EscapeKey:
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
            break;
        case Ending::CloseButton:
            // close() takes the same path as the title bar's close button.
            dialog->close();
            break;
        }
        EXPECT_FALSE(dialog->isVisible());
        // OK and Enter keep kSample; the three other ways go back to kNeutral, the values at
        // activation.
        const auto expected = c.keeps ? kSample : kNeutral;
        EXPECT_EQ(values(*dialog), expected);
        EXPECT_EQ(sliders(*dialog), expected);
        EXPECT_EQ(spins(*dialog), expected);
        // A restore is a change the next frame must apply.
        if (!c.keeps) {
            EXPECT_TRUE(dialog->requests().dobrightcont && dialog->requests().dorgb &&
                        dialog->requests().dohsl);
        }
    }
}

TEST_F(ColourDialogTest, CancelRestoresTheLastActivationNotTheOpening) {
    open();
    dialog->brighttrack->setValue(10);
    dialog->huetrack->setValue(-20);

    // The user works in the main window and comes back.
    activate(&mainWindow);
    EXPECT_TRUE(dialog->isVisible());
    activate(dialog);
    EXPECT_EQ(dialog->savbrightness, 10);
    EXPECT_EQ(dialog->savhue, -20);

    dialog->brighttrack->setValue(70);
    dialog->redtrack->setValue(3);
    // Cancel restores the values of the second activation: brightness 10 and hue -20, and red 128
    // because red changed only afterwards.
    QTest::mouseClick(dialog->cancelbtn, Qt::LeftButton);
    EXPECT_EQ(dialog->settings().brightnessSetting, 10);
    EXPECT_EQ(dialog->settings().huesetting, -20);
    EXPECT_EQ(dialog->settings().redSetting, 128);
    EXPECT_EQ(dialog->brightspin->value(), 10);
}

TEST_F(ColourDialogTest, OkIsForgottenAtTheNextActivation) {
    open();
    dialog->sattrack->setValue(33);
    QTest::mouseClick(dialog->okbtn, Qt::LeftButton);
    // okclicked marks that the last close was by OK.
    EXPECT_TRUE(dialog->okclicked);

    // Reopened, changed and closed: back to the values OK kept.
    open();
    // Activation clears the flag, so a later close without OK restores again, this time to the 33
    // OK kept.
    EXPECT_FALSE(dialog->okclicked);
    dialog->sattrack->setValue(-90);
    dialog->close();
    EXPECT_EQ(dialog->settings().satsetting, 33);
    EXPECT_EQ(dialog->satspin->value(), 33);
}

TEST_F(ColourDialogTest, EscapeWhileTypingPutsTheSpinBoxBackToo) {
    open();
    QLineEdit* edit = dialog->contspin->findChild<QLineEdit*>();
    dialog->contspin->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "40");
    ASSERT_EQ(dialog->settings().contrastSetting, 40);
    // Escape pressed inside the line edit still reaches the dialog, which hides and restores
    // contrast to 0 in the text too.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->settings().contrastSetting, 0);
    EXPECT_EQ(dialog->contspin->text(), "0");
}

TEST_F(ColourDialogTest, SetToDefaultsGivesTheNeutralValuesAndRestoresTheCursor) {
    setSliders(*dialog, kSample);
    dialog->requests() = {};
    QTest::mouseClick(dialog->defaultsbtn, Qt::LeftButton);
    EXPECT_EQ(values(*dialog), kNeutral);
    EXPECT_EQ(sliders(*dialog), kNeutral);
    EXPECT_EQ(spins(*dialog), kNeutral);
    EXPECT_TRUE(dialog->requests().dobrightcont && dialog->requests().dorgb &&
                dialog->requests().dohsl);
    // No override cursor is left, so any wait cursor set while resetting was removed again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ColourDialogTest, SaveThenLoadRestoresTheEightValuesExactly) {
    setSliders(*dialog, kSample);
    ASSERT_TRUE(dialog->SaveColorSettings(ini));
    // One [Settings] section with the keys in kPairs order, one per line, values as plain
    // decimals.
    EXPECT_EQ(readIni(), "[Settings]\nBrightness=-37\nContrast=12\nRed=0\nGreen=255\nBlue=201\n"
                         "Hue=128\nSaturation=-128\nLuminance=55\n");

    dialog->defaultsbtnClick();
    ASSERT_EQ(values(*dialog), kNeutral);
    EXPECT_TRUE(dialog->LoadColorSettings(ini));
    EXPECT_EQ(values(*dialog), kSample);
    EXPECT_EQ(sliders(*dialog), kSample);
    EXPECT_EQ(spins(*dialog), kSample);
    EXPECT_TRUE(messages->entries.empty());
}

TEST_F(ColourDialogTest, LoadTakesStoredKeysAndLeavesMissingOnesAlone) {
    const struct {
        const char* name;
        QByteArray file; // empty: no file at all
        std::array<int32_t, 8> expected;
    } cases[] = {
        {"no file", QByteArray(), kSample},
        {"no keys", "[Settings]\nLeft=3\n", kSample},
        {"keys in another section", "[Other]\nHue=40\n", kSample},
        {"every key holds the marker",
         "[Settings]\nBrightness=-10000\nContrast=-10000\nRed=-10000\nGreen=-10000\n"
         "Blue=-10000\nHue=-10000\nSaturation=-10000\nLuminance=-10000\n",
         kSample},
        {"hue 40 only", "[Settings]\nHue=40\n", {-37, 12, 0, 255, 201, 40, -128, 55}},
        {"marker beside values",
         "[Settings]\nBrightness=-10000\nContrast=15\nBlue=-10000\n",
         {-37, 15, 0, 255, 201, 128, -128, 55}},
        {"hand-edited: case and blanks",
         "[settings]\n  hue = +40 \r\nRED=7\n",
         {-37, 12, 7, 255, 201, 40, -128, 55}},
        {"out of range goes to the slider's end",
         "[Settings]\nHue=999\nRed=-5\nBrightness=101\nLuminance=-129\n",
         {100, 12, 0, 255, 201, 128, -128, -128}},
        {"empty value counts as absent",
         "[Settings]\nHue=\nContrast=-1\n",
         {-37, -1, 0, 255, 201, 128, -128, 55}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(iniPath());
        if (!c.file.isEmpty()) {
            writeIni(c.file);
        }
        setSliders(*dialog, kSample);
        EXPECT_TRUE(dialog->LoadColorSettings(ini));
        EXPECT_EQ(values(*dialog), c.expected);
        EXPECT_EQ(sliders(*dialog), c.expected);
        EXPECT_EQ(spins(*dialog), c.expected);
        EXPECT_TRUE(messages->entries.empty());
    }
    // Loading reads only: the file is neither created nor changed.
    QFile::remove(iniPath());
    // Without a file, loading must not create one.
    dialog->LoadColorSettings(ini);
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(ColourDialogTest, ADamagedFileIsReportedOnceAndItsGoodValuesStillLoad) {
    QtLogLines log("pixmora.settings");
    QByteArray file("[Settings]\nHue=4x\nRed=abc\nGreen=200\nBlue=99999999999\n");
    // The explicit length of 12 keeps the NUL and the bytes after it, which a C string would cut
    // at the NUL.
    file += QByteArray("\0\xff\xfe garbage\n", 12);
    file += "Luminance=-12\n";
    writeIni(file);
    setSliders(*dialog, kSample);

    // Loading reports failure yet applies the readable keys: green 200 and luminance -12, with the
    // other slots left at kSample.
    EXPECT_FALSE(dialog->LoadColorSettings(ini));
    EXPECT_EQ(values(*dialog), (std::array<int32_t, 8>{-37, 12, 0, 200, 201, 128, -128, -12}));
    ASSERT_EQ(messages->entries.size(), 1u);
    const auto& m = messages->entries.front();
    EXPECT_EQ(m.message, "Some color settings could not be read.");
    EXPECT_TRUE(m.detail.contains(iniPath()));
    EXPECT_TRUE(m.detail.contains("Hue=4x"));
    EXPECT_TRUE(m.detail.contains("Red=abc"));
    EXPECT_TRUE(m.detail.contains("Blue=99999999999"));
    // Only bad lines appear in the detail, so the readable Green line does not.
    EXPECT_FALSE(m.detail.contains("Green"));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().front().contains("Hue=4x"));
}

TEST_F(ColourDialogTest, AnUnreadableSettingsFileIsReported) {
    QtLogLines log("pixmora.settings");
    // A folder at the file's path makes opening it for reading fail, unlike a missing file, which
    // counts as no keys.
    ASSERT_TRUE(QDir().mkpath(iniPath())); // a folder where the file should be
    setSliders(*dialog, kSample);
    EXPECT_FALSE(dialog->LoadColorSettings(ini));
    EXPECT_EQ(values(*dialog), kSample);
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries.front().message, "Could not read the color settings.");
    EXPECT_TRUE(messages->entries.front().detail.contains(iniPath()));
    EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(ColourDialogTest, ARefusedSaveIsReportedAndKeepsTheValues) {
    QtLogLines log("pixmora.settings");
    // A regular file where the settings folder should be: nothing can be written below it.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The settings path lies below a regular file, so no folder can be created for it.
    const QString path = dir.filePath("blocker/lumivex.ini");
    ini.setIniFileName(path.toStdString());
    setSliders(*dialog, kSample);

    // Saving through the button exercises the button's own reporting of the failure.
    QTest::mouseClick(dialog->savebtn, Qt::LeftButton);
    EXPECT_EQ(values(*dialog), kSample);
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries.front().message, "Could not save the color settings.");
    EXPECT_TRUE(messages->entries.front().detail.contains(path));
    EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(ColourDialogTest, TheButtonsUseTheStoreAndLoadRequestsEveryGroup) {
    setSliders(*dialog, kSample);
    QTest::mouseClick(dialog->savebtn, Qt::LeftButton);
    EXPECT_TRUE(readIni().contains("Luminance=55"));

    writeIni("[Settings]\nHue=40\n");
    dialog->requests() = {};
    QSignalSpy motioninit(dialog, &Tcolorcorrectionsform::motioninitRequested);
    QTest::mouseClick(dialog->loadbtn, Qt::LeftButton);
    EXPECT_EQ(dialog->settings().huesetting, 40);
    EXPECT_EQ(dialog->huetrack->value(), 40);
    EXPECT_EQ(dialog->huespin->value(), 40);
    EXPECT_TRUE(dialog->requests().dobrightcont && dialog->requests().dorgb &&
                dialog->requests().dohsl);
    // Loading changes several controls, so the signal comes at least once for each of the three
    // groups.
    EXPECT_GE(motioninit.count(), 3);
    EXPECT_TRUE(messages->entries.empty());
}

TEST_F(ColourDialogTest, LoadBeforeTheDialogWasEverShown) {
    // The main window's show handler loads the stored values while the dialog is still hidden.
    writeIni("[Settings]\nBrightness=25\nSaturation=-64\n");
    dialog->requests() = {};
    EXPECT_TRUE(dialog->LoadColorSettings(ini));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->settings().brightnessSetting, 25);
    EXPECT_EQ(dialog->satspin->value(), -64);
    // dorgb is not checked, since the file sets no colour key.
    EXPECT_TRUE(dialog->requests().dobrightcont && dialog->requests().dohsl);

    // Opening and cancelling keeps the loaded values: they were there at activation.
    open();
    QTest::mouseClick(dialog->cancelbtn, Qt::LeftButton);
    EXPECT_EQ(dialog->settings().brightnessSetting, 25);
    EXPECT_EQ(dialog->settings().satsetting, -64);
}

TEST(ColourDialogPlacement, BesideTheMainWindowAndInsideTheScreen) {
    // Each expected point follows the cases: x is the frame's right edge, or the screen's right
    // edge minus 549 when the dialog would pass it; y is the frame's top plus a third of its
    // height, truncated, pulled up to end at the screen's bottom, then held at its top. For the
    // small screen y starts at 256, is pulled to 500 - 607 = -107, and ends at 0.
    const QRect screen(0, 0, 1920, 1080);
    const QSize dialog(549, 607);
    const struct {
        const char* name;
        QRect mainFrame;
        QRect screen;
        QPoint expected;
    } cases[] = {
        {"fits on the right", {100, 90, 1078, 300}, screen, {1178, 190}},
        {"third of the height truncated", {0, 0, 800, 301}, screen, {800, 100}},
        {"flush with the right edge", {500, 100, 1078, 756}, screen, {1920 - 549, 352}},
        {"maximized window", {0, 0, 1920, 1080}, screen, {1920 - 549, 360}},
        {"pulled up above the bottom", {0, 200, 1000, 900}, screen, {1000, 1080 - 607}},
        {"second screen", {2000, 0, 1000, 600}, {1920, 0, 1280, 1024}, {3200 - 549, 200}},
        {"small screen", {0, 0, 1024, 768}, {0, 0, 1024, 500}, {1024 - 549, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tcolorcorrectionsform::PlaceBeside(c.mainFrame, dialog, c.screen), c.expected);
    }
}

TEST_F(ColourDialogTest, ShowBesideOpensItAtTheMainWindowsRightEdge) {
    mainWindow.show();
    // Waiting for exposure gives the main window a real frame before the dialog is placed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    dialog->ShowBeside(&mainWindow);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // Expected from the same function with the real frame and available screen geometry, so window
    // decorations cannot skew the check.
    const QPoint expected = Tcolorcorrectionsform::PlaceBeside(
        mainWindow.frameGeometry(), dialog->frameGeometry().size(),
        mainWindow.screen()->availableGeometry());
    EXPECT_EQ(dialog->frameGeometry().topLeft(), expected);
}
