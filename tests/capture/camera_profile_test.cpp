#include "capture/camera_profile.h"

#include "capture/backends/synthetic/synthetic_backend.h"
#include "mylib/ini_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/fake_control_device.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using namespace pixmora;
using namespace pixmora::test;

namespace {

struct Store {
    fs::path appData = fs::temp_directory_path() /
                       ("pixmora_profile_" + std::to_string(::getpid()) + "_" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TIniSettings ini{appData.string()};
    CameraProfiles profiles{ini};
    Store() {
        fs::remove_all(appData);
        ini.setCompanyName("TarnwickSoftware");
        ini.setProductName("lumivex");
    }
    ~Store() { fs::remove_all(appData); }
    void put(const std::string& text) {
        fs::create_directories(fs::path(ini.GetFullIniFilename()).parent_path());
        std::ofstream(ini.GetFullIniFilename()) << text;
    }
    std::string text() {
        std::ifstream in(ini.GetFullIniFilename());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

const ControlInfo& control(FakeControlDevice& d, uint32_t id) {
    return *d.find(id);
}

} // namespace

// Automatic modes go before the values they govern, whatever order the file keeps; the rest
// keeps its order.
TEST(CameraProfile, AutomaticModesAreAppliedFirst) {
    const struct {
        const char* key;
        ControlType type;
        bool automatic;
    } cases[] = {
        {"auto_exposure", ControlType::Menu, true},
        {"exposure_auto", ControlType::Menu, true},
        {"exposure_time_absolute", ControlType::Integer, false},
        {"focus_automatic_continuous", ControlType::Boolean, true},
        {"focus_auto", ControlType::Boolean, true},
        {"focus_absolute", ControlType::Integer, false},
        {"white_balance_automatic", ControlType::Boolean, true},
        {"white_balance_temperature_auto", ControlType::Boolean, true},
        {"white_balance_temperature", ControlType::Integer, false},
        {"gain_automatic", ControlType::Boolean, true},
        {"autogain", ControlType::Boolean, true},
        {"gain", ControlType::Integer, false},
        {"auto_exposure_bias", ControlType::IntegerMenu, false},
        {"power_line_frequency", ControlType::Menu, false},
        {"brightness", ControlType::Integer, false},
        {"automated_thing", ControlType::Integer, false},
        {"autofocus_start", ControlType::Button, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isAutomaticMode(c.key, c.type), c.automatic) << c.key;
    }

    std::vector<ControlWrite> writes = {
        {1, "exposure_time_absolute", ControlType::Integer, 300},
        {2, "brightness", ControlType::Integer, 10},
        {3, "focus_absolute", ControlType::Integer, 40},
        {4, "auto_exposure", ControlType::Menu, 1},
        {5, "white_balance_temperature", ControlType::Integer, 4000},
        {6, "focus_automatic_continuous", ControlType::Boolean, 0},
        {7, "gain", ControlType::Integer, 5},
        {8, "white_balance_automatic", ControlType::Boolean, 0},
        {9, "gain_automatic", ControlType::Boolean, 0},
    };
    OrderForApplying(writes);
    std::vector<uint32_t> order;
    for (const ControlWrite& w : writes) {
        order.push_back(w.id);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{4, 6, 8, 9, 1, 2, 3, 5, 7}));
}

TEST(CameraProfile, IntervalTextAndBadIntervals) {
    FrameInterval i;
    ASSERT_TRUE(ParseInterval(" 1/30 ", i));
    EXPECT_EQ(i, (FrameInterval{1, 30}));
    EXPECT_EQ(IntervalText({1001, 30000}), "1001/30000");
    EXPECT_EQ(IntervalText({}), "");
    for (const char* bad : {"", "30", "1/", "/30", "0/30", "1/0", "-1/30", "1/-30", "1/30x", "a/b",
                            "1//30", "1.5/30", "99999999999/1", "1 / 30 / 2"}) {
        FrameInterval kept{1, 5};
        EXPECT_FALSE(ParseInterval(bad, kept)) << bad;
        EXPECT_EQ(kept, (FrameInterval{1, 5})) << bad;
    }
}

// Format, size, rate, changed controls and the camera chosen last go through the file and come
// back; the file is readable and says only what the user changed.
TEST(CameraProfile, KeysRoundTripThroughTheSettingsFile) {
    Store s;
    FakeControlDevice cam = FakeControlDevice::Webcam();
    s.profiles.setLastCamera("platform:vivid-000");
    s.profiles.setFormat("platform:vivid-000", {"YUY2", 1280, 720, {1, 30}});
    s.profiles.controlChanged("platform:vivid-000", control(cam, kFakeAutoExposure), 1);
    s.profiles.controlChanged("platform:vivid-000", control(cam, kFakeExposureTime), 300);
    s.profiles.controlChanged("platform:vivid-000", control(cam, kFakeBrightness), 0); // default
    s.profiles.controlChanged("platform:vivid-000", control(cam, kFakeGainNow), 9);    // read-only
    s.profiles.controlChanged("platform:vivid-000", control(cam, kFakeRestart), 1);    // button
    EXPECT_EQ(s.text(), "[Cameras]\n"
                        "Last=platform:vivid-000\n"
                        "[Camera platform:vivid-000]\n"
                        "Format=YUY2\n"
                        "Width=1280\n"
                        "Height=720\n"
                        "Interval=1/30\n"
                        "Control.auto_exposure=1\n"
                        "Control.exposure_time_absolute=300\n");

    CameraProfiles again(s.ini);
    EXPECT_EQ(again.lastCamera(), "platform:vivid-000");
    const StoredFormat f = again.format("platform:vivid-000");
    EXPECT_EQ(f.fourCC, "YUY2");
    EXPECT_EQ(f.width, 1280);
    EXPECT_EQ(f.height, 720);
    EXPECT_EQ(f.interval, (FrameInterval{1, 30}));
    EXPECT_EQ(
        again.storedControls("platform:vivid-000"),
        (std::map<std::string, int64_t>{{"auto_exposure", 1}, {"exposure_time_absolute", 300}}));
    EXPECT_FALSE(again.format("usb-other").valid());
    EXPECT_TRUE(again.storedControls("usb-other").empty());

    // Set back to the camera's default: the key goes.
    again.controlChanged("platform:vivid-000", control(cam, kFakeExposureTime), 250);
    EXPECT_EQ(again.storedControls("platform:vivid-000"),
              (std::map<std::string, int64_t>{{"auto_exposure", 1}}));
}

// Other parts of the program keep keys of their own in the camera's section; a reset removes
// only the controls, and a section holding only such a key still reads as a profile.
TEST(CameraProfile, ResetKeepsKeysItDoesNotKnow) {
    Store s;
    s.put("[Settings]\nSAVEASTYPE=1\n[Camera usb-1]\nMotionMask=0f0f\nControl.gain=3\n"
          "Format=MJPG\nWidth=640\nHeight=480\ncontrol.Brightness=4\n");
    s.profiles.forgetControls("usb-1");
    EXPECT_EQ(s.text(), "[Settings]\nSAVEASTYPE=1\n[Camera usb-1]\nMotionMask=0f0f\n"
                        "Format=MJPG\nWidth=640\nHeight=480\n");
    EXPECT_EQ(s.profiles.format("usb-1").fourCC, "MJPG");
    EXPECT_FALSE(s.profiles.format("usb-1").interval.valid()) << "no interval: the fastest";

    s.put("[Camera usb-2]\nMotionMask=ff\n");
    FakeControlDevice cam = FakeControlDevice::Webcam();
    s.profiles.controlChanged("usb-2", control(cam, kFakeBacklight), 1);
    s.profiles.setFormat("usb-2", {"YUY2", 640, 480, {}});
    EXPECT_EQ(s.text(), "[Camera usb-2]\nMotionMask=ff\nControl.backlight_compensation=1\n"
                        "Format=YUY2\nWidth=640\nHeight=480\n");
}

// An identity is outside input (a USB serial number): it cannot end the section's name or line.
TEST(CameraProfile, SectionNameKeepsTheIdentityInOneHeader) {
    EXPECT_EQ(CameraProfiles::SectionName("platform:vivid-000"), "Camera platform:vivid-000");
    EXPECT_EQ(CameraProfiles::SectionName("046d:0825:A]B[\nC"), "Camera 046d:0825:A_B__C");
    Store s;
    FakeControlDevice cam = FakeControlDevice::Webcam();
    s.profiles.controlChanged("x]\n[Settings", control(cam, kFakeBacklight), 1);
    EXPECT_EQ(s.text(), "[Camera x___Settings]\nControl.backlight_compensation=1\n");
    EXPECT_EQ(s.profiles.storedControls("x]\n[Settings").size(), 1u);
}

// Applying: automatic modes first; a stored control the camera does not offer, cannot set or
// refuses is skipped with one log line each, and the rest is applied.
TEST(CameraProfile, AppliedInOrderSkippingWhatTheCameraCannotTake) {
    Store s;
    s.put("[Camera cam]\n"
          "Control.exposure_time_absolute=500\n"
          "Control.focus_absolute=41\n" // off the focus step of 5: refused
          "Control.brightness=12\n"
          "Control.tilt_absolute=3\n" // not offered
          "Control.gain=7\n"          // read-only
          "Control.power_line_frequency=fifty\n"
          "Control.auto_exposure=1\n"
          "Control.focus_automatic_continuous=0\n"
          "MotionMask=00\n");
    FakeControlDevice cam = FakeControlDevice::Webcam();
    LogCapture log;
    EXPECT_EQ(s.profiles.apply("cam", cam), 4);
    EXPECT_EQ(cam.writes, (std::vector<std::pair<uint32_t, int64_t>>{{kFakeAutoExposure, 1},
                                                                     {kFakeFocusAuto, 0},
                                                                     {kFakeExposureTime, 500},
                                                                     {kFakeBrightness, 12}}));
    EXPECT_FALSE(cam.find(kFakeExposureTime)->inactive);
    EXPECT_EQ(log.Count(LogLevel::Warning, LogArea::Settings) +
                  log.Count(LogLevel::Warning, LogArea::Capture),
              4);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "applied: Control.auto_exposure=1 "
                                             "Control.focus_automatic_continuous=0 "
                                             "Control.exposure_time_absolute=500 "
                                             "Control.brightness=12"));
    const char* const skipped[] = {"Control.focus_absolute=41", "Control.tilt_absolute",
                                   "Control.gain", "Control.power_line_frequency"};
    for (const char* key : skipped) {
        EXPECT_TRUE(log.Contains(LogLevel::Warning, key)) << key;
    }
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "it is out of range"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "does not offer it"));
}

