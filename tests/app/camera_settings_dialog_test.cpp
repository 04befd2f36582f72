// The camera settings and capture format dialogs on a camera of controls only.
#include "app/camera_settings_dialog.h"
#include "app/capture_format_dialog.h"
#include "app/form1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <climits>
#include <cstdint>
#include <functional>

#include "support/fake_control_device.h"

using namespace pixmora;
using namespace pixmora::test;

namespace {

QStringList itemTexts(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) {
        texts << box->itemText(i);
    }
    return texts;
}

struct DialogFixture {
    FakeControlDevice cam = FakeControlDevice::Webcam();
    std::vector<std::pair<std::string, int64_t>> changed;
    int resets = 0;
    std::unique_ptr<CameraSettingsDialog> dialog;
    DialogFixture() {
        CameraSettingsHooks hooks;
        hooks.changed = [this](const ControlInfo& c, int64_t v) { changed.emplace_back(c.key, v); };
        hooks.reset = [this] { ++resets; };
        dialog = std::make_unique<CameraSettingsDialog>(cam, QStringLiteral("Test camera"),
                                                        std::move(hooks));
    }
    ControlEditor& editor(uint32_t id) { return *dialog->editor(id); }
};

} // namespace

// Each control type gets its widget, with the driver's range, step and item names.
TEST(ControlEditor, EachTypeGetsItsWidget) {
    FakeControlDevice cam = FakeControlDevice::Webcam();
    QWidget page;
    const struct {
        uint32_t id;
        const char* widget; // "slider+spin", "check", "combo", "button"
        QStringList items;
    } cases[] = {
        {kFakeBrightness, "slider+spin", {}},
        {kFakeExposureTime, "slider+spin", {}},
        {kFakeBacklight, "check", {}},
        {kFakePowerLine, "combo", {"Disabled", "50 Hz", "60 Hz"}},
        {kFakeAutoExposure, "combo", {"Manual Mode", "Aperture Priority Mode"}},
        {kFakeZoomSteps, "combo", {"1", "2", "4"}},
        {kFakeRestart, "button", {}},
    };
    for (const auto& c : cases) {
        const ControlInfo& info = *cam.find(c.id);
        ControlEditor e(info, &page);
        const std::string what = std::string(c.widget);
        SCOPED_TRACE(info.key);
        EXPECT_EQ(e.editor()->objectName(), QString::fromStdString("control_" + info.key));
        EXPECT_EQ(e.slider() != nullptr, what == "slider+spin");
        EXPECT_EQ(e.spinBox() != nullptr, what == "slider+spin");
        EXPECT_EQ(e.checkBox() != nullptr, what == "check");
        EXPECT_EQ(e.comboBox() != nullptr, what == "combo");
        EXPECT_EQ(e.button() != nullptr, what == "button");
        EXPECT_EQ(e.label() != nullptr, what != "button") << "a button carries its own name";
        EXPECT_TRUE(e.refusal()->isHidden());
        if (e.comboBox()) {
            EXPECT_EQ(itemTexts(e.comboBox()), c.items);
        }
        if (e.button()) {
            EXPECT_EQ(e.button()->text(), QString::fromStdString(info.name));
        }
        if (e.spinBox()) {
            EXPECT_EQ(e.spinBox()->minimum(), info.minimum);
            EXPECT_EQ(e.spinBox()->maximum(), info.maximum);
            EXPECT_EQ(e.spinBox()->singleStep(), info.step);
            EXPECT_EQ(e.slider()->maximum(), (info.maximum - info.minimum) / info.step)
                << "the slider counts the driver's steps";
            EXPECT_EQ(e.shownValue(), info.value);
        }
    }
}

