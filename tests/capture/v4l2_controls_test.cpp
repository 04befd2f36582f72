// The V4L2 backend's controls, frame intervals and identity against the simulated driver
// (tests/support/sim_v4l2.h): every control type over several classes, flags that follow
// events and writes, refusals in plain words, the order of a reset, intervals listed, asked
// for and read back, and the identities of USB and other cameras.
#include "capture/backends/v4l2/v4l2_backend.h"
#include "capture/backends/v4l2/v4l2_controls.h"
#include "capture/camera_profile.h"
#include "capture/video_image.h"
#include "support/log_capture.h"
#include "tests/support/sim_v4l2.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pixmora {
namespace {

using namespace pixmora::test;

// Runs the V4L2 capture backend against the simulated driver that the fixture's `sim` exposes.
// Each test fills `sim->nodes`, opens a device, and compares what the backend reports with what
// the sim holds or recorded, such as control values, call counts, writes and S_PARM requests.
// Control tests use CaptureDevice's list, event, write, reset and amplifier calls, and expect one
// cached list to stay current without asking the driver again. Frame intervals are checked on the
// device and through TVideoImage across restarts. Identity cases feed sysfs file contents through
// `sim->files` and compare the answers of the backend, the device and TVideoImage.
constexpr uint32_t kSensorTemperature = V4L2_CID_USER_BASE + 0x1000;
// Private ids in the user class, so V4L2_CTRL_ID2CLASS files them under User Controls. kDisabled
// and kText exist so the first test can prove that disabled and string controls are left out of
// the list.
constexpr uint32_t kDisabled = V4L2_CID_USER_BASE + 0x1001;
constexpr uint32_t kText = V4L2_CID_USER_BASE + 0x1002;

// A webcam with controls of every type in three classes, as a UVC camera describes them.
SimNode controlledCamera() {
    // The control() helper takes id, type, name, minimum, maximum, step, default, current value
    // and optional flags. The expectations below bear this order out: Brightness is 0..255, step
    // 1, default 128 and value 100.
    SimNode n = webcam("/dev/video0", "Cam");
    n.controlClasses = {{V4L2_CTRL_CLASS_USER, "User Controls"},
                        {V4L2_CTRL_CLASS_CAMERA, "Camera Controls"},
                        {V4L2_CTRL_CLASS_IMAGE_PROC, "Image Processing Controls"}};
    n.controls[V4L2_CID_BRIGHTNESS] =
        control(V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", 0, 255, 1, 128, 100);
    n.controls[V4L2_CID_AUTOGAIN] =
        control(V4L2_CID_AUTOGAIN, V4L2_CTRL_TYPE_BOOLEAN, "Gain, Automatic", 0, 1, 1, 1, 0);
    n.controls[V4L2_CID_GAIN] =
        control(V4L2_CID_GAIN, V4L2_CTRL_TYPE_INTEGER, "Gain", 0, 255, 1, 32, 60);
    // Gain counts as manual only while Gain, Automatic holds governorManual (0). The camera starts
    // with autogain at 0, so gain is listed as active.
    n.controls[V4L2_CID_GAIN].governedBy = V4L2_CID_AUTOGAIN;
    n.controls[V4L2_CID_GAIN].governorManual = 0;
    n.controls[V4L2_CID_POWER_LINE_FREQUENCY] = control(
        V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, 2, 1, 1, 2);
    n.controls[V4L2_CID_POWER_LINE_FREQUENCY].menu = {"Disabled", "50 Hz", "60 Hz"};
    // A volatile, read-only reading whose value 41 lies inside -40..125. The writes in the refusal
    // test must fail with EACCES.
    n.controls[kSensorTemperature] =
        control(kSensorTemperature, V4L2_CTRL_TYPE_INTEGER, "Sensor Temperature", -40, 125, 1, 0,
                41, V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_VOLATILE);
    n.controls[kDisabled] =
        control(kDisabled, V4L2_CTRL_TYPE_INTEGER, "Gone", 0, 1, 1, 0, 0, V4L2_CTRL_FLAG_DISABLED);
    // A string control with up to 32 characters, which the backend does not list.
    n.controls[kText] = control(kText, V4L2_CTRL_TYPE_STRING, "Label", 0, 32, 1, 0, 0);
    // Auto exposure's menu skips index 2, as many UVC cameras' do.
    n.controls[V4L2_CID_EXPOSURE_AUTO] =
        control(V4L2_CID_EXPOSURE_AUTO, V4L2_CTRL_TYPE_MENU, "Auto Exposure", 0, 3, 1, 3, 3);
    // The empty third name marks the skipped index 2, so the listed items come out as 0, 1 and 3
    // with no entry for 2.
    n.controls[V4L2_CID_EXPOSURE_AUTO].menu = {"Auto Mode", "Manual Mode", "",
                                               "Aperture Priority Mode"};
    n.controls[V4L2_CID_EXPOSURE_ABSOLUTE] =
        control(V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Exposure Time, Absolute", 3,
                2047, 1, 250, 166);
    // Exposure time is manual only while Auto Exposure is 1 (Manual Mode). The camera starts at 3,
    // so the exposure time is listed as inactive.
    n.controls[V4L2_CID_EXPOSURE_ABSOLUTE].governedBy = V4L2_CID_EXPOSURE_AUTO;
    n.controls[V4L2_CID_EXPOSURE_ABSOLUTE].governorManual = 1;
    // A write-only button with an all-zero range, which a reset must never write.
    n.controls[V4L2_CID_PAN_RESET] =
        control(V4L2_CID_PAN_RESET, V4L2_CTRL_TYPE_BUTTON, "Pan, Reset", 0, 0, 0, 0, 0,
                V4L2_CTRL_FLAG_WRITE_ONLY);
    n.controls[V4L2_CID_LINK_FREQ] =
        control(V4L2_CID_LINK_FREQ, V4L2_CTRL_TYPE_INTEGER_MENU, "Link Frequency", 0, 1, 1, 0, 1);
    // The numbers of the integer menu. The list shows them as item names and also carries them in
    // each item's `number`.
    n.controls[V4L2_CID_LINK_FREQ].intMenu = {400000000, 800000000};
    return n;
}

class V4l2ControlsTest : public V4l2BackendTest {
protected:
    // Each test in this fixture starts with controlledCamera as the single simulated node.
    void SetUp() override { sim->nodes = {controlledCamera()}; }

    // Reads the whole list through controls() and finds the entry by id. A missing id records a
    // failure and returns a default ControlInfo so the caller can go on. The first test shows that
    // this re-read costs no driver queries.
    ControlInfo get(CaptureDevice& device, uint32_t id) {
        std::vector<ControlInfo> list;
        EXPECT_EQ(device.controls(list), kS_OK);
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const ControlInfo& c) { return c.id == id; });
        EXPECT_NE(it, list.end()) << "no control " << id;
        return it == list.end() ? ControlInfo{} : *it;
    }
};