// A kept number outside an integer control's range (a hand-edited file) is brought into the
// range, as a V4L2 driver does, on the test camera and a driver-like one alike: one line says
// what the camera took, once per opening however often the profile is applied, and the file
// keeps the number the user wrote.
TEST(CameraProfile, NumbersOutOfRangeAreClampedAndSaidOncePerOpening) {
    SyntheticConfig config;
    config.devices = {defaultSyntheticDevice()};
    const std::shared_ptr<CaptureBackend> synthetic = createSyntheticBackend(config);
    std::vector<std::string> names;
    ASSERT_EQ(synthetic->enumerateDevices(names), kS_OK);
    std::unique_ptr<CaptureDevice> testCamera;
    ASSERT_EQ(synthetic->openDevice(0, testCamera), kS_OK);
    FakeControlDevice driverLike = FakeControlDevice::Webcam();
    const struct {
        const char* name;
        CaptureDevice* camera;
    } cases[] = {{"test camera", testCamera.get()}, {"driver-like camera", &driverLike}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store s;
        const std::string file = "[Camera cam]\nControl.brightness=999\n"
                                 "Control.tilt_absolute=3\n"; // not offered: warned as well
        s.put(file);
        LogCapture log;
        const auto warnings = [&] {
            return log.Count(LogLevel::Warning, LogArea::Settings) +
                   log.Count(LogLevel::Warning, LogArea::Capture);
        };
        EXPECT_EQ(s.profiles.apply("cam", *c.camera), 1);
        std::vector<ControlInfo> controls;
        ASSERT_EQ(c.camera->controls(controls), kS_OK);
        const auto brightness =
            std::find_if(controls.begin(), controls.end(),
                         [](const ControlInfo& i) { return i.key == "brightness"; });
        ASSERT_NE(brightness, controls.end());
        EXPECT_EQ(brightness->value, 64);
        EXPECT_EQ(warnings(), 2);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "camera profile [Camera cam]: the stored "
                                                    "setting Control.brightness: 999 is outside "
                                                    "-64..64; the camera took 64"));
        EXPECT_TRUE(log.Contains(LogLevel::Info, "applied: Control.brightness=64"));
        EXPECT_FALSE(log.Contains(LogLevel::Info, "=999"));
        EXPECT_EQ(s.text(), file);

        // Applied again before a restart of the same opening: nothing more is said.
        EXPECT_EQ(s.profiles.apply("cam", *c.camera), 1);
        EXPECT_EQ(warnings(), 2);
        s.profiles.beginOpening();
        EXPECT_EQ(s.profiles.apply("cam", *c.camera), 1);
        EXPECT_EQ(warnings(), 4) << "a new opening says it again";
        EXPECT_EQ(s.text(), file);
    }
}

