// The main window's camera settings: the two buttons and the camera list's menu, the camera's
// profile applied when it opens and after a replug, the remembered camera and format, the choice
// of the capture format dialog, and a settings file that stays as it was until the user changes
// something about a camera.
#include "app/camera_settings_dialog.h"
#include "capture/qt/video_image_qt.h"
#include "form1_fixture.h"
#include "support/fake_control_device.h"
#include "support/log_capture.h"
#include "support/qt_wait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <atomic>

using namespace pixmora;
using namespace pixmora::test;

namespace {

// A synthetic camera with the controls of a FakeControlDevice: streaming, formats and rates
// are the synthetic camera's, the controls are kept per camera name across openings (as a
// camera keeps them while plugged in).
class ControlledDevice : public CaptureDevice {
public:
    ControlledDevice(std::unique_ptr<CaptureDevice> inner, std::shared_ptr<FakeControlDevice> c)
        : m_inner(std::move(inner))
        , m_controls(std::move(c)) {}
    HResult capabilityCount(int& n) override { return m_inner->capabilityCount(n); }
    HResult capability(int i, CaptureCapability& cap) override {
        return m_inner->capability(i, cap);
    }
    HResult currentFormat(CaptureFormat& f) override { return m_inner->currentFormat(f); }
    HResult setFormat(int i) override { return m_inner->setFormat(i); }
    HResult run(SampleSink sink) override {
        ++*runs;
        // The flag is an atomic: set by the test's thread, read on the streaming thread.
        return m_inner->run(
            [sink = std::move(sink), stalled = stalled](const uint8_t* data, int32_t size) {
                if (!stalled->load()) {
                    sink(data, size);
                }
            });
    }
    std::shared_ptr<std::atomic<bool>> stalled = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<int> runs = std::make_shared<int>(0); // stream starts (UI thread)
    void stop() override { m_inner->stop(); }
    HResult getAmp(AmpProperty p, AmpRange& r, int32_t& v, int32_t& f) override {
        return m_inner->getAmp(p, r, v, f);
    }
    HResult setAmp(AmpProperty p, int32_t v, int32_t f) override {
        return m_inner->setAmp(p, v, f);
    }
    std::string lastError() const override { return m_inner->lastError(); }
    std::string failureText() const override { return m_inner->failureText(); }
    double frameRate() const override { return m_inner->frameRate(); }
    bool streamEnded() const override { return m_inner->streamEnded(); }
    HResult frameIntervals(int i, std::vector<FrameInterval>& v) override {
        if (const auto it = intervals.find(i); it != intervals.end()) {
            v = it->second;
            return kS_OK;
        }
        return m_inner->frameIntervals(i, v);
    }
    std::map<int, std::vector<FrameInterval>> intervals; // by capability, instead of the inner
    HResult setFrameInterval(const FrameInterval& i) override {
        return m_inner->setFrameInterval(i);
    }
    FrameInterval currentFrameInterval() override { return m_inner->currentFrameInterval(); }
    HResult controls(std::vector<ControlInfo>& list) override { return m_controls->controls(list); }
    HResult setControl(uint32_t id, int64_t value, std::string& refusal) override {
        return m_controls->setControl(id, value, refusal);
    }
    HResult resetControls() override { return m_controls->resetControls(); }
    HResult readControlEvents(std::vector<uint32_t>& ids) override {
        return m_controls->readControlEvents(ids);
    }

private:
    std::unique_ptr<CaptureDevice> m_inner;
    std::shared_ptr<FakeControlDevice> m_controls;
};

class ControlledBackend : public CaptureBackend {
public:
    explicit ControlledBackend(std::shared_ptr<SwitchableBackend> inner)
        : m_inner(std::move(inner)) {}
    HResult enumerateDevices(std::vector<std::string>& names) override {
        const HResult hr = m_inner->enumerateDevices(names);
        m_names = names;
        return hr;
    }
    HResult openDevice(int position, std::unique_ptr<CaptureDevice>& device) override {
        std::unique_ptr<CaptureDevice> inner;
        const HResult hr = m_inner->openDevice(position, inner);
        if (failed(hr)) {
            return hr;
        }
        auto controlledDevice =
            std::make_unique<ControlledDevice>(std::move(inner), camera(position));
        controlledDevice->intervals = intervals;
        controlledDevice->stalled = stalled;
        controlledDevice->runs = runs;
        device = std::move(controlledDevice);
        ++opens;
        return hr;
    }
    // The controls of the camera at `position` of the last enumeration.
    std::shared_ptr<FakeControlDevice> camera(int position) {
        auto& c = m_cameras[m_names.at(static_cast<size_t>(position))];
        if (!c) {
            c = std::make_shared<FakeControlDevice>(FakeControlDevice::Webcam());
        }
        return c;
    }
    std::shared_ptr<FakeControlDevice> camera(const std::string& name) {
        auto& c = m_cameras[name];
        if (!c) {
            c = std::make_shared<FakeControlDevice>(FakeControlDevice::Webcam());
        }
        return c;
    }
    int opens = 0;
    // Frame intervals by capability index for the devices opened from now on.
    std::map<int, std::vector<FrameInterval>> intervals;
    // While set, the devices' pictures stop (the stream stays open).
    std::shared_ptr<std::atomic<bool>> stalled = std::make_shared<std::atomic<bool>>(false);
    // Stream starts of the devices opened from now on.
    std::shared_ptr<int> runs = std::make_shared<int>(0);

private:
    std::shared_ptr<SwitchableBackend> m_inner;
    std::vector<std::string> m_names;
    std::map<std::string, std::shared_ptr<FakeControlDevice>> m_cameras;
};

class Form1CameraSettingsTest : public Form1Test {
protected:
    std::shared_ptr<ControlledBackend> controlled = std::make_shared<ControlledBackend>(backend);