// Joins the items as "index=name" with commas, for example "0=Disabled,1=50 Hz,2=60 Hz". A control
// without items gives an empty string.
std::string itemsText(const ControlInfo& c) {
    std::string text;
    for (const ControlMenuItem& i : c.items) {
        text += (text.empty() ? "" : ",") + std::to_string(i.index) + "=" + i.name;
    }
    return text;
}

TEST_F(V4l2ControlsTest, EveryControlTypeIsEnumeratedOnceOverAllClasses) {
    auto device = openFirst();
    std::vector<ControlInfo> list;
    ASSERT_EQ(device->controls(list), kS_OK);
    struct Expected {
        uint32_t id;
        const char* key;
        ControlType type;
        const char* className;
        int64_t min, max, def, value;
        const char* items;
        bool inactive, readOnly, writeOnly;
    } expected[] = {
        {V4L2_CID_BRIGHTNESS, "brightness", ControlType::Integer, "User Controls", 0, 255, 128, 100,
         "", false, false, false},
        {V4L2_CID_POWER_LINE_FREQUENCY, "power_line_frequency", ControlType::Menu, "User Controls",
         0, 2, 1, 2, "0=Disabled,1=50 Hz,2=60 Hz", false, false, false},
        {V4L2_CID_AUTOGAIN, "gain_automatic", ControlType::Boolean, "User Controls", 0, 1, 1, 0, "",
         false, false, false},
        {V4L2_CID_GAIN, "gain", ControlType::Integer, "User Controls", 0, 255, 32, 60, "", false,
         false, false},
        {kSensorTemperature, "sensor_temperature", ControlType::Integer, "User Controls", -40, 125,
         0, 41, "", false, true, false},
        {V4L2_CID_EXPOSURE_AUTO, "auto_exposure", ControlType::Menu, "Camera Controls", 0, 3, 3, 3,
         "0=Auto Mode,1=Manual Mode,3=Aperture Priority Mode", false, false, false},
        {V4L2_CID_EXPOSURE_ABSOLUTE, "exposure_time_absolute", ControlType::Integer,
         "Camera Controls", 3, 2047, 250, 166, "", true, false, false},
        {V4L2_CID_PAN_RESET, "pan_reset", ControlType::Button, "Camera Controls", 0, 0, 0, 0, "",
         false, false, true},
        {V4L2_CID_LINK_FREQ, "link_frequency", ControlType::IntegerMenu,
         "Image Processing Controls", 0, 1, 0, 1, "0=400000000,1=800000000", false, false, false},
    };
    // The camera defines eleven controls. Removing kDisabled and kText leaves the nine expected
    // here.
    ASSERT_EQ(list.size(), std::size(expected)) << "disabled and string controls are left out";
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.key);
        const ControlInfo c = get(*device, e.id);
        EXPECT_EQ(c.key, e.key);
        EXPECT_EQ(c.type, e.type);
        EXPECT_EQ(c.className, e.className);
        // The class is derived from the id, so Link Frequency lands in Image Processing and Pan
        // Reset in Camera Controls.
        EXPECT_EQ(c.controlClass, V4L2_CTRL_ID2CLASS(e.id));
        EXPECT_EQ(c.minimum, e.min);
        EXPECT_EQ(c.maximum, e.max);
        EXPECT_EQ(c.defaultValue, e.def);
        EXPECT_EQ(c.value, e.value);
        EXPECT_EQ(itemsText(c), e.items);
        EXPECT_EQ(c.inactive, e.inactive);
        EXPECT_EQ(c.readOnly, e.readOnly);
        EXPECT_EQ(c.writeOnly, e.writeOnly);
    }
    // The item's number must carry the value itself, not only its text as the name.
    EXPECT_EQ(get(*device, V4L2_CID_LINK_FREQ).items[1].number, 800000000);
    // Enumerated once: reading the list again asks the driver nothing.
    const size_t queries = sim->callCount(VIDIOC_QUERY_EXT_CTRL);
    device->controls(list);
    EXPECT_EQ(sim->callCount(VIDIOC_QUERY_EXT_CTRL), queries);
}