// The camera chosen last is written only when it changes, so that opening the same camera
// leaves the file as it is.
TEST(CameraProfile, LastCameraIsWrittenOnlyWhenItChanges) {
    Store s;
    s.profiles.setLastCamera("");
    EXPECT_FALSE(fs::exists(s.ini.GetFullIniFilename()));
    s.profiles.setLastCamera("a");
    EXPECT_EQ(s.text(), "[Cameras]\nLast=a\n");
    // Read-only now: a write would be refused and logged.
    fs::permissions(s.ini.GetFullIniFilename(), fs::perms::owner_read);
    LogCapture log;
    s.profiles.setLastCamera("a");
    EXPECT_EQ(log.Count(LogLevel::Error, LogArea::Settings), 0);
    fs::permissions(s.ini.GetFullIniFilename(), fs::perms::owner_read | fs::perms::owner_write);
    s.profiles.setLastCamera("b");
    EXPECT_EQ(s.text(), "[Cameras]\nLast=b\n");
}

// A file the settings store may not replace: one log line (the store's), and the camera goes on.
TEST(CameraProfile, RefusedWritesAreLoggedOnce) {
    Store s;
    fs::create_directories(s.ini.GetFullIniFilename()); // a folder in place of the file
    FakeControlDevice cam = FakeControlDevice::Webcam();
    LogCapture log;
    s.profiles.controlChanged("cam", control(cam, kFakeBacklight), 1);
    s.profiles.setFormat("cam", {"YUY2", 640, 480, {1, 30}});
    s.profiles.forgetControls("cam");
    EXPECT_EQ(log.Count(LogLevel::Error, LogArea::Settings), 1);
}
