// The V4L2 backend against the kernel's vivid driver, without the window: run inside the VM that
// tests/vm/run-vivid-tests boots (root, two vivid webcams). Checks the camera list, formats,
// sizes and frame intervals, the rate asked for and read back, streaming at every size, the
// controls (read, set, reset, events), a camera's changed controls applied again after a replug
// (the driver unbound and bound) and after stream restarts, and vivid's error injection ending
// in plain words and one log line, never hanging. What it finds is printed as "record:" lines.
#include "capture/backends/v4l2/v4l2_backend.h"
#include "capture/video_image.h"
#include "support/log_capture.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pixmora {
namespace {

using test::LogCapture;

// Prints one finding as a "record:" line on stdout and flushes at once, so the line is written out
// in order with the test output even when a later step aborts the run.
void record(const std::string& line) {
    std::printf("record: %s\n", line.c_str());
    std::fflush(stdout);
}

// Rates are shown with at most four significant digits through %.4g, so 30.0 prints as "30" and
// 29.97003 as "29.97"; 32 characters hold any double in this form.
std::string rateText(double fps) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", fps);
    return text;
}

// Tests against the kernel's own driver: the backend is built on systemV4l2Io(), so its calls
// reach vivid and not the simulated SimV4l2. Each test starts with both vivid cameras listed.
class Vivid : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the vivid platform driver the test is skipped, not failed, so the suite can run
        // on a machine that lacks vivid.
        if (!std::filesystem::exists("/sys/bus/platform/drivers/vivid")) {
            GTEST_SKIP() << "vivid is not loaded (run me through tests/vm/run-vivid-tests)";
        }
        // A test that unplugged the cameras brings them back for the next one.
        ASSERT_TRUE(waitForCameras(2));
    }

    // Enumerates again and again through the backend until exactly `count` cameras are listed or
    // kGenerousTimeout passes. Used with 0 after an unbind and with 2 after a bind, because the
    // device nodes need not appear or vanish at once.
    bool waitForCameras(size_t count) {
        return test::PollUntil([&] {
            std::vector<std::string> names;
            backend->enumerateDevices(names);
            return names.size() == count;
        });
    }

    // The position of the camera with that identity in a fresh enumeration; -1 when absent.
    int positionOf(const std::string& identity) {
        // A fresh enumeration first, so the positions asked of deviceIdentity() are those of this
        // listing and not of an earlier one.
        std::vector<std::string> names;
        backend->enumerateDevices(names);
        for (size_t i = 0; i < names.size(); ++i) {
            if (backend->deviceIdentity(static_cast<int>(i)) == identity) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    // Opens by identity rather than by position, since a replug can change a camera's position in
    // the list; the default identity is the bus info of the first vivid camera.
    std::unique_ptr<CaptureDevice> open(const std::string& identity = "platform:vivid-000") {
        const int position = positionOf(identity);
        EXPECT_GE(position, 0) << identity;
        std::unique_ptr<CaptureDevice> device;
        EXPECT_EQ(backend->openDevice(position, device), kS_OK);
        return device;
    }

    std::shared_ptr<CaptureBackend> backend = createV4l2Backend(systemV4l2Io());
};

// Linear search by key; the pointer returned points into `list` and is valid only while that
// vector lives unchanged.
const ControlInfo* byKey(const std::vector<ControlInfo>& list, const std::string& key) {
    for (const ControlInfo& c : list) {
        if (c.key == key) {
            return &c;
        }
    }
    return nullptr;
}

// Fetches a new copy of the control list for every lookup, so a value changed since the last call
// is seen. A missing key fails the test without stopping it, and an empty ControlInfo is returned
// so the caller can go on.
ControlInfo control(CaptureDevice& device, const std::string& key) {
    std::vector<ControlInfo> list;
    device.controls(list);
    const ControlInfo* c = byKey(list, key);
    EXPECT_NE(c, nullptr) << key;
    return c ? *c : ControlInfo{};
}

// Looks the id up by key and writes the value; the refusal text goes into the failure message. The
// return value lets callers stop with ASSERT_TRUE.
bool set(CaptureDevice& device, const std::string& key, int64_t value) {
    std::string refusal;
    const HResult hr = device.setControl(control(device, key).id, value, refusal);
    EXPECT_FALSE(failed(hr)) << key << " = " << value << ": " << refusal;
    return !failed(hr);
}

// The value of a control read from outside the program, on a handle of its own.
int32_t readFromOutside(const std::string& busInfo, uint32_t id) {
    // Scans /dev for names that begin with "video" (rfind at position 0 is a prefix test), opens
    // each on its own non-blocking handle and keeps only the node whose QUERYCAP bus_info matches,
    // so the value is read past the backend entirely.
    for (const auto& entry : std::filesystem::directory_iterator("/dev")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("video", 0) != 0) {
            continue;
        }
        const int fd = ::open(entry.path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        // A node that cannot be opened is skipped, not treated as an error.
        if (fd < 0) {
            continue;
        }
        v4l2_capability cap{};
        // INT32_MIN marks "not read": a matching node whose G_CTRL fails leaves it, the scan goes
        // on to the next node, and INT32_MIN is returned when no node answers.
        int32_t value = INT32_MIN;
        if (::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 &&
            busInfo == reinterpret_cast<const char*>(cap.bus_info)) {
            v4l2_control c{};
            c.id = id;
            if (::ioctl(fd, VIDIOC_G_CTRL, &c) == 0) {
                value = c.value;
            }
        }
        ::close(fd);
        if (value != INT32_MIN) {
            return value;
        }
    }
    return INT32_MIN;
}

// The camera's profile: the controls the user changed, by key, applied in the order that works
// (automatic modes before the values they govern); a control that is gone is skipped.
using Profile = std::map<std::string, int64_t>;

// Iterates over the device's controls in the order controlWriteOrder() gives, not over the
// profile, so a profile key with no control ("no_such_control") is never looked at. With
// gain_automatic before gain, the mode is switched off before gain is written. The count includes
// only writes that did not fail, so the five-entry profile below gives at most four.
int applyProfile(CaptureDevice& device, const Profile& profile) {
    std::vector<ControlInfo> list;
    device.controls(list);
    int applied = 0;
    for (const uint32_t id : controlWriteOrder(list)) {
        const auto c = std::find_if(list.begin(), list.end(),
                                    [&](const ControlInfo& x) { return x.id == id; });
        const auto wanted = profile.find(c->key);
        if (wanted == profile.end()) {
            continue;
        }
        std::string refusal;
        applied += failed(device.setControl(id, wanted->second, refusal)) ? 0 : 1;
    }
    return applied;
}

// ---- list, formats, rates -------------------------------------------------------------------

TEST_F(Vivid, TwoCamerasOfOneModelAreListedApartWithStableIdentities) {
    // GetListOfDevices names each camera by card and bus info, so two cards both called "vivid"
    // still differ; the identities are the bus info alone.
    std::vector<std::string> names, identities;
    std::string problem;
    TVideoImage::GetListOfDevices(backend, names, identities, problem);
    EXPECT_EQ(names, (std::vector<std::string>{"vivid (platform:vivid-000)",
                                               "vivid (platform:vivid-001)"}));
    EXPECT_EQ(identities, (std::vector<std::string>{"platform:vivid-000", "platform:vivid-001"}));
    EXPECT_EQ(problem, "");
    for (size_t i = 0; i < names.size(); ++i) {
        record("camera " + std::to_string(i) + ": \"" + names[i] + "\" identity " + identities[i]);
    }
}

// For six YUYV sizes: finds the capability index (the last match wins), checks that the intervals
// are listed fastest first, asks for the second fastest and reads it back, then asks for none and
// expects the fastest.
TEST_F(Vivid, SizesIntervalsAndTheRateAskedForAndReadBack) {
    auto device = open();
    int count = 0;
    device->capabilityCount(count);
    const std::vector<std::pair<int, int>> sizes = {{320, 180},  {640, 360},   {640, 480},
                                                    {1280, 720}, {1920, 1080}, {3840, 2160}};
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        int index = -1;
        for (int i = 0; i < count; ++i) {
            CaptureCapability cap;
            device->capability(i, cap);
            if (cap.fourCC == kFourCCYUY2 && cap.width == w && cap.height == h) {
                index = i;
            }
        }
        ASSERT_GE(index, 0);
        std::vector<FrameInterval> intervals;
        ASSERT_EQ(device->frameIntervals(index, intervals), kS_OK);
        // At least two intervals are needed, since intervals[1] is the one chosen.
        ASSERT_GE(intervals.size(), 2u);
        for (size_t k = 1; k < intervals.size(); ++k) {
            // A strictly falling rate means no interval is listed twice.
            EXPECT_GT(intervals[k - 1].framesPerSecond(), intervals[k].framesPerSecond());
        }
        // The second fastest, asked for and read back.
        const FrameInterval chosen = intervals[1];
        // The order is format, then interval, then run; the rate is read back after stop(), so it
        // must still report what was negotiated.
        ASSERT_EQ(device->setFormat(index), kS_OK);
        ASSERT_EQ(device->setFrameInterval(chosen), kS_OK);
        ASSERT_EQ(device->run([](const uint8_t*, int32_t) {}), kS_OK) << device->lastError();
        device->stop();
        EXPECT_DOUBLE_EQ(device->frameRate(), chosen.framesPerSecond());
        EXPECT_EQ(device->currentFrameInterval(), chosen);
        std::string listed;
        for (const FrameInterval& i : intervals) {
            listed += listed.empty() ? "" : " ";
            listed += rateText(i.framesPerSecond());
        }
        record(std::to_string(w) + "x" + std::to_string(h) + " YUY2 offers " + listed +
               " fps; asked for " + rateText(chosen.framesPerSecond()) + ", read back " +
               rateText(device->frameRate()));
        // No choice: the fastest, as always.
        ASSERT_EQ(device->setFrameInterval({}), kS_OK);
        ASSERT_EQ(device->run([](const uint8_t*, int32_t) {}), kS_OK);
        device->stop();
        EXPECT_DOUBLE_EQ(device->frameRate(), intervals[0].framesPerSecond());
    }
}