// What drivers send is outside input: odd descriptions are taken safely.
TEST_F(V4l2BackendTest, OddControlDescriptionsAreTakenSafely) {
    // One id in the user class is shared by every case, each on its own fresh node.
    constexpr uint32_t id = V4L2_CID_USER_BASE + 0x1100;
    struct Case {
        const char* what;
        SimControl control;
        std::function<void(SimControl&)> adjust;
        const char* key;
        int64_t step;
        size_t items;
        int64_t value;
    } cases[] = {
        {"a name that fills its field without an end",
         control(id, V4L2_CTRL_TYPE_INTEGER, "", 0, 10, 1, 0, 5),
         [](SimControl& c) { std::memset(c.query.name, 'A', sizeof c.query.name); },
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 1, 0, 5},
        {"a name of punctuation only", control(id, V4L2_CTRL_TYPE_INTEGER, " ,-/ ", 0, 10, 1, 0, 5),
         [](SimControl&) {}, "control_00981a00", 1, 0, 5},
        {"step 0", control(id, V4L2_CTRL_TYPE_INTEGER, "Zoom", 0, 10, 0, 0, 5), [](SimControl&) {},
         "zoom", 1, 0, 5},
        {"a menu claiming a million items: at most 256 asked for",
         control(id, V4L2_CTRL_TYPE_MENU, "Mode", 0, 1000000, 1, 0, 0),
         [](SimControl& c) { c.menu = {"Only"}; }, "mode", 1, 1, 0},
        {"a menu starting below 0", control(id, V4L2_CTRL_TYPE_MENU, "Mode", -5, 1, 1, 0, 1),
         [](SimControl& c) {
             // The minimum is -5 but only two names exist. Exactly two items are expected, so no
             // negative index reaches the list.
             c.menu = {"Off", "On"};
         },
         "mode", 1, 2, 1},
        {"a 64-bit integer",
         control(id, V4L2_CTRL_TYPE_INTEGER64, "Pixel Rate", 0, 1 << 30, 1, 0, 123456789),
         [](SimControl&) {}, "pixel_rate", 1, 0, 123456789},
    };
    // `adjust` runs before the node is built, so it can overwrite what control() set. The first
    // case fills all of the name field with 'A' and no terminator, and expects a key of lowercase
    // a's as long as the field.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.adjust(c.control);
        SimNode node = webcam("/dev/video0", "Cam");
        node.controls[id] = c.control;
        sim->nodes = {node};
        // Measured before opening, so the bound at the end covers every menu query made by opening
        // and listing. For the million-item menu, this shows enumeration stops within 256 indexes
        // instead of walking to 1000000.
        const size_t before = sim->callCount(VIDIOC_QUERYMENU);
        auto device = openFirst();
        std::vector<ControlInfo> list;
        ASSERT_EQ(device->controls(list), kS_OK);
        ASSERT_EQ(list.size(), 1u);
        // A name of punctuation only falls back to "control_" plus the id as eight hex digits:
        // 0x00980900 + 0x1100 = 0x00981a00. A step of 0 is expected to be reported as 1.
        EXPECT_EQ(list[0].key, c.key);
        EXPECT_EQ(list[0].step, c.step);
        EXPECT_EQ(list[0].items.size(), c.items);
        EXPECT_EQ(list[0].value, c.value);
        EXPECT_LE(sim->callCount(VIDIOC_QUERYMENU) - before, 256u);
    }
}