// A range wider than a slider can count (a 32-bit control): the slider moves by several steps
// per position and still shows the value at its place; values stay in range and on the step.
TEST(ControlEditor, WideRangesKeepTheSliderInStep) {
    QWidget page;
    ControlInfo wide;
    wide.id = 1;
    wide.key = "integer_32_bits";
    wide.name = "Integer 32 Bits";
    wide.minimum = INT32_MIN;
    wide.maximum = INT32_MAX;
    wide.step = 1;
    ControlEditor e(wide, &page);
    EXPECT_LE(e.slider()->maximum(), 10000);
    EXPECT_NEAR(e.slider()->value(), e.slider()->maximum() / 2, 1) << "0 sits in the middle";
    std::vector<int64_t> chosen;
    QObject::connect(&e, &ControlEditor::valueChosen,
                     [&](uint32_t, qint64 v) { chosen.push_back(v); });
    e.slider()->setValue(e.slider()->maximum());
    e.slider()->setValue(0);
    EXPECT_EQ(chosen, (std::vector<int64_t>{INT32_MAX, INT32_MIN}));

    ControlInfo huge = wide;
    huge.minimum = INT64_MIN;
    huge.maximum = INT64_MAX;
    huge.step = 4;
    huge.value = INT64_MIN;
    ControlEditor h(huge, &page);
    chosen.clear();
    QObject::connect(&h, &ControlEditor::valueChosen,
                     [&](uint32_t, qint64 v) { chosen.push_back(v); });
    h.slider()->setValue(h.slider()->maximum());
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ((static_cast<uint64_t>(chosen[0]) - static_cast<uint64_t>(INT64_MIN)) % 4, 0u)
        << "on the step";
    EXPECT_GT(chosen[0], INT64_MAX - 4) << "the end of the slider is the largest value";
}

// Inactive controls are greyed; read-only ones show their value and take no change.
TEST(ControlEditor, InactiveAndReadOnlyStates) {
    FakeControlDevice cam = FakeControlDevice::Webcam();
    QWidget page;
    ControlEditor exposure(*cam.find(kFakeExposureTime), &page); // inactive: auto exposure on
    EXPECT_FALSE(exposure.slider()->isEnabled());
    EXPECT_FALSE(exposure.spinBox()->isEnabled());
    EXPECT_FALSE(exposure.label()->isEnabled());
    ControlEditor gain(*cam.find(kFakeGainNow), &page); // read-only
    EXPECT_FALSE(gain.slider()->isEnabled());
    EXPECT_TRUE(gain.spinBox()->isEnabled());
    EXPECT_TRUE(gain.spinBox()->isReadOnly());
    EXPECT_EQ(gain.spinBox()->value(), 32);
    ControlInfo readOnlyMenu = *cam.find(kFakePowerLine);
    readOnlyMenu.readOnly = true;
    ControlEditor menu(readOnlyMenu, &page);
    EXPECT_FALSE(menu.comboBox()->isEnabled());
    EXPECT_EQ(menu.comboBox()->currentText(), QStringLiteral("50 Hz"));
    // A read-only control's name is greyed as an inactive one's, and its hint says why.
    for (const ControlEditor* e : {&gain, &menu}) {
        EXPECT_FALSE(e->label()->isEnabled()) << e->info().key;
        EXPECT_EQ(e->label()->toolTip(),
                  QStringLiteral("The camera shows this value; it cannot be changed."));
    }
    EXPECT_EQ(exposure.label()->toolTip(),
              QStringLiteral("Set by the camera while its automatic mode is on."));

    ControlInfo active = *cam.find(kFakeExposureTime);
    active.inactive = false;
    active.value = 700;
    exposure.show(active);
    EXPECT_TRUE(exposure.slider()->isEnabled());
    EXPECT_TRUE(exposure.spinBox()->isEnabled());
    EXPECT_EQ(exposure.spinBox()->value(), 700);
}