    Form1Services controlledServices() {
        Form1Services s = services();
        s.backend = controlled;
        return s;
    }
    static void Start(TForm1& form) {
        form.show();
        ASSERT_TRUE(WaitUntil([&] { return state(form).lastbmp.width() > 0; }, 15000));
    }
    static QSize Running(TForm1& form) {
        return {state(form).videoimage->VideoWidth(), state(form).videoimage->VideoHeight()};
    }
    // A device change: waits until the camera was opened again and streams.
    void Replug(TForm1& form) {
        const int opens = controlled->opens;
        form.UsbChange(true, {}, {}, {});
        ASSERT_TRUE(WaitUntil(
            [&] {
                return controlled->opens > opens && state(form).videoimage &&
                       state(form).videoimage->VideoRunning();
            },
            15000));
        QCoreApplication::processEvents();
    }
};

using Writes = std::vector<std::pair<uint32_t, int64_t>>;

} // namespace

// Opening the dialogs' entry points changes nothing in the settings file: the first-start file
// stays as it is until the user changes something about a camera.
TEST_F(Form1CameraSettingsTest, FirstStartFileStaysAsItIsUntilSomethingChanges) {
    {
        TForm1 form(controlledServices());
        Start(form);
        form.close();
    }
    const QByteArray firstStart = readIni();
    QFile::remove(iniPath());
    {
        TForm1 form(controlledServices());
        Start(form);
        state(form).camerasettingsbtn->click();
        ASSERT_NE(form.cameraSettingsDialog(), nullptr);
        form.cameraSettingsDialog()->closeButton()->click();
        form.close();
    }
    EXPECT_EQ(readIni(), firstStart);
    EXPECT_FALSE(readIni().contains("Camera")) << readIni().toStdString();
}

// A control changed in the dialog is kept under the camera's identity and applied when the
// camera opens again (automatic modes first); Reset to defaults forgets it.
TEST_F(Form1CameraSettingsTest, ChangedControlsAreKeptAndAppliedAtTheNextStart) {
    {
        TForm1 form(controlledServices());
        Start(form);
        EXPECT_EQ(form.cameraProfileSection(), QStringLiteral("Camera Test Camera"));
        state(form).camerasettingsbtn->click();
        CameraSettingsDialog* dialog = form.cameraSettingsDialog();
        ASSERT_NE(dialog, nullptr);
        QComboBox* ae = dialog->editor(kFakeAutoExposure)->comboBox();
        ae->setCurrentIndex(0);
        emit ae->activated(0);
        dialog->editor(kFakeExposureTime)->spinBox()->setValue(600);
        dialog->editor(kFakeBacklight)->checkBox()->click();
        dialog->editor(kFakeBacklight)->checkBox()->click(); // back to the default: not kept
        dialog->closeButton()->click();
        form.close();
    }
    const QByteArray ini = readIni();
    EXPECT_TRUE(ini.contains("[Camera Test Camera]\nControl.auto_exposure=1\n"
                             "Control.exposure_time_absolute=600\n"))
        << ini.toStdString();
    EXPECT_FALSE(ini.contains("backlight"));
    EXPECT_TRUE(ini.contains("[Cameras]\nLast=Test Camera\n"));

    // The camera forgot everything (unplugged meanwhile); the next start puts it back.
    *controlled->camera("Test Camera") = FakeControlDevice::Webcam();
    {
        TForm1 form(controlledServices());
        Start(form);
        auto cam = controlled->camera("Test Camera");
        EXPECT_EQ(cam->find(kFakeExposureTime)->value, 600);
        ASSERT_GE(cam->writes.size(), 2u);
        EXPECT_EQ(cam->writes[0], (std::pair<uint32_t, int64_t>{kFakeAutoExposure, 1}))
            << "auto exposure off before the exposure time";
        EXPECT_EQ(cam->writes[1], (std::pair<uint32_t, int64_t>{kFakeExposureTime, 600}));

        state(form).camerasettingsbtn->click();
        ASSERT_NE(form.cameraSettingsDialog(), nullptr);
        EXPECT_EQ(form.cameraSettingsDialog()->editor(kFakeExposureTime)->spinBox()->value(), 600);
        form.cameraSettingsDialog()->resetButton()->click();
        EXPECT_EQ(cam->find(kFakeExposureTime)->value, 250);
        form.close();
    }
    EXPECT_FALSE(readIni().contains("Control.")) << readIni().toStdString();
    EXPECT_TRUE(readIni().contains("[Camera Test Camera]"));
}