TEST_F(V4l2ControlsTest, StatesFollowTheCamerasEventsAndOurOwnWrites) {
    auto device = openFirst();
    // A handle of zero or more means the node supports control events. The sim's nodes support
    // them unless `events` is cleared.
    ASSERT_GE(device->controlEventHandle(), 0);
    std::vector<uint32_t> changed;
    ASSERT_EQ(device->readControlEvents(changed), kS_OK);
    EXPECT_TRUE(changed.empty()) << "nothing waits";

    // Another program switches auto exposure to manual: the exposure time comes alive.
    sim->changeControl(0, V4L2_CID_EXPOSURE_AUTO, 1);
    // A change made through the sim stands for another program. It brings events for the mode and
    // for the exposure time whose inactive flag flips. Their order is not fixed, so they are
    // sorted before comparing.
    ASSERT_EQ(device->readControlEvents(changed), kS_OK);
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<uint32_t>{V4L2_CID_EXPOSURE_AUTO, V4L2_CID_EXPOSURE_ABSOLUTE}));
    EXPECT_EQ(get(*device, V4L2_CID_EXPOSURE_AUTO).value, 1);
    EXPECT_FALSE(get(*device, V4L2_CID_EXPOSURE_ABSOLUTE).inactive);

    // The camera changes a value by itself.
    sim->changeControl(0, V4L2_CID_EXPOSURE_ABSOLUTE, 500);
    ASSERT_EQ(device->readControlEvents(changed), kS_OK);
    // The exact one-element match shows that readControlEvents replaces `changed` instead of
    // appending to it.
    EXPECT_EQ(changed, std::vector<uint32_t>{V4L2_CID_EXPOSURE_ABSOLUTE});
    EXPECT_EQ(get(*device, V4L2_CID_EXPOSURE_ABSOLUTE).value, 500);

    // Our own write: the cache is current at once, events or not.
    std::string refusal;
    ASSERT_EQ(device->setControl(V4L2_CID_AUTOGAIN, 1, refusal), kS_OK) << refusal;
    // No readControlEvents runs between the write and get(). Gain's inactive flag must therefore
    // come from the write refreshing the cache.
    EXPECT_TRUE(get(*device, V4L2_CID_GAIN).inactive);
    ASSERT_EQ(device->setControl(V4L2_CID_AUTOGAIN, 0, refusal), kS_OK) << refusal;
    EXPECT_FALSE(get(*device, V4L2_CID_GAIN).inactive);

    // A driver without events: no handle, nothing to read, writes still refresh.
    sim->nodes[0].events = false;
    auto quiet = openFirst();
    // -1 means there is no handle to wait on.
    EXPECT_EQ(quiet->controlEventHandle(), -1);
    ASSERT_EQ(quiet->readControlEvents(changed), kS_OK);
    EXPECT_TRUE(changed.empty());
}

TEST_F(V4l2ControlsTest, ARefusalIsSaidInPlainWordsLoggedOnceAndTheCameraValueStays) {
    struct Case {
        const char* what;
        uint32_t id;
        int64_t value;
        std::function<void(SimNode&)> setup;
        HResult result;
        const char* refusal;
        int logLines;
    } cases[] = {
        {"out of range", V4L2_CID_BRIGHTNESS, 300, [](SimNode&) {}, hresultFromErrno(ERANGE),
         "The camera refused this value: it is outside the range it accepts.", 1},
        {"a menu index the camera skips", V4L2_CID_EXPOSURE_AUTO, 2, [](SimNode&) {},
         hresultFromErrno(EINVAL), "The camera refused this value: it is not one it accepts.", 1},
        {"read-only", kSensorTemperature, 20, [](SimNode&) {}, hresultFromErrno(EACCES),
         "This setting cannot be changed: the camera only reports it.", 1},
        {"governed by auto exposure", V4L2_CID_EXPOSURE_ABSOLUTE, 100, [](SimNode&) {},
         hresultFromErrno(EACCES),
         "This setting cannot be changed now: another setting governs it (Auto Exposure).", 1},
        {"busy", V4L2_CID_BRIGHTNESS, 10,
         [](SimNode& n) { n.controls[V4L2_CID_BRIGHTNESS].refuse = EBUSY; },
         hresultFromErrno(EBUSY), "The camera is busy.", 1},
        {"an I/O error", V4L2_CID_BRIGHTNESS, 10,
         [](SimNode& n) { n.controls[V4L2_CID_BRIGHTNESS].refuse = EIO; }, hresultFromErrno(EIO),
         "The camera did not answer; the setting keeps its value.", 1},
        {"taken but not applied while governed", V4L2_CID_GAIN, 10,
         [](SimNode& n) {
             // With autogain at 1, gain is inactive, and refuseWhenInactive 0 lets the sim take
             // the write without an error. setControl is still expected to fail with kE_FAIL and
             // the governed message.
             n.controls[V4L2_CID_AUTOGAIN].value = 1;
             n.controls[V4L2_CID_GAIN].refuseWhenInactive = 0;
         },
         kE_FAIL,
         "This setting cannot be changed now: another setting governs it (Gain, Automatic).", 1},
        {"no such control", 0x12345, 1, [](SimNode&) {}, hresultFromErrno(EINVAL),
         "The camera has no such setting.", 0},
    };
    // Every case starts from a fresh camera, applies its setup, writes one value, and then checks
    // the result, the wording, the number of Capture warnings and the cached value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim->nodes = {controlledCamera()};
        c.setup(sim->nodes[0]);
        auto device = openFirst();
        LogCapture log;
        std::string refusal;
        EXPECT_EQ(device->setControl(c.id, c.value, refusal), c.result);
        EXPECT_EQ(refusal, c.refusal);
        // Each refusal logs exactly one warning, except an unknown id, which logs none.
        EXPECT_EQ(log.Count(LogLevel::Warning, LogArea::Capture), c.logLines);
        if (c.logLines) {
            // The warning starts with the camera's name and node path.
            EXPECT_TRUE(log.Contains(LogLevel::Warning, "Camera \"Cam\" at /dev/video0: "));
        }
        auto& controls = sim->nodes[0].controls;
        // The unknown id 0x12345 is not in the sim's map. The count() guard skips the cache check
        // and keeps operator[] from inserting it.
        if (controls.count(c.id)) {
            EXPECT_EQ(get(*device, c.id).value, controls[c.id].value);
        }
    }
}