// Streams every YUY2 capability of the second camera and expects width*height*2 bytes per sample,
// since YUYV packs two bytes per pixel: 640x480 gives 614400. Six such sizes are expected.
TEST_F(Vivid, StreamsEverySizeWithSamplesOfThatSize) {
    auto device = open("platform:vivid-001");
    int count = 0;
    device->capabilityCount(count);
    int streamed = 0;
    for (int i = 0; i < count; ++i) {
        CaptureCapability cap;
        device->capability(i, cap);
        if (cap.fourCC != kFourCCYUY2) {
            continue;
        }
        SCOPED_TRACE(formatText(cap.width, cap.height, cap.fourCC));
        ASSERT_EQ(device->setFormat(i), kS_OK) << device->lastError();
        // The callback runs on the backend's streaming thread, so `sizes` is guarded by a mutex,
        // which the condition polled below takes as well.
        std::mutex mutex;
        std::vector<int32_t> sizes;
        ASSERT_EQ(device->run([&](const uint8_t*, int32_t size) {
            std::lock_guard<std::mutex> lock(mutex);
            sizes.push_back(size);
        }),
                  kS_OK)
            << device->lastError();
        // Waits 60 s, longer than kGenerousTimeout, for three samples at the largest sizes.
        const bool arrived = test::PollUntil(
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                return sizes.size() >= 3;
            },
            {}, std::chrono::seconds(60));
        // Stopped before the assertion, so the stream is stopped whether the wait succeeded or
        // not.
        device->stop();
        ASSERT_TRUE(arrived);
        for (const int32_t size : sizes) {
            EXPECT_EQ(size, cap.width * cap.height * 2);
        }
        // sizes.front() exists here, since `arrived` proved three samples.
        record("streamed " + std::to_string(cap.width) + "x" + std::to_string(cap.height) +
               " YUY2 at " + rateText(device->frameRate()) + " fps, samples of " +
               std::to_string(sizes.front()) + " bytes");
        ++streamed;
    }
    EXPECT_EQ(streamed, 6);
}