// A replug rebuilds the frame source and opens the camera again: its profile is applied again.
TEST_F(Form1CameraSettingsTest, ProfileIsAppliedAgainAfterAReplug) {
    writeIni("[Camera Test Camera]\nControl.brightness=20\n");
    TForm1 form(controlledServices());
    Start(form);
    auto cam = controlled->camera("Test Camera");
    EXPECT_EQ(cam->find(kFakeBrightness)->value, 20);
    state(form).camerasettingsbtn->click();
    QPointer<CameraSettingsDialog> dialog = form.cameraSettingsDialog();
    ASSERT_TRUE(dialog);

    *cam = FakeControlDevice::Webcam(); // unplugged: the camera's own defaults again
    const int opens = controlled->opens;
    form.UsbChange(true, {}, {}, {});
    // The dialog closes with its camera (and is deleted once the event loop gets back).
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    EXPECT_EQ(form.cameraSettingsDialog(), nullptr);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return controlled->opens > opens && state(form).videoimage &&
                   state(form).videoimage->VideoRunning();
        },
        15000));
    EXPECT_EQ(cam->find(kFakeBrightness)->value, 20);
    form.close();
}

// The camera chosen last opens at the start, at its remembered format, which wins over the
// ladder; a remembered format the camera no longer has leaves the ladder's choice.
TEST_F(Form1CameraSettingsTest, RememberedCameraAndFormatWinAtTheStart) {
    const std::vector<CaptureCapability> formats = {
        Format("YUY2", 640, 480), Format("MJPG", 640, 480), Format("MJPG", 1280, 720)};
    backend->setDevices(Devices({Camera("First", formats), Camera("Second", formats)}));
    writeIni("[Cameras]\nLast=Second\n[Camera Second]\nFormat=YUY2\nWidth=640\nHeight=480\n");
    {
        TForm1 form(controlledServices());
        form.show();
        EXPECT_EQ(state(form).camerascb->currentText(), QStringLiteral("Second"));
        EXPECT_EQ(state(form).resolutionscb->currentText(), QStringLiteral("640*480  (YUY2)"));
        EXPECT_TRUE(WaitUntil([&] { return Running(form) == QSize(640, 480); }));
        form.close();
    }
    writeIni("[Cameras]\nLast=Gone\n[Camera First]\nFormat=YUY2\nWidth=320\nHeight=200\n");
    {
        TForm1 form(controlledServices());
        form.show();
        EXPECT_EQ(state(form).camerascb->currentText(), QStringLiteral("First"));
        EXPECT_EQ(state(form).resolutionscb->currentText(), QStringLiteral("1280*720  (MJPG)"));
        form.close();
    }
}