TEST_F(V4l2ControlsTest, TheCacheIsReadAgainAfterARefusedWrite) {
    auto device = openFirst();
    // Changed without an event, so the cache still holds 100.
    sim->nodes[0].controls[V4L2_CID_BRIGHTNESS].value = 77; // changed behind our back
    sim->nodes[0].controls[V4L2_CID_BRIGHTNESS].refuse = EIO;
    std::string refusal;
    EXPECT_TRUE(failed(device->setControl(V4L2_CID_BRIGHTNESS, 90, refusal)));
    // The refused write makes the backend read the value again, so the cache shows 77. It neither
    // keeps 100 nor takes the 90 that was asked for.
    EXPECT_EQ(get(*device, V4L2_CID_BRIGHTNESS).value, 77);
}

TEST_F(V4l2ControlsTest, ResetPutsAutomaticModesFirstAndSkipsWhatTheyGovern) {
    // Both modes start away from their defaults (autogain 1, auto exposure 3), so the reset has to
    // write them.
    sim->nodes[0].controls[V4L2_CID_EXPOSURE_AUTO].value = 1; // manual: exposure active
    sim->nodes[0].controls[V4L2_CID_AUTOGAIN].value = 0;      // manual gain at 60
    auto device = openFirst();
    ASSERT_EQ(device->resetControls(), kS_OK);
    // Automatic modes first; gain and exposure time are then governed and left alone;
    // read-only, write-only and controls at their default are not written.
    EXPECT_EQ(sim->controlWrites, (std::vector<std::pair<uint32_t, int32_t>>{
                                      {V4L2_CID_AUTOGAIN, 1},
                                      {V4L2_CID_EXPOSURE_AUTO, 3},
                                      {V4L2_CID_BRIGHTNESS, 128},
                                      {V4L2_CID_POWER_LINE_FREQUENCY, 1},
                                      {V4L2_CID_LINK_FREQ, 0},
                                  }));
    for (const uint32_t id : {V4L2_CID_BRIGHTNESS, V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CID_AUTOGAIN,
                              V4L2_CID_EXPOSURE_AUTO}) {
        const ControlInfo c = get(*device, id);
        EXPECT_EQ(c.value, c.defaultValue) << c.key;
    }
    // Auto exposure is back at 3, so the exposure time is governed again.
    EXPECT_TRUE(get(*device, V4L2_CID_EXPOSURE_ABSOLUTE).inactive);
}

// The one rule for automatic modes over the names drivers give their controls (the kernel's
// standard names, uvcvideo's older ones and gspca's), listed with values ahead of their modes:
// a profile applied and a reset both write every mode before the value it governs, and keep the
// given order otherwise.
TEST(AutomaticModes, RealControlNamesAndTheOrderOfWritingThem) {
    // Each case gives a driver's control name and type, whether it must count as an automatic
    // mode, and the name of the mode that governs it.
    struct Case {
        const char* name;
        ControlType type;
        bool automatic;
        const char* governor; // the mode that governs this value, if any
    };
    const Case cases[] = {
        {"Brightness", ControlType::Integer, false, "Brightness, Automatic"},
        {"Brightness, Automatic", ControlType::Boolean, true, nullptr},
        {"Gain", ControlType::Integer, false, "Gain, Automatic"},
        {"Gain, Automatic", ControlType::Boolean, true, nullptr},
        {"Hue", ControlType::Integer, false, "Hue, Automatic"},
        {"Hue, Automatic", ControlType::Boolean, true, nullptr},
        {"White Balance Temperature", ControlType::Integer, false, "White Balance, Automatic"},
        {"White Balance, Automatic", ControlType::Boolean, true, nullptr},
        {"Do White Balance", ControlType::Button, false, nullptr},
        {"Chroma Gain", ControlType::Integer, false, "Chroma AGC"},
        {"Chroma AGC", ControlType::Boolean, true, nullptr},
        {"Power Line Frequency", ControlType::Menu, false, nullptr},
        {"Color Killer", ControlType::Boolean, false, nullptr},
        {"Exposure Time, Absolute", ControlType::Integer, false, "Auto Exposure"},
        {"Auto Exposure", ControlType::Menu, true, nullptr},
        // How auto exposure may vary the frame rate: no value depends on it, and its name
        // names no mode (uvcvideo once called it "Exposure, Auto Priority", below).
        {"Exposure, Dynamic Framerate", ControlType::Boolean, false, nullptr},
        {"Auto Exposure, Bias", ControlType::IntegerMenu, false, nullptr},
        {"Focus, Absolute", ControlType::Integer, false, "Focus, Automatic Continuous"},
        {"Focus, Automatic Continuous", ControlType::Boolean, true, nullptr},
        {"Auto Focus, Start", ControlType::Button, false, nullptr},
        {"Auto Focus, Range", ControlType::Menu, true, nullptr},
        {"White Balance, Auto & Preset", ControlType::Menu, true, nullptr},
        {"ISO Sensitivity", ControlType::IntegerMenu, false, "ISO Sensitivity, Auto"},
        {"ISO Sensitivity, Auto", ControlType::Menu, true, nullptr},
        {"Zoom, Absolute", ControlType::Integer, false, nullptr},
        {"Privacy", ControlType::Boolean, false, nullptr},
        {"Exposure (Absolute)", ControlType::Integer, false, "Exposure, Auto"},
        {"Exposure, Auto", ControlType::Menu, true, nullptr},
        {"Exposure, Auto Priority", ControlType::Boolean, true, nullptr},
        {"White Balance Temperature, Auto", ControlType::Boolean, true, nullptr},
        {"Focus, Auto", ControlType::Boolean, true, nullptr},
        {"Auto Gain", ControlType::Boolean, true, nullptr},
        {"Autogain", ControlType::Boolean, true, nullptr},
        {"Automatic Gain Control", ControlType::Boolean, true, nullptr},
    };
    std::vector<ControlWrite> writes;
    std::vector<ControlInfo> controls;
    std::vector<uint32_t> modes;
    std::vector<uint32_t> others;
    for (const Case& c : cases) {
        ControlInfo info;
        // Ids run from 1 in table order, so the expected order can be built straight from table
        // positions.
        info.id = static_cast<uint32_t>(controls.size()) + 1;
        info.name = c.name;
        // The key comes from controlKey, which turns "Auto Exposure" into "auto_exposure" as the
        // first test shows.
        info.key = v4l2::controlKey(c.name);
        info.type = c.type;
        // Both overloads are checked: the one taking key and type, and the one taking the whole
        // ControlInfo.
        EXPECT_EQ(isAutomaticMode(info.key, info.type), c.automatic) << c.name << ": " << info.key;
        EXPECT_EQ(isAutomaticMode(info), c.automatic) << c.name;
        (c.automatic ? modes : others).push_back(info.id);
        writes.push_back(ControlWrite{info.id, info.key, info.type, 0});
        controls.push_back(info);
    }
    // Reorders `writes` in place; the ids are read back from it afterwards.
    OrderForApplying(writes);
    std::vector<uint32_t> applied;
    for (const ControlWrite& w : writes) {
        applied.push_back(w.id);
    }
    std::vector<uint32_t> expected = modes;
    expected.insert(expected.end(), others.begin(), others.end());
    EXPECT_EQ(applied, expected);
    // The reset's ordering over ControlInfo must agree with the order used for applying writes.
    EXPECT_EQ(controlWriteOrder(controls), expected);

    // Finds the applied position of the control with that name. Every governor named in the table
    // is itself a row, so the search always finds it.
    const auto position = [&](const std::string& name) {
        const auto c = std::find_if(controls.begin(), controls.end(),
                                    [&](const ControlInfo& i) { return i.name == name; });
        return std::find(applied.begin(), applied.end(), c->id) - applied.begin();
    };
    for (const Case& c : cases) {
        if (c.governor) {
            // The table lists each value ahead of its mode, so this holds only because of the
            // reordering.
            EXPECT_LT(position(c.governor), position(c.name)) << c.governor << " before " << c.name;
        }
    }
}