// ---- controls -------------------------------------------------------------------------------

TEST_F(Vivid, ControlsAreReadSetResetAndFollowedThroughEvents) {
    // Two handles on the same camera; the second stands in for another program and has to learn of
    // changes through control events.
    auto device = open();
    auto other = open(); // a second handle, as another program would hold
    std::vector<ControlInfo> list;
    ASSERT_EQ(device->controls(list), kS_OK);
    // Counts the controls in each class; std::map sorts the classes by name, so the record line
    // has the same order on every run.
    std::map<std::string, int> classes;
    for (const ControlInfo& c : list) {
        ++classes[c.className];
    }
    std::string classText;
    for (const auto& [name, n] : classes) {
        classText += classText.empty() ? "" : ", ";
        classText += name + " " + std::to_string(n);
    }
    record(std::to_string(list.size()) + " controls: " + classText);
    for (const char* key : {"brightness", "contrast", "saturation", "hue", "gain_automatic", "gain",
                            "disconnect", "percentage_of_dropped_buffers"}) {
        EXPECT_NE(byKey(list, key), nullptr) << key;
    }
    const ControlInfo brightness = control(*device, "brightness");
    EXPECT_EQ(brightness.type, ControlType::Integer);
    EXPECT_EQ(brightness.className, "User Controls");

    // A written value is checked three ways: the device's own list, an outside handle with
    // VIDIOC_G_CTRL, and the second handle after its events.
    ASSERT_TRUE(set(*device, "brightness", 200));
    EXPECT_EQ(control(*device, "brightness").value, 200);
    EXPECT_EQ(readFromOutside("platform:vivid-000", V4L2_CID_BRIGHTNESS), 200);
    // The other handle hears of it through its events.
    ASSERT_GE(other->controlEventHandle(), 0);
    std::vector<uint32_t> changed;
    ASSERT_TRUE(test::PollUntil([&] {
        other->readControlEvents(changed);
        return std::find(changed.begin(), changed.end(), brightness.id) != changed.end();
    }));
    EXPECT_EQ(control(*other, "brightness").value, 200);

    // Automatic gain governs the gain.
    ASSERT_TRUE(set(*device, "gain_automatic", 1));
    EXPECT_TRUE(control(*device, "gain").inactive);
    ASSERT_TRUE(set(*device, "gain_automatic", 0));
    EXPECT_FALSE(control(*device, "gain").inactive);
    ASSERT_TRUE(set(*device, "gain", 77));

    // An integer beyond the range is cut to it by the driver: the cache shows what the camera
    // took. A menu index beyond the range is refused, in plain words.
    std::string refusal;
    // 999 lies above brightness's maximum: the write succeeds and the cached value and the
    // driver's value both equal the maximum.
    EXPECT_FALSE(failed(device->setControl(brightness.id, 999, refusal))) << refusal;
    EXPECT_EQ(control(*device, "brightness").value, brightness.maximum);
    EXPECT_EQ(readFromOutside("platform:vivid-000", V4L2_CID_BRIGHTNESS), brightness.maximum);
    // The first writable, active menu control; max+1 must fail with ERANGE, give the refusal text,
    // leave the value unchanged and log exactly one warning.
    const auto menu = std::find_if(list.begin(), list.end(), [](const ControlInfo& c) {
        return c.type == ControlType::Menu && !c.readOnly && !c.inactive;
    });
    ASSERT_NE(menu, list.end());
    // Made just before the refusal, so the count covers that one write only.
    LogCapture log;
    EXPECT_EQ(device->setControl(menu->id, menu->maximum + 1, refusal), hresultFromErrno(ERANGE));
    EXPECT_EQ(refusal, "The camera refused this value: it is outside the range it accepts.");
    EXPECT_EQ(control(*device, menu->key).value, menu->value);
    EXPECT_EQ(log.Count(LogLevel::Warning, LogArea::Capture), 1);
    record("refused: " + menu->name + " = " + std::to_string(menu->maximum + 1) + ": \"" + refusal +
           "\"; log: " + log.Lines().front().message);

    // Reset must bring back the defaults both in the device's list and in the driver, as the
    // outside read shows.
    ASSERT_EQ(device->resetControls(), kS_OK);
    for (const char* key : {"brightness", "gain_automatic"}) {
        const ControlInfo c = control(*device, key);
        EXPECT_EQ(c.value, c.defaultValue) << key;
    }
    EXPECT_EQ(readFromOutside("platform:vivid-000", V4L2_CID_BRIGHTNESS), brightness.defaultValue);
}