// A choice in the resolution list and one of the capture format dialog are kept; the dialog's
// choice goes through the resolution list.
TEST_F(Form1CameraSettingsTest, ChosenFormatIsKept) {
    backend->setDevices(Devices({Camera(
        "Cam", {Format("YUY2", 640, 480), Format("MJPG", 640, 480), Format("MJPG", 1280, 720)})}));
    TForm1 form(controlledServices());
    Start(form);
    const int row = state(form).resolutionscb->findText(QStringLiteral("640*480  (YUY2)"));
    ASSERT_GE(row, 0);
    state(form).resolutionscb->setCurrentIndex(row);
    emit state(form).resolutionscb->activated(row);
    EXPECT_TRUE(readIni().contains("[Camera Cam]\nFormat=YUY2\nWidth=640\nHeight=480\n"))
        << readIni().toStdString();

    const int mjpg = state(form).resolutionscb->findText(QStringLiteral("1280*720  (MJPG)"));
    const int index = state(form).resolutionscb->itemData(mjpg, TForm1::kIndexRole).toInt();
    const std::vector<FrameInterval> rates = state(form).videoimage->FrameIntervals(index);
    const FrameInterval rate = rates.empty() ? FrameInterval{} : rates.back();
    ASSERT_TRUE(form.applyCaptureFormat(index, rate));
    EXPECT_EQ(state(form).resolutionscb->currentIndex(), mjpg);
    EXPECT_EQ(Running(form), QSize(1280, 720));
    const QByteArray ini = readIni();
    EXPECT_TRUE(ini.contains("Format=MJPG\nWidth=1280\nHeight=720\n")) << ini.toStdString();
    EXPECT_EQ(ini.contains("Interval=" + QByteArray::fromStdString(IntervalText(rate))),
              rate.valid());
    EXPECT_FALSE(form.applyCaptureFormat(99, {})) << "no such entry";
    form.close();
}

// The two buttons sit in the control column and the camera list's menu offers the same two;
// choosing another camera closes the settings of the one that stops.
TEST_F(Form1CameraSettingsTest, EntryPoints) {
    backend->setDevices(Devices({Camera("First"), Camera("Second")}));
    TForm1 form(controlledServices());
    Start(form);
    EXPECT_EQ(state(form).camerasettingsbtn->text(), QStringLiteral("&Camera settings…"));
    EXPECT_EQ(state(form).captureformatbtn->text(), QStringLiteral("Capture &format…"));
    EXPECT_EQ(state(form).camerascb->contextMenuPolicy(), Qt::CustomContextMenu);

    QStringList offered;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            offered << a->text();
        }
        // The settings entry: its dialog opens once the menu has closed.
        menu->setActiveAction(menu->actions().front());
        QTest::keyClick(menu, Qt::Key_Return);
    });
    emit state(form).camerascb->customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(offered, (QStringList{"&Camera settings…", "Capture &format…"}));
    QPointer<CameraSettingsDialog> dialog = form.cameraSettingsDialog();
    ASSERT_TRUE(dialog);
    state(form).camerasettingsbtn->click(); // already open: the same dialog comes to the front
    EXPECT_EQ(form.cameraSettingsDialog(), dialog.data());

    state(form).camerascb->setCurrentIndex(1);
    emit state(form).camerascb->activated(1);
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    EXPECT_EQ(form.cameraSettingsDialog(), nullptr);
    EXPECT_TRUE(readIni().contains("[Cameras]\nLast=Second\n"));
    form.close();
}

// At equal size the ladder takes the faster format: a camera listing MJPG before YUY2 at
// 1920x1080, YUY2 at 5 frames a second and MJPG at 30, opens at MJPG.
TEST_F(Form1CameraSettingsTest, EqualSizesOpenAtTheFasterFormat) {
    backend->setDevices(
        Devices({Camera("Cam", {Format("MJPG", 640, 480), Format("YUY2", 640, 480),
                                Format("MJPG", 1920, 1080), Format("YUY2", 1920, 1080)})}));
    controlled->intervals = {
        {0, {{1, 30}}}, {1, {{1, 30}}}, {2, {{1, 30}, {1, 15}}}, {3, {{1, 5}}}};
    TForm1 form(controlledServices());
    form.show();
    EXPECT_EQ(state(form).resolutionscb->currentText(), QStringLiteral("1920*1080  (MJPG)"));
    EXPECT_TRUE(WaitUntil([&] { return Running(form) == QSize(1920, 1080); }));
    EXPECT_EQ(state(form).videoimage->VideoFourCC(), 0x47504A4Du) << "MJPG";
    form.close();
}