TEST_F(V4l2ControlsTest, AmplifierOperationsReadTheOneCache) {
    auto device = openFirst();
    // Extended reads before getAmp. The amplifier view must answer from the cache without adding
    // any.
    const size_t reads = sim->callCount(VIDIOC_G_EXT_CTRLS);
    AmpRange range;
    int32_t value = 0, flags = 0;
    ASSERT_EQ(device->getAmp(AmpProperty::Gain, range, value, flags), kS_OK);
    EXPECT_EQ(value, 60);
    // The flags report manual because autogain is 0. The caps show both because gain has an
    // automatic mode.
    EXPECT_EQ(flags, kAmpFlagsManual);
    EXPECT_EQ(range.capsFlags, kAmpFlagsAuto | kAmpFlagsManual);
    EXPECT_EQ(sim->callCount(VIDIOC_G_EXT_CTRLS), reads) << "a view, not a query";
    std::string refusal;
    // A write through setControl must show up at once in the amplifier view.
    ASSERT_EQ(device->setControl(V4L2_CID_GAIN, 70, refusal), kS_OK);
    ASSERT_EQ(device->getAmp(AmpProperty::Gain, range, value, flags), kS_OK);
    EXPECT_EQ(value, 70);
    // Asking for automatic turns Gain, Automatic on, which leaves gain governed.
    ASSERT_EQ(device->setAmp(AmpProperty::Gain, 0, kAmpFlagsAuto), kS_OK);
    EXPECT_EQ(get(*device, V4L2_CID_AUTOGAIN).value, 1);
    EXPECT_TRUE(get(*device, V4L2_CID_GAIN).inactive);
}

// ---- frame intervals ------------------------------------------------------------------------

std::string rates(const std::vector<FrameInterval>& list) {
    // Joins the intervals as "numerator/denominator" with single spaces, for example "1/30 1/15
    // 1/5".
    std::string text;
    for (const FrameInterval& i : list) {
        text += (text.empty() ? "" : " ") + std::to_string(i.numerator) + "/" +
                std::to_string(i.denominator);
    }
    return text;
}