// Values are written as they change, on the driver's step; what the camera then has is shown
// (auto exposure off makes the exposure time active), and the profile hears of each change.
TEST(CameraSettingsDialog, ValuesAreWrittenAsTheyChangeOnTheDriversStep) {
    DialogFixture f;
    ASSERT_EQ(f.dialog->tabs()->count(), 2);
    EXPECT_EQ(f.dialog->tabs()->tabText(0), QStringLiteral("User Controls"));
    EXPECT_EQ(f.dialog->tabs()->tabText(1), QStringLiteral("Camera Controls"));

    f.editor(kFakeBrightness).slider()->setValue(40); // 40 steps of 2 from -64
    f.editor(kFakeBrightness).spinBox()->setValue(5); // off the step: the nearest step, 6
    QComboBox* ae = f.editor(kFakeAutoExposure).comboBox();
    ae->setCurrentIndex(0);
    emit ae->activated(0); // "Manual Mode", value 1
    f.editor(kFakeBacklight).checkBox()->click();
    f.editor(kFakeRestart).button()->click();
    QComboBox* zoom = f.editor(kFakeZoomSteps).comboBox();
    zoom->setCurrentIndex(2);
    emit zoom->activated(2);

    EXPECT_EQ(f.cam.writes, (std::vector<std::pair<uint32_t, int64_t>>{{kFakeBrightness, 16},
                                                                       {kFakeBrightness, 6},
                                                                       {kFakeAutoExposure, 1},
                                                                       {kFakeBacklight, 1},
                                                                       {kFakeRestart, 1},
                                                                       {kFakeZoomSteps, 2}}));
    EXPECT_EQ(f.editor(kFakeBrightness).spinBox()->value(), 6);
    EXPECT_EQ(f.editor(kFakeBrightness).slider()->value(), 35);
    EXPECT_TRUE(f.editor(kFakeExposureTime).spinBox()->isEnabled())
        << "manual exposure makes the exposure time settable";
    EXPECT_EQ(f.changed.size(), 6u);
    EXPECT_EQ(f.changed[2], (std::pair<std::string, int64_t>{"auto_exposure", 1}));
}

// The camera's own changes arrive as control events: values and states follow.
TEST(CameraSettingsDialog, StatesAndValuesFollowTheCamerasEvents) {
    DialogFixture f;
    ControlEditor& exposure = f.editor(kFakeExposureTime);
    ControlEditor& focus = f.editor(kFakeFocus);
    EXPECT_FALSE(exposure.spinBox()->isEnabled());
    EXPECT_FALSE(focus.slider()->isEnabled());

    // Another program switches autofocus off and auto exposure changes the time by itself.
    f.cam.find(kFakeFocusAuto)->value = 0;
    f.cam.find(kFakeFocus)->inactive = false;
    f.cam.pendingEvents = {kFakeFocusAuto, kFakeFocus};
    f.cam.changeByItself(kFakeExposureTime, 812);
    f.dialog->readControlEvents();
    EXPECT_TRUE(focus.slider()->isEnabled());
    EXPECT_FALSE(f.editor(kFakeFocusAuto).checkBox()->isChecked());
    EXPECT_EQ(exposure.spinBox()->value(), 812);
    EXPECT_FALSE(exposure.spinBox()->isEnabled());
    EXPECT_TRUE(f.cam.writes.empty()) << "showing the camera's values writes nothing back";
    EXPECT_TRUE(f.changed.empty());
}