// ---- the profile after a replug and after restarts ------------------------------------------

TEST_F(Vivid, AProfileIsAppliedAgainAfterAReplugAndAfterStreamRestarts) {
    // gain_automatic 0 lets gain 80 hold; "no_such_control" checks that a key the camera lacks is
    // skipped.
    const Profile profile = {{"brightness", 50},
                             {"gain_automatic", 0},
                             {"gain", 80},
                             {"contrast", 90},
                             {"no_such_control", 3}};
    const std::string id = "platform:vivid-000";
    // The frame source's clock comes from tickMs, so stall detection runs on test time: each poll
    // below moves it on by 10000 ms.
    std::atomic<uint32_t> tick{100000};
    FrameSourceHooks hooks;
    hooks.tickMs = [&] { return tick.load(); };
    TVideoImage image(backend, hooks);
    int raised = 0;
    // Called with the device before each stream start; `raised` counts these: 1 after the first
    // start and one more for each restart.
    image.OnBeforeStream = [&](CaptureDevice& device) {
        ++raised;
        applyProfile(device, profile);
    };
    // Reads through outside handles, so it checks the driver's values and not the frame source's
    // cache.
    const auto check = [&](const std::string& when) {
        const int32_t b = readFromOutside(id, V4L2_CID_BRIGHTNESS);
        const int32_t g = readFromOutside(id, V4L2_CID_GAIN);
        const int32_t a = readFromOutside(id, V4L2_CID_AUTOGAIN);
        const int32_t c = readFromOutside(id, V4L2_CID_CONTRAST);
        EXPECT_EQ(b, 50) << when;
        EXPECT_EQ(g, 80) << when;
        EXPECT_EQ(a, 0) << when;
        EXPECT_EQ(c, 90) << when;
        record(when + ": brightness " + std::to_string(b) + ", gain_automatic " +
               std::to_string(a) + ", gain " + std::to_string(g) + ", contrast " +
               std::to_string(c) + " (read with VIDIOC_G_CTRL on a handle of its own)");
    };
    // Puts gain_automatic, brightness and contrast back to their defaults on a handle of its own,
    // closed at the end of the lambda; the outside read confirms that brightness really moved away
    // from 50.
    const auto disturb = [&] { // another program puts these controls back to their defaults
        auto device = open(id);
        for (const char* key : {"gain_automatic", "brightness", "contrast"}) {
            set(*device, key, control(*device, key).defaultValue);
        }
        EXPECT_NE(readFromOutside(id, V4L2_CID_BRIGHTNESS), 50);
    };

    std::vector<std::string> names, identities;
    TVideoImage::GetListOfDevices(backend, names, identities);
    const auto at = std::find(identities.begin(), identities.end(), id);
    ASSERT_NE(at, identities.end());
    // VideoStart takes the listed name at the same position as the identity; 0 is success.
    ASSERT_EQ(image.VideoStart(names[static_cast<size_t>(at - identities.begin())]), 0);
    EXPECT_EQ(image.DeviceIdentity(), id);
    EXPECT_EQ(raised, 1);
    check("after the start");

    disturb();
    // `check` passes only if the resume applied the profile again, since disturb() has just reset
    // the values.
    image.VideoPause();
    image.VideoResume();
    check("after a resume");

    // A stalled stream: vivid drops every buffer; the watch restarts the stream once.
    disturb();
    {
        auto device = open(id);
        // The handle is closed at the end of the block, but the drop setting stays on the camera,
        // so every buffer is dropped and the stream stalls.
        ASSERT_TRUE(set(*device, "percentage_of_dropped_buffers", 100));
    }
    const int before = raised;
    // Each poll moves the clock on by 10 s and runs the watch, until OnBeforeStream has been
    // raised again, which shows that the watch restarted the stream.
    ASSERT_TRUE(test::PollUntil([&] { return raised > before; },
                                [&] {
                                    tick += 10000;
                                    image.WatchStream();
                                }));
    check("after a restart of a stalled stream");
    {
        auto device = open(id);
        // Dropping is switched off before the stop, so the replug below starts from a normal
        // stream.
        ASSERT_TRUE(set(*device, "percentage_of_dropped_buffers", 0));
    }
    image.VideoStop();

    // A replug: the driver is unbound and bound again; the camera comes back at its defaults
    // and is found again by its identity.
    const auto write = [](const char* file) {
        std::ofstream out(std::string("/sys/bus/platform/drivers/vivid/") + file);
        out << "vivid.0";
        out.close();
        return !out.fail();
    };
    ASSERT_TRUE(write("unbind"));
    ASSERT_TRUE(waitForCameras(0));
    ASSERT_TRUE(write("bind"));
    ASSERT_TRUE(waitForCameras(2));
    // Brightness is no longer 50 after the bind, so the check after the next start proves that the
    // profile was applied again.
    EXPECT_NE(readFromOutside(id, V4L2_CID_BRIGHTNESS), 50) << "vivid starts at its defaults";
    TVideoImage::GetListOfDevices(backend, names, identities);
    const auto again = std::find(identities.begin(), identities.end(), id);
    ASSERT_NE(again, identities.end());
    ASSERT_EQ(image.VideoStart(names[static_cast<size_t>(again - identities.begin())]), 0);
    check("after a replug (unbind, bind)");
    image.VideoStop();
}