TEST_F(V4l2BackendTest, IntervalsAreListedFastestFirstAndRangesReducedToAShortList) {
    struct Case {
        const char* what;
        std::function<void(SimNode&)> setup;
        const char* listed;
    } cases[] = {
        {"discrete, in any order, repeats once",
         [](SimNode& n) {
             // 2/60 is the same interval as 1/30 and is listed once. The rest are sorted fastest
             // first, whatever order the driver gives.
             n.intervals[{V4L2_PIX_FMT_YUYV, 640, 480}] = {{1, 15}, {1, 30}, {2, 60}, {1, 5}};
         },
         "1/30 1/15 1/5"},
        {"a continuous range: its ends and the common rates between",
         [](SimNode& n) {
             // A stepwise range from 1/60 to 1/2. The list keeps both ends and adds the common
             // rates between them, not every step.
             n.intervalRange = v4l2_frmival_stepwise{{1, 60}, {1, 2}, {1, 1}};
         },
         "1/60 1/50 1/30 1/25 1/24 1/20 1/15 1/10 1/5 1/2"},
        {"a range of one interval",
         [](SimNode& n) {
             // Equal ends collapse to one entry.
             n.intervalRange = v4l2_frmival_stepwise{{1, 25}, {1, 25}, {1, 1}};
         },
         "1/25"},
        {"none listed", [](SimNode&) {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimNode node = webcam("/dev/video0", "Cam");
        c.setup(node);
        sim->nodes = {node};
        auto device = openFirst();
        std::vector<FrameInterval> list;
        ASSERT_EQ(device->frameIntervals(0, list), kS_OK);
        EXPECT_EQ(rates(list), c.listed);
    }
    auto device = openFirst();
    std::vector<FrameInterval> list;
    // Format index 99 does not exist, so the call must fail instead of returning an empty list.
    EXPECT_TRUE(failed(device->frameIntervals(99, list)));
}

TEST_F(V4l2BackendTest, TheChosenRateIsAskedForReadBackAndKeptForLaterRuns) {
    struct Case {
        const char* what;
        FrameInterval chosen;
        std::optional<v4l2_fract> driverPicks;
        const char* asked;
        double rate; // frameRate(): read back
    } cases[] = {
        {"a listed rate", {1, 15}, std::nullopt, "1/15", 15},
        {"the driver picks another", {1, 15}, v4l2_fract{1, 12}, "1/15", 12},
        {"not listed for this format: the fastest", {1, 24}, std::nullopt, "1/30", 30},
        {"none chosen: the fastest", {}, std::nullopt, "1/30", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimNode node = webcam("/dev/video0", "Cam");
        // The driver's current interval starts at 1/5, so any other rate read back must come from
        // the S_PARM answer.
        node.intervals[{V4L2_PIX_FMT_YUYV, 640, 480}] = {{1, 30}, {1, 15}, {1, 5}};
        node.timePerFrame = {1, 5};
        // When set, this is what the sim answers to S_PARM in place of the request. The 1/12 case
        // shows it by reading back 12.
        node.parmChooses = c.driverPicks;
        sim->nodes = {node};
        auto device = openFirst();
        ASSERT_EQ(device->setFrameInterval(c.chosen), kS_OK);
        // Two runs show that the request is repeated after a restart, not made once only.
        for (int run = 0; run < 2; ++run) { // a restart keeps the choice
            ASSERT_EQ(device->run([](const uint8_t*, int32_t) {}), kS_OK);
            // Changing the rate is refused while the device streams.
            EXPECT_TRUE(failed(device->setFrameInterval({1, 5}))) << "not while streaming";
            device->stop();
        }
        // The first request is checked. An unlisted 1/24 and an empty choice both ask for 1/30,
        // the fastest listed for 640x480 YUYV.
        const auto& requests = sim->nodes[0].parmRequests;
        ASSERT_GE(requests.size(), 1u);
        EXPECT_EQ(std::to_string(requests[0].numerator) + "/" +
                      std::to_string(requests[0].denominator),
                  c.asked);
        // Both reads report the rate the driver answered, not the one asked for.
        EXPECT_DOUBLE_EQ(device->frameRate(), c.rate);
        EXPECT_DOUBLE_EQ(device->currentFrameInterval().framesPerSecond(), c.rate);
    }
}

TEST_F(V4l2BackendTest, TheFrameSourceAsksForTheChosenRateAndRaisesOnBeforeStream) {
    SimNode node = webcam("/dev/video0", "Cam");
    // 1280x720 lists its intervals slowest first, so the listing below shows they are sorted.
    node.intervals[{V4L2_PIX_FMT_YUYV, 1280, 720}] = {{1, 10}, {1, 30}};
    node.intervals[{V4L2_PIX_FMT_YUYV, 640, 480}] = {{1, 30}};
    sim->nodes = {node};
    FrameSourceHooks hooks;
    TVideoImage image(backend, hooks);
    std::vector<std::string> raised;
    // Records the width of the current format each time the hook runs before streaming.
    image.OnBeforeStream = [&](CaptureDevice& device) {
        CaptureFormat f;
        device.currentFormat(f);
        raised.push_back(std::to_string(f.width));
    };
    ASSERT_EQ(image.VideoStart("Cam"), 0);
    EXPECT_EQ(raised, std::vector<std::string>{"640"});
    // No busInfo is set on this node, so the identity falls back to the device name.
    EXPECT_EQ(image.DeviceIdentity(), "Cam") << "no bus information: the name";
    std::vector<std::string> sizes;
    image.GetListOfSupportedVideoSizes(sizes);
    ASSERT_EQ(sizes[1], "1280*720  (YUY2)");
    EXPECT_EQ(rates(image.FrameIntervals(1)), "1/30 1/10");
    // Format index 7 does not exist and gives an empty list.
    EXPECT_TRUE(image.FrameIntervals(7).empty());

    // Switching to format 1 with 1/10 restarts the stream, which runs the hook again at 1280. The
    // requested interval is kept as well as the current one.
    ASSERT_EQ(image.SetResolutionByIndex(1, FrameInterval{1, 10}), 0);
    EXPECT_EQ(raised, (std::vector<std::string>{"640", "1280"}));
    EXPECT_DOUBLE_EQ(image.CurrentFrameInterval().framesPerSecond(), 10);
    EXPECT_EQ(image.RequestedFrameInterval(), (FrameInterval{1, 10}));
    image.VideoPause();
    image.VideoResume(); // the resume asks for the same rate and raises the event again
    EXPECT_EQ(raised.size(), 3u);
    // The resume asked for the same 1/10 again.
    EXPECT_EQ(sim->nodes[0].parmRequests.back().denominator, 10u);
    // The one-argument form asks for the fastest again, as it always did.
    ASSERT_EQ(image.SetResolutionByIndex(1), 0);
    // The one-argument form clears the requested interval and falls back to 30 fps.
    EXPECT_DOUBLE_EQ(image.CurrentFrameInterval().framesPerSecond(), 30);
    EXPECT_FALSE(image.RequestedFrameInterval().valid());

    // A handler that throws is logged once per start; the stream runs all the same.
    LogCapture log;
    // Replacing the handler with a throwing one. The two restarts below each run it, yet only one
    // error line is expected.
    image.OnBeforeStream = [](CaptureDevice&) { throw std::runtime_error("no profile"); };
    image.VideoPause();
    image.VideoResume();
    image.VideoPause();
    image.VideoResume();
    EXPECT_TRUE(image.VideoRunning());
    EXPECT_EQ(log.Count(LogLevel::Error, LogArea::Capture), 1);
}

// ---- identity -------------------------------------------------------------------------------

TEST_F(V4l2BackendTest, IdentityNamesUsbCamerasBySerialOrPortAndOthersByTheirBus) {
    // The sysfs directory above the video node's device, where the vendor, product, serial, bus
    // number and device path files are read.
    const std::string usb = "/sys/class/video4linux/video2/device/../";
    struct Case {
        const char* what;
        std::string path;
        std::string busInfo;
        std::map<std::string, std::string> files;
        // USB identities read "usb-vendor:product-" and then the serial with newlines trimmed and
        // characters such as space and slash turned into underscores. With no serial, or a blank
        // one, they read "port-busnum-devpath". Anything else gives busInfo as it stands,
        // including a vendor file that is not hex and a path that is not /dev/videoN.
        const char* identity;
    } cases[] = {
        {"USB with a serial number",
         "/dev/video2",
         "usb-0000:00:14.0-1.4",
         {{usb + "idVendor", "046d\n"},
          {usb + "idProduct", "0825\n"},
          {usb + "serial", "2A3F9C10\n"}},
         "usb-046d:0825-2A3F9C10"},
        {"USB with an odd serial",
         "/dev/video2",
         "usb-0000:00:14.0-1.4",
         {{usb + "idVendor", "046d"}, {usb + "idProduct", "0825"}, {usb + "serial", "SN 01/2"}},
         "usb-046d:0825-SN_01_2"},
        {"USB without a serial number: its port",
         "/dev/video2",
         "usb-0000:00:14.0-1.4",
         {{usb + "idVendor", "046d\n"},
          {usb + "idProduct", "0825\n"},
          {usb + "busnum", "1\n"},
          {usb + "devpath", "1.4\n"}},
         "usb-046d:0825-port-1-1.4"},
        {"a blank serial counts as none",
         "/dev/video2",
         "usb-0000:00:14.0-3",
         {{usb + "idVendor", "046d\n"},
          {usb + "idProduct", "0825\n"},
          {usb + "serial", " \n"},
          {usb + "busnum", "3\n"},
          {usb + "devpath", "2\n"}},
         "usb-046d:0825-port-3-2"},
        {"a platform device: its bus",
         "/dev/video2",
         "platform:vivid-000",
         {},
         "platform:vivid-000"},
        {"vendor file of another kind",
         "/dev/video2",
         "platform:x",
         {{usb + "idVendor", "not hex"}, {usb + "idProduct", "0825"}},
         "platform:x"},
        {"not a video node", "/dev/v4l/by-id/cam", "usb-1", {}, "usb-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimNode node = webcam(c.path, "Cam");
        node.busInfo = c.busInfo;
        sim->nodes = {node};
        // The map stands for the sysfs files the backend reads for this node.
        sim->files = c.files;
        std::vector<std::string> names;
        ASSERT_EQ(backend->enumerateDevices(names), kS_OK);
        EXPECT_EQ(backend->deviceIdentity(0), c.identity);
        // An index past the single node gives an empty identity.
        EXPECT_EQ(backend->deviceIdentity(1), "");
        std::unique_ptr<CaptureDevice> device;
        ASSERT_EQ(backend->openDevice(0, device), kS_OK);
        EXPECT_EQ(device->identity(), c.identity);
        std::vector<std::string> listed, identities;
        // The static device list through TVideoImage must give the same identity.
        TVideoImage::GetListOfDevices(backend, listed, identities);
        EXPECT_EQ(identities, std::vector<std::string>{c.identity});
    }
}

} // namespace
} // namespace pixmora