// The camera's stream starts again after a pause or a stall: its profile is applied before,
// so settings the camera lost meanwhile come back.
TEST_F(Form1CameraSettingsTest, ProfileIsAppliedAgainBeforeAResumeAndAStallRestart) {
    writeIni("[Camera Test Camera]\nControl.brightness=20\n");
    // The frame sources' clock runs ahead of the real one by `ahead`: time for the stream watch
    // passes without waiting for it.
    auto ahead = std::make_shared<std::atomic<uint32_t>>(0);
    Form1Services s = controlledServices();
    s.tickMs = [ahead] { return monotonicTickMs() + ahead->load(); };
    TForm1 form(std::move(s));
    Start(form);
    auto cam = controlled->camera("Test Camera");
    EXPECT_EQ(cam->find(kFakeBrightness)->value, 20);

    *cam = FakeControlDevice::Webcam(); // the camera lost its settings while paused
    state(form).videoimage->VideoPause();
    state(form).videoimage->VideoResume();
    EXPECT_EQ(cam->find(kFakeBrightness)->value, 20) << "applied before the resumed stream";

    *cam = FakeControlDevice::Webcam();
    controlled->stalled->store(true);
    ASSERT_TRUE(WaitUntil(
        [&] {
            ahead->fetch_add(250);
            return cam->find(kFakeBrightness)->value == 20;
        },
        30000))
        << "the stall's restart did not apply the profile";
    controlled->stalled->store(false);
    form.close();
}

// A camera opens at once at its remembered format or at the ladder's, not first at the format
// it was left in: its stream starts once per opening, also after a replug, so its profile is
// applied once; the window ends at the same format and list as before.
TEST_F(Form1CameraSettingsTest, EachOpeningStartsTheStreamOnceAtItsFormat) {
    const std::vector<CaptureCapability> formats = {
        Format("YUY2", 640, 480), Format("MJPG", 640, 480), Format("MJPG", 1280, 720)};
    const struct {
        const char* name;
        int leftIn; // the format the camera was left in
        const char* ini;
        const char* entry;
        QSize size;
    } cases[] = {
        {"remembered format",
         2,
         "[Camera Cam]\nFormat=YUY2\nWidth=640\nHeight=480\nControl.brightness=20\n",
         "640*480  (YUY2)",
         {640, 480}},
        {"the ladder's",
         0,
         "[Camera Cam]\nControl.brightness=20\n",
         "1280*720  (MJPG)",
         {1280, 720}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticDeviceSetup camera = Camera("Cam", formats);
        camera.initialFormat = c.leftIn;
        backend->setDevices(Devices({camera}));
        writeIni(c.ini);
        const QByteArray before = readIni();
        TForm1 form(controlledServices());
        *controlled->runs = 0;
        Start(form);
        QCoreApplication::processEvents(); // whatever the opening queued
        EXPECT_EQ(*controlled->runs, 1);
        EXPECT_EQ(Running(form), c.size);
        EXPECT_EQ(state(form).resolutionscb->currentText(), QString::fromLatin1(c.entry));
        EXPECT_EQ(state(form).resolutionscb->count(), 3);
        auto cam = controlled->camera("Cam");
        EXPECT_EQ(cam->writes, Writes({{kFakeBrightness, 20}})) << "the profile applied once";

        // A replug: the camera opens again, once, and gets its profile once.
        *cam = FakeControlDevice::Webcam();
        *controlled->runs = 0;
        ASSERT_NO_FATAL_FAILURE(Replug(form));
        EXPECT_EQ(*controlled->runs, 1);
        EXPECT_EQ(Running(form), c.size);
        EXPECT_EQ(cam->writes, Writes({{kFakeBrightness, 20}}));
        form.close();
        // The camera's section stays as it was; the window's own settings follow it.
        EXPECT_TRUE(readIni().startsWith(before + "[Settings]\n")) << readIni().toStdString();
        *controlled->camera("Cam") = FakeControlDevice::Webcam();
    }
}

// A warning about a stored control (one the camera lacks) is said once per opening: not again
// when the stream starts again (a resume), again after a replug's new opening.
TEST_F(Form1CameraSettingsTest, WarningAboutAStoredControlIsSaidOncePerOpening) {
    writeIni("[Camera Test Camera]\nControl.tilt_absolute=3\nControl.brightness=20\n");
    LogCapture log;
    const auto said = [&] {
        int n = 0;
        for (const LogCapture::Line& line : log.Lines()) {
            n += line.level == LogLevel::Warning &&
                 line.message.find("Control.tilt_absolute") != std::string::npos;
        }
        return n;
    };
    TForm1 form(controlledServices());
    Start(form);
    QCoreApplication::processEvents();
    EXPECT_EQ(said(), 1);
    state(form).videoimage->VideoPause();
    state(form).videoimage->VideoResume(); // the profile is applied again
    EXPECT_EQ(controlled->camera("Test Camera")->writes.size(), 2u);
    EXPECT_EQ(said(), 1);

    ASSERT_NO_FATAL_FAILURE(Replug(form));
    EXPECT_EQ(said(), 2);
    form.close();
}