// ---- error injection ------------------------------------------------------------------------

TEST_F(Vivid, InjectedErrorsEndInPlainWordsAndOneLogLineWithoutHanging) {
    // beforeStart injects before run(); startFails expects run() itself to fail; `says` and `logs`
    // are substrings of the user's text and of the single error log line.
    struct Case {
        const char* what;
        const char* key; // the vivid control that injects it
        bool beforeStart;
        bool startFails;
        const char* says; // part of the text for the user
        const char* logs; // part of the one error line
    } cases[] = {
        {"a refused stream start", "inject_vidioc_streamon_error", true, true, "VIDIOC_STREAMON",
         "VIDIOC_STREAMON"},
        {"buffers refused", "inject_vidioc_reqbufs_error", true, true, "VIDIOC_REQBUFS",
         "VIDIOC_REQBUFS"},
        {"a dequeue error", "inject_fatal_streaming_error", false, false, "VIDIOC_DQBUF",
         "VIDIOC_DQBUF"},
        {"the camera disconnected", "disconnect", false, false, "was disconnected",
         "No such device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with both cameras listed again.
        ASSERT_TRUE(waitForCameras(2));
        // Two handles on the same camera: `injector` writes the error-injecting control while
        // `device` streams.
        auto injector = open("platform:vivid-001");
        auto device = open("platform:vivid-001");
        const ControlInfo inject = control(*injector, c.key);
        // Made per case, so the count of one error line applies to that case alone.
        LogCapture log;
        std::string refusal;
        if (c.beforeStart) {
            ASSERT_FALSE(failed(injector->setControl(inject.id, 1, refusal))) << refusal;
        }
        std::atomic<int> samples{0};
        const HResult hr = device->run([&](const uint8_t*, int32_t) { ++samples; });
        if (c.startFails) {
            EXPECT_TRUE(failed(hr));
        } else {
            ASSERT_EQ(hr, kS_OK) << device->lastError();
            // A first sample proves the stream runs; only then is the error injected, and the
            // stream must end on its own.
            ASSERT_TRUE(test::PollUntil([&] { return samples > 0; }));
            ASSERT_FALSE(failed(injector->setControl(inject.id, 1, refusal))) << refusal;
            ASSERT_TRUE(test::PollUntil([&] { return device->streamEnded(); }));
        }
        EXPECT_NE(device->failureText().find(c.says), std::string::npos) << device->failureText();
        EXPECT_EQ(log.Count(LogLevel::Error, LogArea::Capture), 1);
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.logs));
        // Ends as the message of the last error line, or "-" when none was logged.
        std::string logged = "-";
        for (const LogCapture::Line& line : log.Lines()) {
            logged = line.level == LogLevel::Error ? line.message : logged;
        }
        record(std::string(c.what) + ": \"" + device->failureText() + "\"; log: " + logged);
        // stop() must return after every kind of failure.
        device->stop(); // returns: nothing hangs
        // Controls that are not buttons are set back to 0 for the next case; a button is not
        // written again, since writing it injects the error once more.
        if (c.beforeStart && inject.type != ControlType::Button) {
            injector->setControl(inject.id, 0, refusal); // a button would inject it again
        }
    }
}