// A number typed into a control's box stays as typed while the camera reports changes (of other
// controls, or of this one: an automatic mode at work), and is written once the user confirms
// it: Enter, the focus leaving the box, or a pause in the typing. A control event shows only the
// controls it names.
TEST(CameraSettingsDialog, TypedNumberStaysUntilConfirmed) {
    const struct {
        const char* name;
        std::function<void(ControlEditor&)> confirm;
        bool stillTyping; // the box keeps the focus
    } cases[] = {
        {"Enter", [](ControlEditor& e) { QTest::keyClick(e.spinBox(), Qt::Key_Return); }, false},
        {"focus out",
         [](ControlEditor& e) {
             QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
             QApplication::sendEvent(e.spinBox(), &out);
         },
         false},
        {"pause",
         [](ControlEditor& e) {
             auto* pause = e.findChild<QTimer*>();
             ASSERT_NE(pause, nullptr);
             EXPECT_TRUE(pause->isActive()) << "typing starts the pause";
             EXPECT_EQ(pause->interval(), ControlEditor::kTypingPauseMs);
             e.commitTyped(); // the pause has passed
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DialogFixture f;
        ControlEditor& brightness = f.editor(kFakeBrightness);
        QSpinBox* box = brightness.spinBox();
        box->selectAll();
        QTest::keyClicks(box, "46");
        QTest::keyClick(box, Qt::Key_Backspace);
        EXPECT_EQ(box->text(), QStringLiteral("4"));
        EXPECT_TRUE(brightness.typing());

        // The camera changes the gain and the brightness by itself, and the backlight silently.
        f.cam.find(kFakeBacklight)->value = 1;
        f.cam.changeByItself(kFakeGainNow, 77);
        f.cam.changeByItself(kFakeBrightness, 10);
        f.dialog->readControlEvents();
        EXPECT_EQ(box->text(), QStringLiteral("4")) << "the box being typed in is left alone";
        EXPECT_EQ(f.editor(kFakeGainNow).spinBox()->value(), 77);
        EXPECT_FALSE(f.editor(kFakeBacklight).checkBox()->isChecked())
            << "only the controls an event names are shown again";
        f.dialog->readControlEvents(); // nothing waiting
        EXPECT_TRUE(f.cam.writes.empty()) << "nothing is written before it is confirmed";

        QTest::keyClicks(box, "0");
        EXPECT_EQ(box->text(), QStringLiteral("40"));
        c.confirm(brightness);
        EXPECT_EQ(f.cam.writes, (std::vector<std::pair<uint32_t, int64_t>>{{kFakeBrightness, 40}}));
        EXPECT_EQ(f.cam.find(kFakeBrightness)->value, 40);
        EXPECT_EQ(box->text(), QStringLiteral("40"));
        EXPECT_EQ(brightness.slider()->value(), 52) << "(40 + 64) / 2";
        EXPECT_EQ(brightness.typing(), c.stillTyping);
        EXPECT_EQ(f.changed, (std::vector<std::pair<std::string, int64_t>>{{"brightness", 40}}));
    }
}

// A refused value: the reason beside the control, the widget back at the camera's value, nothing
// kept; the next accepted write clears the reason.
TEST(CameraSettingsDialog, RefusalIsShownAndTheWidgetGoesBack) {
    DialogFixture f;
    f.cam.refuse[kFakeBacklight] = "The camera refused the value: it is busy.";
    f.dialog->show();
    ControlEditor& backlight = f.editor(kFakeBacklight);
    backlight.checkBox()->click();
    EXPECT_FALSE(backlight.checkBox()->isChecked());
    EXPECT_TRUE(backlight.refusal()->isVisible());
    EXPECT_EQ(backlight.refusal()->text(),
              QStringLiteral("The camera refused the value: it is busy."));
    EXPECT_TRUE(f.changed.empty());

    f.cam.refuse.clear();
    backlight.checkBox()->click();
    EXPECT_TRUE(backlight.checkBox()->isChecked());
    EXPECT_FALSE(backlight.refusal()->isVisible());
    EXPECT_EQ(f.changed.size(), 1u);
}

TEST(CameraSettingsDialog, ResetPutsTheDefaultsBack) {
    DialogFixture f;
    f.cam.refuse[kFakeBrightness] = "No.";
    f.editor(kFakeBrightness).spinBox()->setValue(10);
    f.cam.refuse.clear();
    f.editor(kFakeBacklight).checkBox()->click();
    f.editor(kFakeBrightness).spinBox()->setValue(20);
    f.dialog->resetButton()->click();
    EXPECT_EQ(f.cam.resets, 1);
    EXPECT_EQ(f.resets, 1);
    EXPECT_FALSE(f.editor(kFakeBacklight).checkBox()->isChecked());
    EXPECT_EQ(f.editor(kFakeBrightness).spinBox()->value(), 0);
    EXPECT_TRUE(f.editor(kFakeBrightness).refusal()->isHidden());
}

// Keyboard: the tab chain runs through every control in order and ends at the two buttons;
// Close and Escape close the dialog.
TEST(CameraSettingsDialog, KeyboardOrderAndClose) {
    DialogFixture f;
    QList<QWidget*> expected;
    for (const auto& e : f.dialog->editors()) {
        expected += e->focusWidgets();
    }
    expected << f.dialog->resetButton() << f.dialog->closeButton();
    QWidget* w = expected.front();
    for (int i = 1; i < expected.size(); ++i) {
        w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus || !expected.contains(w)) {
            w = w->nextInFocusChain();
        }
        EXPECT_EQ(w, expected[i]) << i;
    }
    f.dialog->show();
    ASSERT_TRUE(f.dialog->isVisible());
    f.dialog->closeButton()->click();
    EXPECT_FALSE(f.dialog->isVisible());
    f.dialog->show();
    QTest::keyClick(f.dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(f.dialog->isVisible());
}

// The camera goes away while the dialog is open: it lets go of it, and nothing is written.
TEST(CameraSettingsDialog, DeviceGoneClosesAndWritesNothing) {
    DialogFixture f;
    f.dialog->show();
    f.dialog->deviceGone();
    EXPECT_FALSE(f.dialog->isVisible());
    f.editor(kFakeBacklight).checkBox()->click();
    f.dialog->readControlEvents();
    f.dialog->resetToDefaults();
    EXPECT_TRUE(f.cam.writes.empty());
    EXPECT_EQ(f.cam.resets, 0);
}

TEST(CameraSettingsDialog, CameraWithoutControlsSaysSo) {
    FakeControlDevice bare;
    CameraSettingsDialog dialog(bare, QStringLiteral("Bare"), {});
    EXPECT_NE(dialog.findChild<QLabel*>(QStringLiteral("noControls")), nullptr);
    EXPECT_FALSE(dialog.resetButton()->isEnabled());
}

namespace {

std::vector<FormatChoice> formatChoices() {
    return {
        {"MJPG", 640, 480, 0, {{1, 30}, {1, 15}}},
        {"YUY2", 640, 480, 1, {{1, 30}, {1, 15}, {1, 5}}},
        {"MJPG", 1920, 1080, 2, {{1, 30}, {1001, 30000}}},
        {"YUY2", 1920, 1080, 3, {{1, 5}}},
        {"YUY2", 320, 240, 4, {}},
    };
}

} // namespace

// Format, size and rate narrow each other; a change keeps the size and rate where it can.
TEST(CaptureFormatDialog, ListsNarrowAndKeepTheChoice) {
    CaptureFormatDialog d(formatChoices(), 1, {1, 15});
    EXPECT_EQ(itemTexts(d.formatBox()), (QStringList{"MJPG", "YUY2"}));
    EXPECT_EQ(d.formatBox()->currentText(), QStringLiteral("YUY2"));
    EXPECT_EQ(itemTexts(d.sizeBox()), (QStringList{"640 × 480", "1920 × 1080", "320 × 240"}));
    EXPECT_EQ(d.sizeBox()->currentText(), QStringLiteral("640 × 480"));
    EXPECT_EQ(itemTexts(d.rateBox()), (QStringList{"30 fps", "15 fps", "5 fps"}));
    EXPECT_EQ(d.rateBox()->currentText(), QStringLiteral("15 fps"));
    EXPECT_EQ(d.chosenIndex(), 1);
    EXPECT_EQ(d.chosenInterval(), (FrameInterval{1, 15}));

    d.formatBox()->setCurrentIndex(0); // MJPG: same size and rate
    EXPECT_EQ(d.chosenIndex(), 0);
    EXPECT_EQ(d.chosenInterval(), (FrameInterval{1, 15}));
    d.sizeBox()->setCurrentIndex(1); // 1920x1080 has no 15: the fastest
    EXPECT_EQ(d.chosenIndex(), 2);
    EXPECT_EQ(itemTexts(d.rateBox()), (QStringList{"30 fps", "29.97 fps"}));
    EXPECT_EQ(d.chosenInterval(), (FrameInterval{1, 30}));
    d.rateBox()->setCurrentIndex(1);
    EXPECT_EQ(d.chosenInterval(), (FrameInterval{1001, 30000}));
    d.formatBox()->setCurrentIndex(1); // YUY2 1920x1080 lists 5 only
    EXPECT_EQ(d.chosenIndex(), 3);
    EXPECT_EQ(d.chosenInterval(), (FrameInterval{1, 5}));
    d.sizeBox()->setCurrentIndex(2); // 320x240 lists no rate: the camera's own
    EXPECT_EQ(itemTexts(d.rateBox()), (QStringList{"The camera's own rate"}));
    EXPECT_FALSE(d.chosenInterval().valid());
    EXPECT_EQ(d.chosenIndex(), 4);
}

TEST(CaptureFormatDialog, EntryTextsAndRates) {
    const struct {
        const char* entry;
        bool ok;
        const char* fourCC;
        int width, height;
    } cases[] = {
        {"1280*720  (MJPG)", true, "MJPG", 1280, 720},
        {"640*480  (YUY2)", true, "YUY2", 640, 480},
        {"640*480  (RGB )", true, "RGB ", 640, 480},
        {"640x480  (YUY2)", false, "", 0, 0},
        {"0*480  (YUY2)", false, "", 0, 0},
        {"640*480", false, "", 0, 0},
        {"640*480  (YUY2) extra", false, "", 0, 0},
        {"", false, "", 0, 0},
    };
    for (const auto& c : cases) {
        QString fourCC;
        int w = 0, h = 0;
        EXPECT_EQ(ParseFormatEntry(QString::fromLatin1(c.entry), fourCC, w, h), c.ok) << c.entry;
        if (c.ok) {
            EXPECT_EQ(fourCC, QString::fromLatin1(c.fourCC));
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
        }
    }
    EXPECT_EQ(RateText({1, 30}), QStringLiteral("30 fps"));
    EXPECT_EQ(RateText({2, 15}), QStringLiteral("7.5 fps"));
    EXPECT_EQ(RateText({1001, 30000}), QStringLiteral("29.97 fps"));
}

// The ladder's choice among entries of the same size: the highest frame rate; the entry listed
// last when the rates are equal or unknown.
TEST(PreferredEntry, EqualSizesTakeTheHighestRate) {
    const struct {
        const char* name;
        QStringList entries;
        std::vector<double> fps;
        const char* width;
        int expected;
    } cases[] = {
        {"MJPG 30 before YUY2 5",
         {"640*480  (MJPG)", "640*480  (YUY2)", "1920*1080  (MJPG)", "1920*1080  (YUY2)"},
         {30, 30, 30, 5},
         "1920",
         2},
        {"YUY2 fast listed last", {"1920*1080  (MJPG)", "1920*1080  (YUY2)"}, {15, 30}, "1920", 1},
        {"equal rates: the last listed",
         {"1920*1080  (MJPG)", "1920*1080  (YUY2)"},
         {30, 30},
         "1920",
         1},
        {"rates unknown: the last listed",
         {"1920*1080  (MJPG)", "1920*1080  (YUY2)"},
         {0, 0},
         "1920",
         1},
        {"a larger size of the width wins over speed",
         {"1280*720  (MJPG)", "1280*960  (YUY2)"},
         {30, 5},
         "1280",
         1},
        {"other formats are not offered",
         {"1920*1080  (MJPG)", "1920*1080  (NV12)"},
         {5, 60},
         "1920",
         0},
        {"no entry of the width", {"640*480  (YUY2)"}, {30}, "1920", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TForm1::PreferredEntry(c.entries, QString::fromLatin1(c.width),
                                         [&](int row) { return c.fps[static_cast<size_t>(row)]; }),
                  c.expected)
            << c.name;
    }
}