// With every buffer dropped, the watch restarts the stream once ("and was restarted.") and then
// reports that it "sends no pictures.", with one warning and one error logged.
TEST_F(Vivid, DroppedBuffersEndInTheStallReportAfterOneRestart) {
    std::atomic<uint32_t> tick{100000};
    FrameSourceHooks hooks;
    hooks.tickMs = [&] { return tick.load(); };
    TVideoImage image(backend, hooks);
    std::vector<std::string> reports;
    image.OnStreamStatus = [&](TVideoImage*, const std::string& text) { reports.push_back(text); };
    ASSERT_EQ(image.VideoStart("vivid (platform:vivid-001)"), 0) << image.LastFailureText();
    auto injector = open("platform:vivid-001");
    LogCapture log;
    ASSERT_TRUE(set(*injector, "percentage_of_dropped_buffers", 100));
    ASSERT_TRUE(test::PollUntil([&] { return reports.size() >= 2; },
                                [&] {
                                    tick += 10000;
                                    image.WatchStream();
                                }));
    EXPECT_NE(reports[0].find("and was restarted."), std::string::npos) << reports[0];
    EXPECT_NE(reports[1].find("sends no pictures."), std::string::npos) << reports[1];
    EXPECT_EQ(log.Count(LogLevel::Warning, LogArea::Capture), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, LogArea::Capture), 1);
    record("dropped buffers: \"" + reports[0] + "\" then \"" + reports[1] + "\"");
    set(*injector, "percentage_of_dropped_buffers", 0);
    image.VideoStop();
}

// Buffers that vivid marks with an error flag must not end the stream: more than three further
// samples arrive and streamEnded() stays false.
TEST_F(Vivid, BuffersMarkedBadAreSkippedAndTheStreamGoesOn) {
    auto injector = open("platform:vivid-001");
    auto device = open("platform:vivid-001");
    std::atomic<int> samples{0};
    ASSERT_EQ(device->run([&](const uint8_t*, int32_t) { ++samples; }), kS_OK);
    ASSERT_TRUE(test::PollUntil([&] { return samples > 0; }));
    std::string refusal;
    ASSERT_FALSE(failed(
        injector->setControl(control(*injector, "inject_v4l2_buf_flag_error").id, 1, refusal)));
    const int before = samples;
    ASSERT_TRUE(test::PollUntil([&] { return samples > before + 3; }));
    EXPECT_FALSE(device->streamEnded());
    device->stop();
}

} // namespace
} // namespace pixmora
